// SPDX-License-Identifier: MIT
// Shared pieces of the end-to-end tests: a door directory staged like an
// installation (the real binary beside its data files) and the real programs.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/pty_process.h"
#include "tests/support/vt_screen.h"

namespace test {

inline std::string DoorBinary() {
  return std::string(DEZEVOZ_BINARY_DIR) + "/dezevoz";
}
inline std::string ConfigTool() {
  return std::string(DEZEVOZ_BINARY_DIR) + "/dezevoz-config";
}

// Runs dezevoz-config with args; its exit code.
int RunConfigTool(const std::vector<std::string>& args);

// What a run of dezevoz-config printed.
struct ToolRun {
  int rc = -1;
  std::string out;
  std::string err;
  std::vector<std::string> lines;  // of out
  bool Has(const std::string& line) const;
};
struct ToolOptions {
  std::string cwd = "/";
  std::string tool = ConfigTool();
  int uid = -1;         // run as this user (and group of the same number); -1: as the test
  int open_files = -1;  // the most descriptors it may have open; -1: as the test
};
// dezevoz-config with args, as the options say.
ToolRun Tool(std::vector<std::string> args, const ToolOptions& options = {});
// Runs command as a SysOp pastes it into bash in cwd, with this build's
// dezevoz-config on the PATH; its exit status.
int PasteIntoShell(const std::string& command, const std::string& cwd);

// A door directory: the binary copied in, a configuration written by the
// tool (settings as NAME=VALUE), header and footer.
struct StagedDoor {
  explicit StagedDoor(const std::vector<std::string>& settings = {});
  TempDir dir;
  std::string door() const { return dir.File("dezevoz"); }
  PtyProcess::Options Options(std::vector<std::string> args) const;
};

// A datagram socket where the door's system log lines arrive.
class SystemLogListener {
 public:
  explicit SystemLogListener(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~SystemLogListener() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool bound() const { return bound_; }
  // Every message that arrives within the wait after the last one.
  std::vector<std::string> Messages(int wait_ms = 3000) {
    std::vector<std::string> out;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, out.empty() ? wait_ms : 200) == 1) {
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.emplace_back(buf, static_cast<size_t>(n));
    }
    return out;
  }
  std::string env() const { return "DEZEVOZ_SYSLOG_SOCKET=" + path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

// The SysOp's screen as the door left it. At the very end the presenter steps
// onto a fresh line below row 25, which scrolls the terminal by one row, and
// the door's lines for the SysOp (what failed) follow there: both are left
// out, so row 1 is row 1 of the picture.
std::string PictureOnly(std::string output);

// Feeds what the program wrote so far into a screen and returns it.
inline VtScreen ScreenOf(const std::string& output, bool utf8 = true) {
  VtScreen screen(utf8);
  screen.Feed(output);
  return screen;
}

}  // namespace test
