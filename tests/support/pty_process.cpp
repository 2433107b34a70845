// SPDX-License-Identifier: MIT
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test {

PtyProcess::PtyProcess(const Options& o) {
  int child_in = -1, child_out = -1;
  if (o.use_pty) {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) throw std::runtime_error("openpt");
    in_fd_ = fd_;
  } else {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    child_in = in[0];
    in_fd_ = in[1];
    child_out = out[1];
    fd_ = out[0];
  }
  std::string slave = o.use_pty ? ptsname(fd_) : "";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setsid();
    if (o.use_pty) {
      int s = open(slave.c_str(), O_RDWR);
      if (s < 0) _exit(126);
      ioctl(s, TIOCSCTTY, 0);
      struct winsize ws {};
      ws.ws_row = static_cast<unsigned short>(o.rows);
      ws.ws_col = static_cast<unsigned short>(o.cols);
      ioctl(s, TIOCSWINSZ, &ws);
      dup2(s, 0);
      dup2(s, 1);
      dup2(s, 2);
      if (s > 2) close(s);
    } else {
      dup2(child_in, 0);
      dup2(child_out, 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
    }
    if (!o.stderr_file.empty()) {
      const int err = open(o.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0) _exit(125);
      dup2(err, 2);
      close(err);
    }
    // Close everything else but the descriptors the test hands over.
    for (int fd = 3; fd < 1024; ++fd) {
      bool keep = false;
      for (int k : o.keep_fds) keep = keep || k == fd;
      if (!keep) close(fd);
    }
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    if (o.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(o.file_size_limit),
                         static_cast<rlim_t>(o.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
      signal(SIGXFSZ, SIG_DFL);
    }
    for (const std::string& e : o.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>((o.argv0.empty() ? o.program : o.argv0).c_str()));
    for (const std::string& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(o.program.c_str(), argv.data());
    _exit(127);
  }
  if (!o.use_pty) {
    close(child_in);
    close(child_out);
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_fd_ >= 0 && in_fd_ != fd_) close(in_fd_);
  if (fd_ >= 0) close(fd_);
}

void PtyProcess::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(in_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      // A full buffer is waited out in steps of 100 ms; other errors drop the rest of the bytes.
      if (errno == EINTR || errno == EAGAIN) {
        pollfd p{in_fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string PtyProcess::ReadSome(std::chrono::milliseconds timeout) {
  std::string got;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return got;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  output_ += got;
  return got;
}

bool PtyProcess::ReadUntil(const std::function<bool(const std::string&)>& pred,
                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred(output_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::string got = ReadSome(std::min(left, std::chrono::milliseconds(200)));
    if (got.empty() && status_) return pred(output_);
    if (got.empty() && !status_ && Reap()) ReadSome(std::chrono::milliseconds(50));
  }
  return true;
}

bool PtyProcess::ReadUntilContains(std::string_view text, std::chrono::milliseconds timeout) {
  return ReadUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                   timeout);
}

std::optional<int> PtyProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    if (Reap()) break;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    ReadSome(std::chrono::milliseconds(20));
  }
  ReadSome(std::chrono::milliseconds(20));
  return status_;
}

bool PtyProcess::Reap() {
  int st = 0;
  struct rusage usage {};
  if (wait4(pid_, &st, WNOHANG, &usage) != pid_) return false;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  max_rss_kb_ = usage.ru_maxrss;
  return true;
}

void PtyProcess::Signal(int sig) {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

void PtyProcess::CloseInput() {
  // With pipes the program sees end of file while its output stays readable.
  if (in_fd_ >= 0 && in_fd_ != fd_) {
    close(in_fd_);
    in_fd_ = -1;
  } else if (fd_ >= 0) {
    // Closing the pty master hangs the line up for the program.
    close(fd_);
    fd_ = -1;
    in_fd_ = -1;
  }
}

}  // namespace test
