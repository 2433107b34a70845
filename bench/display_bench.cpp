// SPDX-License-Identifier: MIT
// Throughput of a display file: the SysOp's opening screen LOGO.ANS made
// 1 MiB of ANSI, shown to an ANSI caller (DOOR.SYS "GR", or local mode),
// whose .ANS files are shown without "More?" paging. Two files: coloured
// text rows of the bench's own making, and the real ANSI screens of the test
// data one after another (cursor moves, clears, rows that fill column 80),
// which make the door mend what it sends for VT-style terminals. Each
// sample is the time from the door's start until the bar of the main menu
// arrives at the caller's end, less the same time without the file (best of
// a few runs each); the door's own CPU time for the file comes from its
// whole-run CPU (wait4).
//
// Beside it, `cat` of the same file into the same kind of line (a socket
// pair, a loopback TCP connection, a pty in raw mode), less `cat` of an
// empty file, in the same run: the ratio says how far the door is from
// copying the bytes and nothing else.
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kFileBytes = 1024 * 1024;
// Runs without the file are cheap and noisy; so, now, are the runs with it.
constexpr int kBaseRuns = 7;
constexpr int kFileRuns = 5;

// Rows of 79 block and letter cells, the colour changing every few cells,
// CR LF after each: what ANSI art looks like to the door. No Ctrl-A (a pause
// point), no Ctrl-Z (the end of the text) and no 255 (doubled on telnet).
std::string AnsiArt(size_t size) {
  static const char* const kColours[] = {"\x1b[0;34m", "\x1b[1;44m", "\x1b[0;36m", "\x1b[1;33m",
                                         "\x1b[0;31m", "\x1b[1;37m", "\x1b[0;32m", "\x1b[1;35m"};
  static const char kCells[] = "\xDC\xDF\xDB\xB0\xB1\xB2 DezEvoz note ";
  std::string art;
  art.reserve(size + 128);
  size_t n = 0;
  while (art.size() < size) {
    for (int col = 0; col < 79; ++col, ++n) {
      if (col % 6 == 0) art += kColours[n % 8];
      art.push_back(kCells[n % (sizeof kCells - 1)]);
    }
    art += "\r\n";
  }
  art.resize(size - 2);
  art += "\r\n";
  return art;
}

// The real screens of the test data, each up to its end of text (Ctrl-Z,
// before the SAUCE record) and without its pause points (Ctrl-A, which wait
// for a key), one after another until size bytes; CR LF at the end.
std::string RealArt(size_t size) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(DEZEVOZ_ANSI_SAMPLES))
    names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::string screens;
  for (const auto& name : names) {
    std::ifstream in(name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    text = text.substr(0, text.find('\x1a'));
    std::erase(text, '\x01');
    screens += text;
  }
  std::string art;
  if (screens.empty()) return art;
  art.reserve(size);
  while (art.size() < size - 2) art.append(screens, 0, size - 2 - art.size());
  art += "\r\n";
  return art;
}

struct Run {
  double to_menu_ms = -1;
  int64_t cpu_us = -1;
  size_t received = 0;
  double steady_mibs = -1;
};

// MiB/s from the first block of [from, to) reaching the reader to the last:
// the bytes after the first block over that time. The start of the program
// and its first block are left out, which is fair to both sides: the door
// sends its first 64 KiB at once, cat its first 128 KiB.
double SteadyMiBs(const test::LineEnd& end, size_t from, size_t to) {
  if (from >= to || to > end.data().size()) return -1;
  const auto first = end.ArrivalOf(from);
  // The first byte that came after the first block.
  size_t lo = from, hi = to;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (end.ArrivalOf(mid) > first) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo >= to) return -1;
  const double s = std::chrono::duration<double>(end.ArrivalOf(to - 1) - first).count();
  return s > 0 ? static_cast<double>(to - lo) / (1024.0 * 1024.0) / s : -1;
}

