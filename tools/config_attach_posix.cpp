// SPDX-License-Identifier: MIT
// The SysOp's console from any terminal: connects to a running door's console
// socket, shows what the door's local screen shows and types on its local
// keyboard, hot keys included, until Ctrl-] detaches or the door ends.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/console_socket.h"
#include "platform/signals.h"
#include "platform/tty.h"
#include "tools/attach.h"

namespace tools {

namespace {

using namespace attach;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Waits up to wait_ms for the door and reads what came.
bool ReadFromDoor(int fd, std::string& into, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) < 0 && errno != EINTR) return false;
  char buf[4096];
  const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

// Whether the SysOp's terminal has rows below the door's picture.
bool TallerThanThePicture(int fd) {
  winsize ws{};
  return ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > platform::Console::kRows;
}

// Keys typed while the door is not taking them are kept up to this much; the
// rest are dropped rather than held.
constexpr size_t kMaxTyped = 64 * 1024;

// Between the door's socket and the SysOp's terminal. The socket is never
// waited on for room: a door that does not take keys for a while still shows
// its picture, and Ctrl-] or a signal still ends the relay at once.
class Relay {
 public:
  Relay(int sock, int in_fd, int out_fd, platform::SignalWatch& signals, Reminder& reminder)
      : sock_(sock), in_(in_fd), out_(out_fd), signals_(signals), reminder_(reminder) {}

  End Run() {
    for (;;) {
      const short sock_events = static_cast<short>(typed_.empty() ? POLLIN : POLLIN | POLLOUT);
      pollfd fds[3] = {{sock_, sock_events, 0}, {in_, POLLIN, 0}, {signals_.PollFd(), POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0 && errno != EINTR) return End::kDoorClosed;
      if (signals_.Take() != 0) return End::kSignal;
      std::optional<End> end;
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) end = FromDoor();
      if (!end && (fds[0].revents & POLLOUT) != 0) end = ToDoor();
      if (!end && fds[1].revents != 0) end = FromSysop();
      if (end) return *end;
    }
  }

 private:
  static bool Interrupted() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

  std::optional<End> FromDoor() {
    char buf[16384];
    const ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && !Interrupted())) return End::kDoorClosed;
    if (n > 0 && !WriteAll(out_, reminder_.Joined({buf, static_cast<size_t>(n)})))
      return End::kSignal;
    return std::nullopt;
  }

  std::optional<End> ToDoor() {
    if (typed_.empty()) return std::nullopt;
    const ssize_t n = ::send(sock_, typed_.data(), typed_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && !Interrupted()) return End::kDoorClosed;
    if (n > 0) typed_.erase(0, static_cast<size_t>(n));
    return std::nullopt;
  }

  std::optional<End> FromSysop() {
    char buf[1024];
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n == 0 || (n < 0 && !Interrupted())) return End::kDetached;
    if (n < 0) return std::nullopt;
    const std::string_view got(buf, static_cast<size_t>(n));
    const size_t detach = got.find(kDetachKey);
    const std::string_view keys = got.substr(0, detach);
    typed_.append(keys.substr(0, kMaxTyped - std::min(kMaxTyped, typed_.size())));
    if (detach == std::string_view::npos) return std::nullopt;
    // What the door takes at once still reaches it; the rest is let go.
    if (!typed_.empty()) {
      [[maybe_unused]] const ssize_t sent =
          ::send(sock_, typed_.data(), typed_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return End::kDetached;
  }

  int sock_, in_, out_;
  platform::SignalWatch& signals_;
  Reminder& reminder_;
  std::string typed_;  // keys the door has not taken yet
};

// Whoever listens on the socket gets the SysOp's keys and writes to the
// SysOp's terminal, so only a door run by this user, by root, or by the owner
// of the door directory is trusted; anybody else who could write to the
// directory might have put a socket of their own there.
bool TrustedDoor(int sock, const Options& o) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return false;
  if (cred.uid == ::geteuid() || cred.uid == 0) return true;
  struct stat st {};
  return ::stat(Shown(o).c_str(), &st) == 0 && st.st_uid == cred.uid;
}

}  // namespace

int attach::Attach(const Options& o) {
  const std::string path = o.dir + platform::ConsoleSocketName(o.node);
  const int sock = platform::ConnectConsole(path);
  if (sock < 0) return Refused(o, errno);
  if (!TrustedDoor(sock, o)) {
    ::close(sock);
    std::cerr << "dezevoz-config attach: " << path
              << " is served by a user who owns neither the door directory nor this session;"
                 " not attaching.\n";
    return kFailed;
  }
  std::string first_screen;
  const auto welcome = ReadWelcome(
      [sock](std::string& into, int ms) { return ReadFromDoor(sock, into, ms); }, first_screen);
  if (!Welcomed(welcome, o.node)) {
    ::close(sock);
    return kFailed;
  }

  platform::SignalWatch signals;
  signals.Install();
  platform::TtySession tty(0);
  tty.EnterRaw();
  Reminder reminder(ReminderText(o.node), TallerThanThePicture(1));
  WriteAll(1, ReminderText(o.node) + "\r\n");
  WriteAll(1, reminder.Joined(first_screen));

  const End end = Relay(sock, 0, 1, signals, reminder).Run();
  ::close(sock);
  // Below the picture, in the terminal's own colours again.
  WriteAll(1, Farewell());
  tty.Restore();
  return Ended(end, o.node);
}

}  // namespace tools
