// SPDX-License-Identifier: MIT
// The caller's side of a real line, for driving the real binary over every
// transport: the door started with its descriptors wired as a BBS wires them,
// the caller's end of the line read with arrival times, and the door's
// resource use read from /proc. Header-only and free of GoogleTest, so the
// benchmarks use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/comm/fd_helpers.h"
#include "tests/support/door_sys.h"

namespace test {

using Clock = std::chrono::steady_clock;

// One end of the line (a pty master, a socket): what the test writes, and
// everything that arrived, with the time each piece came in.
class LineEnd {
 public:
  LineEnd() = default;
  explicit LineEnd(Fd fd) : fd_(std::move(fd)) {
    fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
  }
  LineEnd(LineEnd&&) = default;
  LineEnd& operator=(LineEnd&&) = default;

  int fd() const { return fd_.get(); }
  bool open() const { return fd_.get() >= 0; }
  // The other side closed: a read gave end of file, EIO (a pty whose last
  // slave descriptor went) or a reset.
  bool ended() const { return ended_; }
  std::optional<Clock::time_point> ended_at() const { return ended_at_; }
  const std::string& data() const { return data_; }
  std::string_view DataFrom(size_t pos) const {
    return pos < data_.size() ? std::string_view(data_).substr(pos) : std::string_view();
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty() && open()) {
      const ssize_t n = write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd p{fd_.get(), POLLOUT, 0};
          poll(&p, 1, 100);
          continue;
        }
        return;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Takes what is readable now; false when nothing was.
  bool Drain() {
    if (!open() || ended_) return false;
    bool any = false;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fd_.get(), buf, sizeof buf);
      if (n > 0) {
        chunks_.push_back({data_.size(), Clock::now()});
        data_.append(buf, static_cast<size_t>(n));
        any = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        ended_ = true;
        ended_at_ = Clock::now();
      }
      return any;
    }
  }

  // When the byte at pos arrived (the end of time when it has not).
  Clock::time_point ArrivalOf(size_t pos) const {
    Clock::time_point at = Clock::time_point::max();
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
      if (it->offset <= pos) {
        if (pos < data_.size()) at = it->at;
        break;
      }
    }
    return at;
  }

  void Close() { fd_.Reset(); }
  void ClearData() {
    data_.clear();
    chunks_.clear();
  }

 private:
  struct Chunk {
    size_t offset;
    Clock::time_point at;
  };
  Fd fd_;
  std::string data_;
  std::vector<Chunk> chunks_;
  bool ended_ = false;
  std::optional<Clock::time_point> ended_at_;
};

// Waits up to timeout_ms for any of the ends to become readable and drains
// the ones that are. Ends that are closed or ended are skipped.
inline void Pump(const std::vector<LineEnd*>& ends, int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<LineEnd*> live;
  for (LineEnd* e : ends) {
    if (e != nullptr && e->open() && !e->ended()) {
      fds.push_back({e->fd(), POLLIN, 0});
      live.push_back(e);
    }
  }
  if (fds.empty()) {
    poll(nullptr, 0, timeout_ms);
    return;
  }
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents != 0) live[i]->Drain();
  }
}

// The door as a BBS starts it: in its own session, standard input and output
// on the descriptors given (the pty slave of the caller or of the SysOp, or
// /dev/null), optionally with that terminal as its controlling terminal,
// descriptors handed over by number, and nothing else inherited.
struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  int stdin_fd = -1;  // -1: /dev/null
  int stdout_fd = -1;
  int stderr_fd = -1;
  bool controlling_tty = false;
  std::vector<int> keep_fds;
  std::vector<std::string> env;  // extra NAME=VALUE entries
};

