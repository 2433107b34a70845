// SPDX-License-Identifier: MIT
// Shared pieces of the benchmarks: a staged door directory, the lines the
// door is measured on, waiting for the main menu, leaving, and statistics.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/vt_screen.h"

namespace bench {

using namespace platform::literals;
using test::Clock;
using test::DoorOnLine;
using test::LineEnd;
using test::LineKind;

// The screen a terminal shows after out: UTF-8 from the presenter, CP437
// from the door to a caller.
inline test::VtScreen Screen(std::string_view out, bool utf8) {
  test::VtScreen screen(utf8);
  screen.Feed(out);
  return screen;
}

inline std::string DoorBinary() {
  return std::string(DEZEVOZ_BINARY_DIR) + "/dezevoz";
}
inline std::string ConfigTool() {
  return std::string(DEZEVOZ_BINARY_DIR) + "/dezevoz-config";
}

inline int Run(const std::vector<std::string>& argv) {
  // The child's freopen would write our buffered output a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> a;
    a.reserve(argv.size());
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execv(a[0], a.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A door directory as an installation has it: the binary, a configuration
// written by the tool, header, footer and the drop file for the line.
class DoorDir {
 public:
  // A copy of the binary, or with shared_binary a link to the one built, as
  // a BBS with many nodes installs one binary for all of them (their code
  // pages are then shared, as they would be in the field).
  explicit DoorDir(LineKind kind, const std::vector<std::string>& settings = {},
                   bool shared_binary = false) {
    char tmpl[] = "/tmp/dezevoz-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = std::string(tmpl) + "/";
    if (shared_binary) {
      std::filesystem::create_symlink(DoorBinary(), Door());
    } else {
      std::filesystem::copy_file(DoorBinary(), Door());
      std::filesystem::permissions(Door(), std::filesystem::perms::owner_all);
    }
    const std::string cfg = path_ + "DEZEVOZ.CFG";
    Run({ConfigTool(), "init", cfg});
    std::vector<std::string> set = {ConfigTool(),
                                    "set",
                                    cfg,
                                    "SysopName=Bench Sysop",
                                    "BbsName=Bench BBS",
                                    "LogFileName=" + path_ + "DEZEVOZ.LOG",
                                    "BulletinBaseName=" + path_ + "NOTE",
                                    "InactivityTimeout=0"};
    set.insert(set.end(), settings.begin(), settings.end());
    Run(set);
    Write("DEZEVOZ.HDR", "\x1b[1;34m-- header --\x1b[0m\r\n");
    Write("DEZEVOZ.FTR", "\x1b[1;34m-- footer --\x1b[0m\r\n");
    if (kind != LineKind::kLocal) Write("door.sys", test::DoorSys(test::PortLineFor(kind)));
  }
  ~DoorDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  DoorDir(const DoorDir&) = delete;
  DoorDir& operator=(const DoorDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Door() const { return path_ + "dezevoz"; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string path_;
};

struct Setup {
  const char* name;
  LineKind kind;
  bool sysop_tty;  // a SysOp terminal beside the caller's line
};

// Every way the door meets a caller: local mode at the SysOp's terminal, and
// each remote transport, headless as a BBS daemon runs it (the console in
// memory only), plus one with the SysOp watching on a terminal.
inline const std::vector<Setup>& Setups() {
  static const std::vector<Setup> setups = {
      {"local /L (pty)", LineKind::kLocal, false},
      {"stdio /X (pty)", LineKind::kStdioPty, false},
      {"socket pair /H", LineKind::kSocketPair, false},
      {"loopback TCP /H", LineKind::kTcp, false},
      {"serial pty /D", LineKind::kSerialPty, false},
      {"TCP /H + SysOp tty", LineKind::kTcp, true},
  };
  return setups;
}

inline DoorOnLine Start(const DoorDir& dir, const Setup& s, std::vector<std::string> args = {},
                        const std::vector<std::string>& wrapper = {}) {
  return test::StartOnLine(s.kind, dir.Door(), dir.path(), std::move(args), s.sysop_tty, wrapper);
}

// The bar drawn on the first item: the last thing the door sends before it
// waits at the main menu.
constexpr std::string_view FirstItemHighlighted() {
  return "\x1b[0;43m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next "
         "U\x1b[36ms\x1b[34me\x1b[0;34;"
         "43mr\x1b[37m··"_cp;
}

// Reads on until nothing has come for quiet_ms.
inline void DrainQuiet(DoorOnLine& d, int quiet_ms) {
  auto last = Clock::now();
  size_t seen = d.caller.data().size() + d.sysop.data().size();
  while (Clock::now() - last < std::chrono::milliseconds(quiet_ms)) {
    test::Pump(d.Ends(), 2);
    const size_t now = d.caller.data().size() + d.sysop.data().size();
    if (now != seen) {
      seen = now;
      last = Clock::now();
    }
    if (d.caller.ended()) return;
  }
}

// Waits for the main menu; in local mode the presenter paints the SysOp's
// terminal, so the menu is known by its text and the paint by the quiet
// after it.
inline bool AwaitMenu(DoorOnLine& d, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  bool ok = false;
  if (d.kind == LineKind::kLocal) {
    ok = test::WaitFor(
        d.caller, [](std::string_view out) { return Screen(out, true).Contains("Quit To BBS"); },
        {&d.sysop}, timeout);
  } else {
    // Only what came since the last look is searched, so a long display
    // does not make the reader the slow end of the line.
    size_t searched = 0;
    ok = test::WaitFor(
        d.caller,
        [&searched](std::string_view out) {
          const size_t n = FirstItemHighlighted().size();
          const size_t from = searched > n ? searched - n : 0;
          searched = out.size();
          return out.find(FirstItemHighlighted(), from) != std::string_view::npos;
        },
        {&d.sysop}, timeout);
  }
  d.ReleaseSerialSlave();
  return ok;
}

// Quit, Yes; the door's exit code.
inline std::optional<int> Leave(DoorOnLine& d) {
  d.caller.Write("q");
  test::WaitFor(
      d.caller,
      [&](std::string_view out) {
        return Screen(out, d.kind == LineKind::kLocal).Contains("Are You Sure?");
      },
      {&d.sysop}, std::chrono::seconds(20));
  d.caller.Write("y");
  return d.door->Wait(std::chrono::seconds(20), d.Ends());
}

struct Stats {
  double median = 0, p95 = 0, min = 0, max = 0;
};

inline Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, (v.size() * 95 + 99) / 100 - 1)];
  s.min = v.front();
  s.max = v.back();
  return s;
}

inline void Machine() {
  std::printf("machine: %ld online CPUs", sysconf(_SC_NPROCESSORS_ONLN));
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line)) {
    if (line.rfind("model name", 0) == 0) {
      std::printf(", %s", line.substr(line.find(':') + 2).c_str());
      break;
    }
  }
  std::printf("\n");
}

}  // namespace bench
