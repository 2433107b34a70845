// SPDX-License-Identifier: MIT
// A door's console socket played by the test, for driving the real
// dezevoz-config attach against answers no real door gives: it listens where
// the door of node 1 would, and the test says what the door says.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

namespace test {

class FakeConsoleDoor {
 public:
  explicit FakeConsoleDoor(const std::string& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0) {
      ::close(listener_);
      listener_ = -1;
    }
  }
  ~FakeConsoleDoor() {
    if (door_ >= 0) ::close(door_);
    if (listener_ >= 0) ::close(listener_);
  }
  FakeConsoleDoor(const FakeConsoleDoor&) = delete;
  FakeConsoleDoor& operator=(const FakeConsoleDoor&) = delete;

  bool Listening() const { return listener_ >= 0; }
  // Waits for the SysOp's tool to connect; whether it did in time.
  bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    door_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return door_ >= 0;
  }
  // Sends all of bytes; false once the tool has closed its end.
  bool Say(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(door_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  void Hangup() {
    if (door_ >= 0) ::close(door_);
    door_ = -1;
  }

 private:
  int listener_ = -1;
  int door_ = -1;
};

}  // namespace test
