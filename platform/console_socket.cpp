// SPDX-License-Identifier: MIT
#include "platform/console_socket.h"

#include <algorithm>

namespace platform {

namespace {

// While output waits for a slow reader, the door looks again this often.
constexpr int kBacklogRetryMs = 20;
// How long the listening socket is left alone when no descriptor is free.
constexpr int64_t kAcceptPauseMs = 1000;
// How long the end of the program waits for the last picture to go out.
constexpr int kFinalDrainMs = 250;

}  // namespace

bool ConsoleConnection::Send(std::string_view bytes) {
  if (!IsOpen()) return false;
  out_.append(bytes);
  if (!Flush()) return false;
  if (out_.size() > kMaxBacklog) {
    Close();
    return false;
  }
  return true;
}

std::string ConsoleSocketName(int node) {
  return "DEZEVOZ.N" + std::to_string(node) + ".SCK";
}

std::string ConsoleSocketPath(std::string_view door_directory, int node) {
  return std::string(door_directory) + ConsoleSocketName(node);
}

ConsoleListener::Result SysopConsole::Open(std::string_view door_directory, int node,
                                           std::string& error) {
  node_ = node;
  return listener_.Listen(ConsoleSocketPath(door_directory, node), error);
}

void SysopConsole::Close() {
  if (client_) client_->Drain(kFinalDrainMs);
  Drop();
  listener_.Close();
}

void SysopConsole::Drop() {
  client_.reset();
  presenter_.reset();
}

void SysopConsole::Service() {
  // A door too busy to wait (the caller's input keeps coming) asks many
  // times between two waits; past the first few looks only every so many
  // asks cost a look, so a flood from the line does not pay a system call
  // per byte. Each wait starts the count again, so an idle door, woken by
  // the SysOp's key, always looks at once.
  ++asks_since_wait_;
  const bool look = asks_since_wait_ <= kEagerLooks || asks_since_wait_ % kBusyLookEvery == 0;
  if (look) Look();
  if (client_ && client_->Backlog() > 0 && !client_->Flush()) Drop();
  // Only a sequence begun needs the time.
  if (decoder_.Deadline()) decoder_.Timeout(clock_.MonotonicMs());
}

void SysopConsole::Look() {
  const int listen_fd = clock_.MonotonicMs() < accept_paused_until_ ? -1 : listener_.Fd();
  const int client_fd = client_ ? client_->Fd() : -1;
  // One look at both descriptors; most calls find nothing and end here.
  if (ConsoleReadable(listen_fd, client_fd)) {
    asks_since_wait_ = 0;
    // The SysOp who left is seen to go before the next one is let in.
    if (client_) {
      std::string typed;
      const bool open = client_->Receive(typed);
      const int64_t now = clock_.MonotonicMs();
      for (char c : typed) decoder_.Add(static_cast<uint8_t>(c), now);
      if (!open) Drop();
    }
    while (auto incoming = listener_.Accept()) {
      const std::string node = std::to_string(node_);
      std::string refusal;
      // The file mode already keeps other users out; the credentials make
      // sure of it whatever the mode or the directory allow.
      if (incoming->uid != owner_ && incoming->uid != 0) {
        refusal = "Permission denied: only the owner of the door on node " + node + " may attach.";
      } else if (client_) {
        refusal = "Another SysOp is attached to node " + node + ".";
      }
      if (!refusal.empty()) {
        incoming->connection->Send(std::string(kConsoleRefusal) + refusal + "\n");
        continue;  // closed as it goes
      }
      client_ = std::move(incoming->connection);
      presenter_.reset();
      client_->Send(std::string(kConsoleWelcome) + "DezEvoz node " + node + "\n");
    }
    if (listener_.OutOfDescriptors()) accept_paused_until_ = clock_.MonotonicMs() + kAcceptPauseMs;
  }
}

void SysopConsole::Paint(const Console& console) {
  if (!client_ || !client_->IsOpen()) {
    if (client_) Drop();
    return;
  }
  if (!presenter_) {
    presenter_ = std::make_unique<TtyPresenter>(-1);
    // Bells rung before the SysOp came are not rung again: one update to
    // take them in, then the whole screen afresh.
    presenter_->Update(console);
    presenter_->ForceFullRepaint();
  }
  const std::string bytes = presenter_->Update(console);
  if (!bytes.empty() && !client_->Send(bytes)) Drop();
}

bool SysopConsole::KeyPressed() {
  if (!decoder_.HasKey()) Service();
  if (decoder_.Deadline()) decoder_.Timeout(clock_.MonotonicMs());
  return decoder_.HasKey();
}

uint8_t SysopConsole::ReadKey() {
  return decoder_.TakeKey();
}

PollWaiter::Source SysopConsole::ListenSource() {
  return PollWaiter::Source{
      [this] {
        asks_since_wait_ = 0;  // a wait begins
        return clock_.MonotonicMs() < accept_paused_until_ ? -1 : listener_.Fd();
      },
      [] { return false; },
      [this] {
        const int64_t left = accept_paused_until_ - clock_.MonotonicMs();
        return left > 0 ? static_cast<int>(left) : -1;
      },
  };
}

PollWaiter::Source SysopConsole::ClientSource() {
  return PollWaiter::Source{
      [this] {
        asks_since_wait_ = 0;  // a wait begins
        return client_ ? client_->Fd() : -1;
      },
      [this] { return decoder_.HasKey(); },
      [this] {
        int due = -1;
        if (auto at = decoder_.Deadline())
          due = static_cast<int>(std::clamp<int64_t>(*at - clock_.MonotonicMs(), 0, 60'000));
        if (client_ && client_->Backlog() > 0)
          due = due < 0 ? kBacklogRetryMs : std::min(due, kBacklogRetryMs);
        return due;
      },
  };
}

}  // namespace platform