class DoorProcess {
 public:
  explicit DoorProcess(const Launch& l) {
    started_ = Clock::now();
    // Nothing buffered may be written twice by the child.
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ != 0) return;
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    const int in = l.stdin_fd >= 0 ? l.stdin_fd : null_fd;
    const int out = l.stdout_fd >= 0 ? l.stdout_fd : null_fd;
    if (l.controlling_tty) ioctl(in, TIOCSCTTY, 0);
    dup2(in, 0);
    dup2(out, 1);
    dup2(l.stderr_fd >= 0 ? l.stderr_fd : null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      bool keep = false;
      for (int k : l.keep_fds) keep = keep || k == fd;
      if (!keep) close(fd);
    }
    signal(SIGPIPE, SIG_DFL);
    if (!l.cwd.empty() && chdir(l.cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : l.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(l.program.c_str()));
    for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(l.program.c_str(), argv.data());
    _exit(127);
  }
  ~DoorProcess() {
    if (!status_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  std::optional<Clock::time_point> ended_at() const { return ended_at_; }
  // CPU time of the whole run in microseconds, once it has ended.
  int64_t TotalCpuMicros() const {
    auto us = [](const timeval& tv) { return int64_t{tv.tv_sec} * 1000000 + tv.tv_usec; };
    return us(usage_.ru_utime) + us(usage_.ru_stime);
  }

  // Whether it has ended (reaping it); its exit code, or -signal.
  std::optional<int> Poll() {
    if (status_) return status_;
    int st = 0;
    if (wait4(pid_, &st, WNOHANG, &usage_) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
      ended_at_ = Clock::now();
    }
    return status_;
  }

  // Waits for the end while keeping the ends drained (a door whose output
  // nobody reads would stall); nullopt when the time ran out.
  std::optional<int> Wait(std::chrono::milliseconds timeout, const std::vector<LineEnd*>& ends) {
    const auto deadline = Clock::now() + timeout;
    while (!Poll()) {
      if (Clock::now() > deadline) return std::nullopt;
      Pump(ends, 5);
    }
    for (LineEnd* e : ends)
      if (e != nullptr) e->Drain();
    return status_;
  }

  // User plus system CPU time so far, in clock ticks.
  uint64_t CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields count from after it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) {
        stime = std::stoull(field);
        break;
      }
    }
    return utime + stime;
  }

  // Times it gave up the processor of its own accord (each wait that
  // blocked), from /proc/<pid>/status.
  uint64_t VoluntarySwitches() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(24));
    }
    return 0;
  }

  // The most resident memory it has used so far, in kB (/proc/<pid>/status
  // "VmHWM"); 0 when the kernel does not tell.
  uint64_t PeakResidentKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
  }

  // Write system calls so far (/proc/<pid>/io "syscw"); nullopt when the
  // kernel does not tell.
  std::optional<uint64_t> WriteCalls() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value)
      if (key == "syscw:") return value;
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::optional<int> status_;
  std::optional<Clock::time_point> ended_at_;
  rusage usage_{};
};

// Waits until pred holds on what `watched` received, keeping all ends
// drained; false when the time ran out or the watched end closed first.
inline bool WaitFor(LineEnd& watched, const std::function<bool(std::string_view)>& pred,
                    const std::vector<LineEnd*>& ends,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + timeout;
  std::vector<LineEnd*> all = ends;
  all.push_back(&watched);
  while (!pred(watched.data())) {
    if (watched.ended() || Clock::now() > deadline) return pred(watched.data());
    Pump(all, 20);
  }
  return true;
}

inline bool Contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

// A terminal of 80 x 25 for the door's pty.
inline void SetWindowSize(int fd) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(fd, TIOCSWINSZ, &ws);
}

// The transports a BBS starts the door on, and local mode. kRawSocketPair is
// a socket handed over raw (/I); on kHostSocket the test listens on a
// loopback port as the host does and the door connects to it (/S).
enum class LineKind { kLocal, kStdioPty, kSocketPair, kTcp, kSerialPty, kRawSocketPair, kHostSocket };

// What line 1 of DOOR.SYS says for the line: telnet and stdio nodes often
// write COM0:, which the switches still make remote.
inline std::string_view PortLineFor(LineKind kind) {
  return kind == LineKind::kTcp || kind == LineKind::kSerialPty ? "COM1:" : "COM0:";
}

// A loopback port that nothing listens on (one the system just gave out
// and took back).
inline uint16_t UnusedLoopbackPort() {
  uint16_t port = 0;
  ListenOnLoopback(port);
  return port;
}

// The connection a door makes to the listener, waited for up to timeout_ms;
// an empty Fd when none came.
inline Fd AcceptWithin(const Fd& listener, int timeout_ms) {
  pollfd p{listener.get(), POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int r = poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 1)));
    if (r > 0) return Fd(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (r < 0 && errno != EINTR) break;
  }
  return Fd();
}

inline bool IsTelnet(LineKind kind) {
  return kind == LineKind::kSocketPair || kind == LineKind::kTcp;
}