Run TimeToMenu(const bench::Setup& s, const std::string& logo) {
  Run r;
  bench::DoorDir dir(s.kind);
  if (!logo.empty()) dir.Write("LOGO.ANS", logo);
  bench::DoorOnLine d = bench::Start(dir, s);
  if (!bench::AwaitMenu(d, 120s)) return r;
  if (s.kind == bench::LineKind::kLocal) {
    // The presenter paints the menu once the door waits; its first byte of
    // text is the moment.
    r.to_menu_ms = std::chrono::duration<double, std::milli>(
                       d.caller.ArrivalOf(d.caller.data().size() - 1) - d.door->started())
                       .count();
  } else {
    const size_t bar = d.caller.data().find(bench::FirstItemHighlighted());
    r.to_menu_ms =
        std::chrono::duration<double, std::milli>(
            d.caller.ArrivalOf(bar + bench::FirstItemHighlighted().size() - 1) - d.door->started())
            .count();
  }
  r.received = d.caller.data().size();
  if (!logo.empty() && s.kind != bench::LineKind::kLocal) {
    const std::string& got = d.caller.data();
    // The first and the last 64 bytes of the file that reached the caller as
    // they are (the door may have mended the others for a VT terminal); a
    // few hundred bytes fewer than the file make no difference to the rate.
    size_t from = std::string::npos, last = std::string::npos;
    for (size_t at = 0; at + 64 <= logo.size() / 2 && from == std::string::npos; at += 64)
      from = got.find(std::string_view(logo).substr(at, 64));
    for (size_t at = logo.size(); at >= logo.size() / 2 + 64 && last == std::string::npos; at -= 64)
      last = got.rfind(std::string_view(logo).substr(at - 64, 64));
    if (from != std::string::npos && last != std::string::npos)
      r.steady_mibs = SteadyMiBs(d.caller, from, last + 64);
  }
  if (bench::Leave(d) == 0) r.cpu_us = d.door->TotalCpuMicros();
  return r;
}

Run Best(const bench::Setup& s, const std::string& logo, int runs) {
  Run best;
  for (int i = 0; i < runs; ++i) {
    const Run r = TimeToMenu(s, logo);
    if (r.to_menu_ms < 0) continue;
    if (best.to_menu_ms < 0 || r.to_menu_ms < best.to_menu_ms) best.to_menu_ms = r.to_menu_ms;
    if (best.cpu_us < 0 || (r.cpu_us >= 0 && r.cpu_us < best.cpu_us)) best.cpu_us = r.cpu_us;
    best.steady_mibs = std::max(best.steady_mibs, r.steady_mibs);
    best.received = r.received;
  }
  return best;
}

// `cat path` with its standard output on the door's end of a fresh line of
// the kind given: ms from the start until the caller's end reads the end of
// the line (cat has exited), and the steady MiB/s as for the door.
struct CatFigure {
  double ms = -1;
  double steady_mibs = -1;
};

CatFigure CatRun(bench::LineKind kind, const std::string& path) {
  test::Fd door_end;
  test::LineEnd caller;
  if (kind == bench::LineKind::kSocketPair || kind == bench::LineKind::kTcp) {
    auto [door_side, caller_side] =
        kind == bench::LineKind::kTcp ? test::TcpPair() : test::SocketPair();
    door_end = std::move(door_side);
    caller = test::LineEnd(std::move(caller_side));
  } else {
    test::PtyPair pty = test::OpenPty();
    termios raw{};
    tcgetattr(pty.slave.get(), &raw);
    cfmakeraw(&raw);
    tcsetattr(pty.slave.get(), TCSANOW, &raw);
    door_end = std::move(pty.slave);
    caller = test::LineEnd(std::move(pty.master));
  }
  test::Launch launch;
  launch.program = "/bin/cat";
  launch.args = {path};
  launch.stdout_fd = door_end.get();
  test::DoorProcess cat(launch);
  door_end.Reset();
  const auto deadline = test::Clock::now() + 60s;
  while (!caller.ended() && test::Clock::now() < deadline) test::Pump({&caller}, 100);
  cat.Wait(5s, {});
  CatFigure f;
  if (!caller.ended_at()) return f;
  f.ms = std::chrono::duration<double, std::milli>(*caller.ended_at() - cat.started()).count();
  f.steady_mibs = SteadyMiBs(caller, 0, caller.data().size());
  return f;
}

