// SPDX-License-Identifier: MIT
// A hundred nodes at once: 100 doors, each on its own socket pair and in its
// own door directory (one installed binary for all, as a BBS installs it),
// brought to the main menu and left there; beside them 100 `cat` and 100
// `socat` processes idle on socket pairs of their own, the programs a BBS
// would otherwise leave waiting on a line. Figures: proportional memory per
// process (Pss from /proc/<pid>/smaps_rollup, which shares the common pages
// out fairly), the CPU all of them used over 10 s (utime + stime ticks), the
// CPU of each whole run from wait4 (start, 10 s idle, end) against a door
// that leaves as soon as its menu is up, and the ratios to cat.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kProcesses = 100;
constexpr auto kIdle = 10s;

// A field of /proc/<pid>/smaps_rollup in kB, or -1.
long RollupKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == field + ":") {
      in >> value;
      return value;
    }
  }
  return -1;
}

std::string Socat() {
  for (const char* p : {"/usr/bin/socat", "/bin/socat", "/usr/local/bin/socat"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// A reference program idle on a socket pair: its standard input (and, for
// socat, its output) on one end; the other end is kept open and quiet.
struct Reference {
  std::unique_ptr<test::DoorProcess> process;
  test::Fd peer;
};

Reference StartReference(const std::string& program, const std::vector<std::string>& args,
                         bool output_on_line) {
  auto [near, far] = test::SocketPair();
  test::Launch launch;
  launch.program = program;
  launch.args = args;
  launch.stdin_fd = near.get();
  if (output_on_line) launch.stdout_fd = near.get();
  Reference r;
  r.process = std::make_unique<test::DoorProcess>(launch);
  r.peer = std::move(far);
  return r;
}

struct Figures {
  const char* name;
  int count = 0;
  long pss_kb = 0;
  long rss_kb = 0;
  uint64_t ticks = 0;
  int64_t run_cpu_us = 0;  // all whole runs together
  int ended = 0;
};

template <typename Processes>
void Sample(const Processes& all, Figures& f, bool memory) {
  for (const test::DoorProcess* p : all) {
    if (memory) {
      const long pss = RollupKb(p->pid(), "Pss");
      const long rss = RollupKb(p->pid(), "Rss");
      if (pss < 0) continue;
      f.pss_kb += pss;
      f.rss_kb += rss;
      ++f.count;
    } else {
      f.ticks += p->CpuTicks();
    }
  }
}

}  // namespace

int main() {
  std::printf("%d processes of each kind idle at once for %.0f s\n", kProcesses,
              std::chrono::duration<double>(kIdle).count());
  bench::Machine();

  const bench::Setup& line = bench::Setups()[2];  // socket pair /H
  std::vector<std::unique_ptr<bench::DoorDir>> dirs;
  std::vector<bench::DoorOnLine> doors;
  for (int i = 0; i < kProcesses; ++i) {
    dirs.push_back(std::make_unique<bench::DoorDir>(line.kind, std::vector<std::string>{}, true));
    doors.push_back(bench::Start(*dirs.back(), line));
  }
  int at_menu = 0;
  for (auto& d : doors) at_menu += bench::AwaitMenu(d) ? 1 : 0;
  for (auto& d : doors) bench::DrainQuiet(d, 5);

  std::vector<Reference> cats, socats;
  const std::string socat = Socat();
  for (int i = 0; i < kProcesses; ++i) {
    cats.push_back(StartReference("/bin/cat", {}, false));
    if (!socat.empty()) socats.push_back(StartReference(socat, {"STDIO", "STDIO"}, true));
  }

  std::vector<const test::DoorProcess*> door_ps, cat_ps, socat_ps;
  for (auto& d : doors) door_ps.push_back(d.door.get());
  for (auto& r : cats) cat_ps.push_back(r.process.get());
  for (auto& r : socats) socat_ps.push_back(r.process.get());

  // Everything started and settled before the span begins.
  std::vector<test::LineEnd*> ends;
  for (auto& d : doors)
    for (test::LineEnd* e : d.Ends()) ends.push_back(e);
  const auto settle = test::Clock::now() + 500ms;
  while (test::Clock::now() < settle) test::Pump(ends, 50);

  Figures door_f{"dezevoz /H", 0, 0, 0, 0}, cat_f{"cat", 0, 0, 0, 0},
      socat_f{"socat STDIO STDIO", 0, 0, 0, 0};
  Figures door_0 = door_f, cat_0 = cat_f, socat_0 = socat_f;
  Sample(door_ps, door_0, false);
  Sample(cat_ps, cat_0, false);
  Sample(socat_ps, socat_0, false);
  const auto until = test::Clock::now() + kIdle;
  while (test::Clock::now() < until) test::Pump(ends, 100);
  Sample(door_ps, door_f, false);
  Sample(cat_ps, cat_f, false);
  Sample(socat_ps, socat_f, false);
  door_f.ticks -= door_0.ticks;
  cat_f.ticks -= cat_0.ticks;
  socat_f.ticks -= socat_0.ticks;
  Sample(door_ps, door_f, true);
  Sample(cat_ps, cat_f, true);
  Sample(socat_ps, socat_f, true);

  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double span_s = std::chrono::duration<double>(kIdle).count();
  const double cat_pss = cat_f.count > 0 ? static_cast<double>(cat_f.pss_kb) / cat_f.count : 0;
  std::printf("%-20s %6s %13s %13s %8s %10s %12s\n", "program", "count", "Pss kB each",
              "Rss kB each", "x cat", "CPU ticks", "CPU % core");
  for (const Figures* f : {&door_f, &cat_f, &socat_f}) {
    if (f->count == 0) {
      std::printf("%-20s %6s\n", f->name, "(none)");
      continue;
    }
    const double pss = static_cast<double>(f->pss_kb) / f->count;
    const double rss = static_cast<double>(f->rss_kb) / f->count;
    std::printf("%-20s %6d %13.0f %13.0f %8.1f %10llu %11.2f%%\n", f->name, f->count, pss, rss,
                cat_pss > 0 ? pss / cat_pss : 0.0, static_cast<unsigned long long>(f->ticks),
                100.0 * static_cast<double>(f->ticks) / hz / span_s);
  }
  std::printf(
      "(%d of %d doors reached the main menu; CPU is the total of all of a kind, a tick\n"
      "is %.0f ms; socat %s)\n",
      at_menu, kProcesses, 1000.0 / hz, socat.empty() ? "not found" : socat.c_str());

  // Whole runs: the doors are led out, the references see their line close.
  for (auto& d : doors) {
    if (bench::Leave(d) == 0) {
      door_f.run_cpu_us += d.door->TotalCpuMicros();
      ++door_f.ended;
    }
  }
  for (auto* refs : {&cats, &socats}) {
    Figures& f = refs == &cats ? cat_f : socat_f;
    for (Reference& r : *refs) r.peer.Reset();
    for (Reference& r : *refs) {
      if (r.process->Wait(5s, {})) {
        f.run_cpu_us += r.process->TotalCpuMicros();
        ++f.ended;
      }
    }
  }
  // The same visit without the idle span.
  int64_t quick_us = 0;
  int quick = 0;
  for (int i = 0; i < 10; ++i) {
    bench::DoorOnLine d = bench::Start(*dirs[static_cast<size_t>(i)], line);
    if (bench::AwaitMenu(d) && bench::Leave(d) == 0) {
      quick_us += d.door->TotalCpuMicros();
      ++quick;
    }
  }
  std::printf("\nCPU of whole runs (wait4), microseconds per process\n");
  std::printf("%-20s %10s %16s\n", "program", "runs", "CPU us each");
  for (const Figures* f : {&door_f, &cat_f, &socat_f}) {
    if (f->ended == 0) continue;
    std::printf("%-20s %10d %16.0f\n", f->name, f->ended,
                static_cast<double>(f->run_cpu_us) / f->ended);
  }
  if (quick > 0 && door_f.ended > 0) {
    const double quick_each = static_cast<double>(quick_us) / quick;
    const double idle_each = static_cast<double>(door_f.run_cpu_us) / door_f.ended - quick_each;
    std::printf("%-20s %10d %16.0f\n", "dezevoz, no idling", quick, quick_each);
    std::printf("idle cost per door: %.0f us over %.0f s (%.4f%% of one core)\n", idle_each, span_s,
                100.0 * idle_each / 1e6 / span_s);
  }
  return 0;
}
