// SPDX-License-Identifier: MIT
// Key-to-effect latency and the write system calls of the opening screens,
// on every line.
//
// Latency: at the main menu the bar is moved down 50 times with Ctrl-X and
// 50 times with the down arrow (ESC [ B), then 50 letters are typed into the
// ANSI editor; each sample is the time from writing the key to the first
// byte of the door's answer arriving at the caller's end (in local mode, the
// presenter's paint on the SysOp's terminal). After a remote ESC the key
// reader waits up to twice 20 ms for the rest of a sequence; the wait ends
// as soon as the rest is there, which it is for an arrow key.
//
// Write calls: the door runs under strace until the main menu is up; the
// write-family calls to the caller's descriptor are counted, and those that
// carry the logo frame and the menu (from the frame's first byte to the bar
// on the first item) are picked out by their byte ranges. Without strace,
// /proc/<pid>/io gives the count of all write calls (log and flag included).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSamples = 50;

struct KeyKind {
  const char* name;
  const char* bytes;
};

double Ms(test::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// One key, and the time until the first byte of the answer.
double TimeKey(bench::DoorOnLine& d, std::string_view key) {
  const size_t mark = d.caller.data().size();
  const auto sent = test::Clock::now();
  d.caller.Write(key);
  const auto deadline = sent + 5s;
  while (d.caller.data().size() == mark && test::Clock::now() < deadline && !d.caller.ended())
    test::Pump(d.Ends(), 50);
  if (d.caller.data().size() == mark) return -1;
  const double ms = Ms(d.caller.ArrivalOf(mark) - sent);
  // The rest of the answer, before the next key.
  bench::DrainQuiet(d, 8);
  return ms;
}

bool ScreenShows(bench::DoorOnLine& d, std::string_view text) {
  return test::WaitFor(
      d.caller,
      [&](std::string_view out) {
        return bench::Screen(out, d.kind == bench::LineKind::kLocal).Contains(text);
      },
      {&d.sysop}, 20s);
}

struct Latency {
  bench::Stats ctrl_x, arrow, echo;
  bool ok = false;
};

Latency MeasureLatency(const bench::Setup& s) {
  Latency r;
  bench::DoorDir dir(s.kind);
  bench::DoorOnLine d = bench::Start(dir, s);
  if (!bench::AwaitMenu(d)) return r;
  bench::DrainQuiet(d, 100);
  std::vector<double> ctrl_x, arrow, echo;
  for (int i = 0; i < kSamples; ++i) ctrl_x.push_back(TimeKey(d, "\x18"));
  for (int i = 0; i < kSamples; ++i) arrow.push_back(TimeKey(d, "\x1b[B"));
  // "l" chooses Leave wherever the bar is.
  d.caller.Write("l");
  if (!ScreenShows(d, "Press [ESC] For Menu.")) return r;
  bench::DrainQuiet(d, 100);
  for (int i = 0; i < kSamples; ++i) echo.push_back(TimeKey(d, "x"));
  // Esc opens the menu bar; Abort returns to the main menu.
  d.caller.Write("\x1b");
  if (!ScreenShows(d, "Abort")) return r;
  d.caller.Write("a");
  bench::DrainQuiet(d, 200);
  r.ok = bench::Leave(d) == 0;
  r.ctrl_x = bench::Summarise(ctrl_x);
  r.arrow = bench::Summarise(arrow);
  r.echo = bench::Summarise(echo);
  return r;
}

std::string Strace() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

struct WriteCall {
  double at;
  int fd;
  long result;
};

// Lines of `strace -ttt` such as
//   1234 1700000000.123456 write(5, "\33[0m"..., 2797) = 2797
std::vector<WriteCall> ParseTrace(const std::string& path) {
  std::vector<WriteCall> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string pid, at, call;
    if (!(words >> pid >> at)) continue;
    std::getline(words, call);
    const size_t paren = call.find('(');
    const size_t eq = call.rfind(" = ");
    if (paren == std::string::npos || eq == std::string::npos) continue;
    WriteCall c;
    c.at = std::stod(at);
    c.fd = std::atoi(call.c_str() + paren + 1);
    c.result = std::atol(call.c_str() + eq + 3);
    calls.push_back(c);
  }
  return calls;
}

struct Writes {
  bool traced = false;
  int to_caller = 0;          // write calls to the caller's descriptor up to the menu
  int logo_and_menu = 0;      // of those, the ones carrying the frame and the menu
  int all_fds = 0;            // every write call up to the menu (log, flag, ...)
  std::string sizes;          // the caller's writes, in bytes
  long long proc_syscw = -1;  // /proc/<pid>/io at the menu, untraced run
  bool ok = false;
};