CatFigure BestCat(bench::LineKind kind, const std::string& path, int runs) {
  CatFigure best;
  for (int i = 0; i < runs; ++i) {
    const CatFigure f = CatRun(kind, path);
    if (f.ms >= 0 && (best.ms < 0 || f.ms < best.ms)) best.ms = f.ms;
    best.steady_mibs = std::max(best.steady_mibs, f.steady_mibs);
  }
  return best;
}

// The line cat is measured on for each of the door's lines.
bench::LineKind CatLineFor(bench::LineKind kind) {
  if (kind == bench::LineKind::kSocketPair || kind == bench::LineKind::kTcp) return kind;
  return bench::LineKind::kStdioPty;
}

// cat's figures for a file on one kind of line.
struct CatLine {
  bench::LineKind kind;
  double ms;  // the file's share of cat's run, as for the door
  double steady_mibs;
};

std::vector<CatLine> CatLines(const std::string& logo, bool socket_only) {
  bench::DoorDir files(bench::LineKind::kLocal);
  files.Write("LOGO.ANS", logo);
  files.Write("EMPTY", "");
  std::vector<CatLine> cats;
  for (bench::LineKind kind :
       {bench::LineKind::kSocketPair, bench::LineKind::kTcp, bench::LineKind::kStdioPty}) {
    if (socket_only && kind != bench::LineKind::kSocketPair) continue;
    const CatFigure empty = BestCat(kind, files.path() + "EMPTY", kBaseRuns);
    const CatFigure full = BestCat(kind, files.path() + "LOGO.ANS", kFileRuns + 2);
    cats.push_back(
        {kind, empty.ms >= 0 && full.ms >= 0 ? full.ms - empty.ms : -1, full.steady_mibs});
  }
  return cats;
}

// A figure in a column of the width given, or "-" where there is none.
void Figure(int width, int decimals, double value, bool known) {
  if (known) {
    std::printf(" %*.*f", width, decimals, value);
  } else {
    std::printf(" %*s", width, "-");
  }
}

// One setup's row: the door's figures, then cat's on the same kind of line.
void Row(const bench::Setup& s, const std::string& logo, const CatLine& cat) {
  const Run base = Best(s, "", kBaseRuns);
  const Run with = Best(s, logo, kFileRuns);
  if (base.to_menu_ms < 0 || with.to_menu_ms < 0) {
    std::printf("%-20s  (menu not reached)\n", s.name);
    return;
  }
  const double mib = static_cast<double>(logo.size()) / (1024.0 * 1024.0);
  const double file_ms = with.to_menu_ms - base.to_menu_ms;
  const double cpu_ms = (with.cpu_us >= 0 && base.cpu_us >= 0)
                            ? static_cast<double>(with.cpu_us - base.cpu_us) / 1000.0
                            : -1;
  std::printf("%-20s %8.1f %8.1f %8.1f %8.1f", s.name, base.to_menu_ms, with.to_menu_ms, file_ms,
              mib / (file_ms / 1000.0));
  Figure(9, 1, with.steady_mibs, with.steady_mibs > 0);
  std::printf(" %9.1f |", cpu_ms);
  const bool local = s.kind == bench::LineKind::kLocal;
  Figure(9, 2, cat.ms, !local);
  Figure(9, 1, cat.steady_mibs, !local);
  Figure(7, 1, file_ms / cat.ms, !local && cat.ms > 0 && file_ms > 0);
  Figure(7, 1, cat.steady_mibs / with.steady_mibs,
         !local && cat.steady_mibs > 0 && with.steady_mibs > 0);
  std::printf("\n");
  std::fflush(stdout);
}

