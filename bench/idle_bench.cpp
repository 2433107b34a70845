// SPDX-License-Identifier: MIT
// CPU the door uses while it waits at the main menu, on every line: all
// doors are started together, brought to the menu, left alone for five
// seconds, then led out. Figures: CPU ticks (utime + stime from
// /proc/<pid>/stat) over the idle span, the share of one core, how often the
// door woke (voluntary context switches), the bytes it sent meanwhile, and
// the idle cost from whole-run CPU times (wait4, microseconds) of a run that
// idles against one that leaves at once.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kIdle = 5s;

struct Idle {
  uint64_t ticks = 0;
  uint64_t wakeups = 0;
  size_t bytes = 0;
  int64_t run_cpu_us = -1;
  int64_t quick_cpu_us = -1;
  bool ok = false;
};

// Starts a door on every line and brings each to the menu.
std::vector<bench::DoorOnLine> StartAll(const std::vector<std::unique_ptr<bench::DoorDir>>& dirs,
                                        std::vector<bool>& ok) {
  const auto& setups = bench::Setups();
  std::vector<bench::DoorOnLine> doors;
  for (size_t i = 0; i < setups.size(); ++i) doors.push_back(bench::Start(*dirs[i], setups[i]));
  ok.assign(setups.size(), false);
  for (size_t i = 0; i < setups.size(); ++i) ok[i] = bench::AwaitMenu(doors[i]);
  // Whatever the start-up still had to say (a last paint) is read first.
  for (auto& d : doors) bench::DrainQuiet(d, 200);
  return doors;
}

}  // namespace

int main() {
  const auto& setups = bench::Setups();
  std::vector<std::unique_ptr<bench::DoorDir>> dirs;
  dirs.reserve(setups.size());
  for (const auto& s : setups) dirs.push_back(std::make_unique<bench::DoorDir>(s.kind));
  std::vector<Idle> results(setups.size());

  {
    std::vector<bool> ok;
    std::vector<bench::DoorOnLine> doors = StartAll(dirs, ok);
    std::vector<uint64_t> ticks0, wake0;
    std::vector<size_t> bytes0;
    for (auto& d : doors) {
      ticks0.push_back(d.door->CpuTicks());
      wake0.push_back(d.door->VoluntarySwitches());
      bytes0.push_back(d.caller.data().size() + d.sysop.data().size());
    }
    std::vector<test::LineEnd*> ends;
    for (auto& d : doors)
      for (test::LineEnd* e : d.Ends()) ends.push_back(e);
    const auto until = test::Clock::now() + kIdle;
    while (test::Clock::now() < until) test::Pump(ends, 100);
    for (size_t i = 0; i < doors.size(); ++i) {
      results[i].ok = ok[i];
      results[i].ticks = doors[i].door->CpuTicks() - ticks0[i];
      results[i].wakeups = doors[i].door->VoluntarySwitches() - wake0[i];
      results[i].bytes = doors[i].caller.data().size() + doors[i].sysop.data().size() - bytes0[i];
    }
    for (size_t i = 0; i < doors.size(); ++i) {
      if (bench::Leave(doors[i]) == 0) results[i].run_cpu_us = doors[i].door->TotalCpuMicros();
    }
  }
  {
    // The same visits without the idle span.
    std::vector<bool> ok;
    std::vector<bench::DoorOnLine> doors = StartAll(dirs, ok);
    for (size_t i = 0; i < doors.size(); ++i) {
      if (bench::Leave(doors[i]) == 0) results[i].quick_cpu_us = doors[i].door->TotalCpuMicros();
    }
  }

  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double span_s = std::chrono::duration<double>(kIdle).count();
  std::printf("Idle at the main menu for %.0f s, all lines at once\n", span_s);
  bench::Machine();
  std::printf("%-20s %8s %10s %10s %12s %16s\n", "line", "ticks", "CPU %", "wakeups/s",
              "bytes sent", "run-quick CPU");
  for (size_t i = 0; i < setups.size(); ++i) {
    const Idle& r = results[i];
    const double pct = 100.0 * static_cast<double>(r.ticks) / hz / span_s;
    std::printf("%-20s %8llu %9.2f%% %10.1f %12zu ", setups[i].name,
                static_cast<unsigned long long>(r.ticks), pct,
                static_cast<double>(r.wakeups) / span_s, r.bytes);
    if (r.run_cpu_us >= 0 && r.quick_cpu_us >= 0) {
      const double diff_ms = static_cast<double>(r.run_cpu_us - r.quick_cpu_us) / 1000.0;
      std::printf("%9.1f ms (%.3f%%)", diff_ms, 100.0 * diff_ms / 1000.0 / span_s);
    } else {
      std::printf("%16s", "n/a");
    }
    std::printf("%s\n", r.ok ? "" : "  (menu not reached)");
  }
  std::printf("target: below 1%% of one core (a tick is %.0f ms; %.0f ticks in %.0f s is 1%%)\n",
              1000.0 / hz, hz * span_s / 100.0, span_s);
  return 0;
}