// The caller's data on a telnet line: commands taken out, IAC IAC one 255.
inline std::string TelnetData(std::string_view raw) {
  std::string data;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\xFF') {
      data.push_back(raw[i]);
      continue;
    }
    if (i + 1 >= raw.size()) break;
    const auto verb = static_cast<uint8_t>(raw[i + 1]);
    if (verb == 255) {
      data.push_back('\xFF');
      ++i;
    } else if (verb >= 251 && verb <= 254) {
      i += 2;
    } else if (verb == 250) {
      const size_t se = raw.find("\xFF\xF0", i);
      i = se == std::string_view::npos ? raw.size() : se + 1;
    } else {
      ++i;
    }
  }
  return data;
}

// The door started on one line. `caller` is the caller's end of the line
// (in local mode the SysOp's terminal, who is the caller then); `sysop` is
// the SysOp's terminal when the transport leaves standard input free for one
// and it was asked for.
struct DoorOnLine {
  LineKind kind = LineKind::kLocal;
  std::unique_ptr<DoorProcess> door;
  LineEnd caller;
  LineEnd sysop;
  // Our copy of the serial pty's slave: a pty master reads EIO while no
  // slave is open, and the door opens its device a little after it starts.
  Fd serial_slave;

  std::vector<LineEnd*> Ends() { return {&caller, &sysop}; }
  // Once the door has the device open, ours must go, or the line would
  // never close for the caller.
  void ReleaseSerialSlave() { serial_slave.Reset(); }
};

// Starts `program` in `cwd` on the line; `args` come after the switch that
// names the line. A `wrapper` (a tracer and its options) runs the program.
inline DoorOnLine StartOnLine(LineKind kind, const std::string& program, const std::string& cwd,
                              std::vector<std::string> args, bool sysop_tty,
                              const std::vector<std::string>& wrapper = {}) {
  DoorOnLine d;
  d.kind = kind;
  Launch launch;
  launch.program = program;
  launch.cwd = cwd;
  std::optional<PtyPair> sysop_pty;
  if (kind != LineKind::kLocal && kind != LineKind::kStdioPty && sysop_tty) {
    sysop_pty = OpenPty();
    SetWindowSize(sysop_pty->slave.get());
    launch.stdin_fd = launch.stdout_fd = sysop_pty->slave.get();
    launch.controlling_tty = true;
  }
  Fd door_end;
  Fd listener;
  std::optional<PtyPair> line_pty;
  switch (kind) {
    case LineKind::kLocal:
    case LineKind::kStdioPty:
      line_pty = OpenPty();
      SetWindowSize(line_pty->slave.get());
      launch.stdin_fd = launch.stdout_fd = line_pty->slave.get();
      launch.controlling_tty = true;
      args.insert(args.begin(), kind == LineKind::kLocal ? "/L" : "/X");
      break;
    case LineKind::kSocketPair:
    case LineKind::kTcp:
    case LineKind::kRawSocketPair: {
      auto [door_side, caller_side] = kind == LineKind::kTcp ? TcpPair() : SocketPair();
      door_end = std::move(door_side);
      d.caller = LineEnd(std::move(caller_side));
      launch.keep_fds.push_back(door_end.get());
      const char* handed = kind == LineKind::kRawSocketPair ? "/I" : "/H";
      args.insert(args.begin(), handed + std::to_string(door_end.get()));
      break;
    }
    case LineKind::kHostSocket: {
      uint16_t port = 0;
      listener = ListenOnLoopback(port);
      args.insert(args.begin(), "/S" + std::to_string(port));
      break;
    }
    case LineKind::kSerialPty:
      line_pty = OpenPty();
      args.insert(args.begin(), "/D" + line_pty->slave_path);
      break;
  }
  if (!wrapper.empty()) {
    args.insert(args.begin(), program);
    args.insert(args.begin(), wrapper.begin() + 1, wrapper.end());
    launch.program = wrapper.front();
  }
  launch.args = args;
  d.door = std::make_unique<DoorProcess>(launch);
  // The door holds its own copies now; ours would keep the line open.
  door_end.Reset();
  // The host takes the door's connection, and then listens no more.
  if (listener.get() >= 0) d.caller = LineEnd(AcceptWithin(listener, 30000));
  if (sysop_pty) {
    d.sysop = LineEnd(std::move(sysop_pty->master));
    sysop_pty->slave.Reset();
  }
  if (line_pty) {
    d.caller = LineEnd(std::move(line_pty->master));
    if (kind == LineKind::kSerialPty)
      d.serial_slave = std::move(line_pty->slave);
    else
      line_pty->slave.Reset();
  }
  return d;
}

}  // namespace test