// One file's table: cat's figures on each kind of line, then the door's on
// every setup beside them (only on the socket pair with socket_only).
void Measure(const char* title, const std::string& logo, bool socket_only) {
  std::printf("\n%s: a %zu-byte LOGO.ANS\n", title, logo.size());
  const std::vector<CatLine> cats = CatLines(logo, socket_only);
  std::printf("%-20s %8s %8s %8s %8s %9s %9s | %9s %9s %7s %7s\n", "line", "no file", "1 MiB",
              "file", "MiB/s", "steady", "door CPU", "cat file", "cat MiB/s", "x cat", "x cat");
  std::printf("%-20s %8s %8s %8s %8s %9s %9s | %9s %9s %7s %7s\n", "", "ms", "ms", "ms", "",
              "MiB/s", "ms", "ms", "steady", "file", "steady");
  for (const auto& s : bench::Setups()) {
    if (socket_only && (s.kind != bench::LineKind::kSocketPair || s.sysop_tty)) continue;
    CatLine cat{s.kind, -1, -1};
    for (const CatLine& c : cats)
      if (c.kind == CatLineFor(s.kind)) cat = c;
    Row(s, logo, cat);
  }
}

// The real screens shown once on a socket pair, the door run by a profiler
// (the wrapper: a program and its options), so that its instruction counts
// cover the display and little else.
int Profile(const std::vector<std::string>& wrapper, const std::string& logo) {
  const bench::Setup s{"socket pair /H", bench::LineKind::kSocketPair, false};
  bench::DoorDir dir(s.kind);
  dir.Write("LOGO.ANS", logo);
  bench::DoorOnLine d = bench::Start(dir, s, {}, wrapper);
  if (!bench::AwaitMenu(d, 600s)) {
    std::printf("menu not reached\n");
    return 1;
  }
  const std::optional<int> code = bench::Leave(d);
  std::printf("%zu bytes to the caller, door exit %d\n", d.caller.data().size(), code.value_or(-1));
  return code == 0 ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: display_bench [--real-socket | --profile PROGRAM [OPTION...]]\n"
    "  (none)         both files on every line, beside cat\n"
    "  --real-socket  the real ANSI screens on the socket pair only, beside cat\n"
    "  --profile      the real ANSI screens once on a socket pair, the door run as\n"
    "                 PROGRAM OPTION... DOOR (PROGRAM a full path), e.g.\n"
    "                 --profile /usr/bin/valgrind --tool=cachegrind\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool socket_only = !args.empty() && args[0] == "--real-socket";
  if (!args.empty() && !socket_only && (args[0] != "--profile" || args.size() < 2)) {
    std::fputs(kUsage, args[0] == "--help" ? stdout : stderr);
    return args[0] == "--help" ? 0 : 2;
  }
  if (!args.empty() && args[0] == "--profile")
    return Profile({args.begin() + 1, args.end()}, RealArt(kFileBytes));
  std::printf(
      "1 MiB LOGO.ANS shown before the main menu, paging off (best of %d runs, best of %d"
      " without the file), beside cat of the same file into the same kind of line\n",
      kFileRuns, kBaseRuns);
  bench::Machine();
  if (!socket_only) Measure("The bench's own coloured rows", AnsiArt(kFileBytes), false);
  const std::string real = RealArt(kFileBytes);
  if (real.empty()) {
    std::printf("\nno ANSI screens in %s\n", DEZEVOZ_ANSI_SAMPLES);
    return 1;
  }
  Measure("The test data's real ANSI screens, one after another", real, socket_only);
  std::printf(
      "\n(file ms: the start-to-menu time with the file less that without; steady: from the\n"
      "first block of the file reaching the caller to the last, which leaves the start's\n"
      "noise out; local mode: the file goes to the in-memory console through the local\n"
      "ANSI interpreter and the presenter paints the result, so cat has no counterpart;\n"
      "a loopback TCP connection buffers megabytes, so its steady figures say little)\n"
      "target: at least 100 MiB/s for the bench's rows and 150 MiB/s for the real screens\n"
      "on the socket pair\n");
  return 0;
}