Writes MeasureWrites(const bench::Setup& s) {
  Writes w;
  {
    // Untraced: the kernel's count of write calls since the start.
    bench::DoorDir dir(s.kind);
    bench::DoorOnLine d = bench::Start(dir, s);
    if (!bench::AwaitMenu(d)) return w;
    bench::DrainQuiet(d, 100);
    if (auto n = d.door->WriteCalls()) w.proc_syscw = static_cast<long long>(*n);
    bench::Leave(d);
  }
  const std::string strace = Strace();
  if (strace.empty()) {
    w.ok = true;
    return w;
  }
  bench::DoorDir dir(s.kind);
  const std::string trace = dir.path() + "trace.txt";
  bench::DoorOnLine d = bench::Start(dir, s, {},
                                     {strace, "-f", "-qq", "-ttt", "-e",
                                      "trace=write,writev,sendto,sendmsg,pwrite64", "-o", trace});
  if (!bench::AwaitMenu(d)) return w;
  const double menu_at =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  bench::DrainQuiet(d, 100);
  const std::string received = d.caller.data();
  w.ok = bench::Leave(d) == 0;
  std::vector<WriteCall> calls = ParseTrace(trace);
  std::map<int, long> bytes_by_fd;
  for (const WriteCall& c : calls) {
    if (c.at > menu_at) continue;
    ++w.all_fds;
    if (c.result > 0) bytes_by_fd[c.fd] += c.result;
  }
  // The caller's descriptor is the one that carried the screens.
  int caller_fd = -1;
  long most = -1;
  for (auto [fd, n] : bytes_by_fd)
    if (n > most) most = n, caller_fd = fd;
  const size_t logo_from = received.find("\x1b[0m\x1b[2J\x1b[2;6H");
  const size_t bar = received.find(bench::FirstItemHighlighted());
  const size_t logo_to =
      bar == std::string::npos ? bar : bar + bench::FirstItemHighlighted().size();
  long offset = 0;
  for (const WriteCall& c : calls) {
    if (c.at > menu_at || c.fd != caller_fd) continue;
    ++w.to_caller;
    if (!w.sizes.empty()) w.sizes += "+";
    w.sizes += std::to_string(c.result);
    if (c.result > 0 && logo_from != std::string::npos && logo_to != std::string::npos) {
      const auto begin = static_cast<size_t>(offset), end = static_cast<size_t>(offset + c.result);
      if (begin < logo_to && end > logo_from) ++w.logo_and_menu;
    }
    if (c.result > 0) offset += c.result;
  }
  w.traced = true;
  return w;
}

}  // namespace

int main() {
  const auto& setups = bench::Setups();
  std::printf("Key to effect, %d keys each (ms from writing the key to the first byte back)\n",
              kSamples);
  bench::Machine();
  std::printf("%-20s %17s %17s %17s\n", "", "Ctrl-X (bar)", "ESC [ B (bar)", "letter (echo)");
  std::printf("%-20s %8s %8s %8s %8s %8s %8s\n", "line", "median", "p95", "median", "p95", "median",
              "p95");
  for (const auto& s : setups) {
    const Latency r = MeasureLatency(s);
    std::printf("%-20s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f%s\n", s.name, r.ctrl_x.median,
                r.ctrl_x.p95, r.arrow.median, r.arrow.p95, r.echo.median, r.echo.p95,
                r.ok ? "" : "  (run failed)");
    std::fflush(stdout);
  }
  std::printf("target: below 1 ms median\n\n");

  std::printf("Write system calls from the start to the main menu%s\n",
              Strace().empty() ? " (strace not found: /proc counts only)" : " (strace)");
  std::printf("%-20s %10s %14s %10s %14s  %s\n", "line", "to caller", "logo + menu", "all fds",
              "/proc syscw", "caller's write sizes (bytes)");
  for (const auto& s : setups) {
    const Writes w = MeasureWrites(s);
    if (w.traced) {
      std::printf("%-20s %10d %14d %10d %14lld  %s%s\n", s.name, w.to_caller,
                  s.kind == bench::LineKind::kLocal ? -1 : w.logo_and_menu, w.all_fds, w.proc_syscw,
                  w.sizes.c_str(), w.ok ? "" : "  (run failed)");
    } else {
      std::printf("%-20s %10s %14s %10s %14lld%s\n", s.name, "-", "-", "-", w.proc_syscw,
                  w.ok ? "" : "  (run failed)");
    }
    std::fflush(stdout);
  }
  std::printf(
      "target: one or two writes for the logo and menu (local mode: the presenter paints the\n"
      "SysOp's terminal, -1 = not applicable; sendto on sockets is not in /proc syscw)\n");
  return 0;
}
