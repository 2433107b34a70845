// SPDX-License-Identifier: MIT
// Runs a program on a pseudo-terminal (as a BBS or a SysOp's terminal would)
// and talks to it, for end-to-end tests of the real binary.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

class PtyProcess {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> args;
    std::string cwd;
    std::vector<int> keep_fds;     // inherited as they are (e.g. a socket)
    bool use_pty = true;           // false: stdin/stdout are pipes
    std::vector<std::string> env;  // extra NAME=VALUE entries
    std::string argv0;             // "" = program
    std::string stderr_file;       // "" = the terminal (or /dev/null with pipes)
    int rows = 25;                 // the terminal's size
    int cols = 80;
    // The largest file the program may write, in bytes (RLIMIT_FSIZE, as
    // `ulimit -f` sets it), with SIGXFSZ at its default; -1: as inherited.
    long long file_size_limit = -1;
  };

  explicit PtyProcess(const Options& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  void Write(std::string_view bytes);
  // Reads what is there (waiting up to timeout for the first byte).
  std::string ReadSome(std::chrono::milliseconds timeout);
  // Reads until pred(all output so far) holds or the time is up; returns
  // whether it held. Everything read is kept in output().
  bool ReadUntil(const std::function<bool(const std::string&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool ReadUntilContains(std::string_view text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the program to end; its exit code, or nullopt on timeout (or a
  // death by signal: -signal).
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Signal(int sig);
  void CloseInput();  // closes our side of the terminal (a hang-up)

  const std::string& output() const { return output_; }
  // The most memory the program held at once (its VmHWM), in KiB; known once
  // it has ended, 0 before.
  long max_rss_kb() const { return max_rss_kb_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;     // master (or the read end of the output pipe)
  int in_fd_ = -1;  // where Write goes
  std::string output_;
  std::optional<int> status_;
  long max_rss_kb_ = 0;

  // Reaps the program if it has ended; whether it has.
  bool Reap();
};

}  // namespace test
