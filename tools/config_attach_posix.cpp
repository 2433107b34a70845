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
#include <cstring>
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

// Terminals taller than the door's screen keep the reminder under it.
class Reminder {
 public:
  Reminder(int out_fd, std::string text) : out_(out_fd), text_(std::move(text)) {
    winsize ws{};
    below_ = ::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > platform::Console::kRows;
  }
  // After the door cleared the terminal, the reminder goes back; cursor and
  // colours are saved around it, so the door's picture does not notice.
  void After(std::string_view screen_bytes) {
    if (!below_ || screen_bytes.find("\x1b[2J") == std::string_view::npos) return;
    WriteAll(out_,
             "\x1b"
             "7\x1b[" +
                 std::to_string(platform::Console::kRows + 1) + ";1H\x1b[0m" + text_ +
                 "\x1b[K\x1b"
                 "8");
  }

 private:
  int out_;
  std::string text_;
  bool below_ = false;
};

// Keys typed while the door is not taking them are kept up to this much; the
// rest are dropped rather than held.
constexpr size_t kMaxTyped = 64 * 1024;

// The socket is never waited on for room: a door that does not take keys for
// a while still shows its picture, and Ctrl-] or a signal still ends the
// relay at once.
End Relay(int sock, int in_fd, int out_fd, platform::SignalWatch& signals, Reminder& reminder) {
  std::string typed;  // keys the door has not taken yet
  for (;;) {
    const short sock_events = static_cast<short>(typed.empty() ? POLLIN : POLLIN | POLLOUT);
    pollfd fds[3] = {{sock, sock_events, 0}, {in_fd, POLLIN, 0}, {signals.PollFd(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) return End::kDoorClosed;
    if (signals.Take() != 0) return End::kSignal;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[16384];
      const ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return End::kDoorClosed;
      if (n > 0) {
        const std::string_view bytes(buf, static_cast<size_t>(n));
        if (!WriteAll(out_fd, bytes)) return End::kSignal;
        reminder.After(bytes);
      }
    }
    if (!typed.empty() && (fds[0].revents & POLLOUT) != 0) {
      const ssize_t n = ::send(sock, typed.data(), typed.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return End::kDoorClosed;
      if (n > 0) typed.erase(0, static_cast<size_t>(n));
    }
    if (fds[1].revents != 0) {
      char buf[1024];
      const ssize_t n = ::read(in_fd, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return End::kDetached;
      if (n > 0) {
        const std::string_view got(buf, static_cast<size_t>(n));
        const size_t detach = got.find(kDetachKey);
        const std::string_view keys = got.substr(0, detach);
        typed.append(keys.substr(0, kMaxTyped - std::min(kMaxTyped, typed.size())));
        if (detach != std::string_view::npos) {
          // What the door takes at once still reaches it; the rest is let go.
          if (!typed.empty()) {
            [[maybe_unused]] const ssize_t sent =
                ::send(sock, typed.data(), typed.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          }
          return End::kDetached;
        }
      }
    }
  }
}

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
  const auto welcome =
      ReadWelcome([sock](std::string& into, int ms) { return ReadFromDoor(sock, into, ms); },
                  first_screen);
  if (!Welcomed(welcome, o.node)) {
    ::close(sock);
    return kFailed;
  }

  const std::string node = std::to_string(o.node);
  const std::string reminder_text = "Attached to node " + node + ". Ctrl-] detaches.";
  platform::SignalWatch signals;
  signals.Install();
  platform::TtySession tty(0);
  tty.EnterRaw();
  Reminder reminder(1, reminder_text);
  WriteAll(1, reminder_text + "\r\n");
  WriteAll(1, first_screen);
  reminder.After(first_screen);

  const End end = Relay(sock, 0, 1, signals, reminder);
  ::close(sock);
  // Below the picture, in the terminal's own colours again.
  WriteAll(1, Farewell());
  tty.Restore();
  return Ended(end, o.node);
}

}  // namespace tools
