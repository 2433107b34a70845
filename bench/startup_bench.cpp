// SPDX-License-Identifier: MIT
// Start-up: the time from starting the door to the last byte of its main
// menu (the bar on the first item) arriving at the caller's end, 20 starts on
// each line, beside the time from starting `true` (an empty program, through
// the same fork, descriptor clean-up and exec) to its exit. Absolute times on
// a shared machine move from run to run; the ratio to `true` moves less.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStarts = 20;

double Ms(test::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// One start of the door; -1 when the menu did not come.
double ToMenu(const bench::Setup& s) {
  bench::DoorDir dir(s.kind, {}, true);
  bench::DoorOnLine d = bench::Start(dir, s);
  if (!bench::AwaitMenu(d, 30s)) return -1;
  double ms = -1;
  if (s.kind == bench::LineKind::kLocal) {
    // Local mode: the presenter's paint of the menu, whose end is the last
    // byte read so far.
    bench::DrainQuiet(d, 20);
    ms = Ms(d.caller.ArrivalOf(d.caller.data().size() - 1) - d.door->started());
  } else {
    const size_t bar = d.caller.data().find(bench::FirstItemHighlighted());
    ms = Ms(d.caller.ArrivalOf(bar + bench::FirstItemHighlighted().size() - 1) - d.door->started());
  }
  bench::Leave(d);
  return ms;
}

// Starting `true` the way the door is started, until its exit closes the
// write end of a pipe it was given as standard output.
double TrueRun() {
  int p[2];
  if (pipe(p) != 0) return -1;
  test::Launch launch;
  launch.program = "/bin/true";
  launch.stdout_fd = p[1];
  double ms = -1;
  {
    test::DoorProcess proc(launch);
    close(p[1]);
    char c;
    while (read(p[0], &c, 1) > 0) {
    }
    ms = Ms(test::Clock::now() - proc.started());
    proc.Wait(5s, {});
  }
  close(p[0]);
  return ms;
}

}  // namespace

int main() {
  std::printf("Start to the last byte of the main menu, median of %d starts per line\n", kStarts);
  bench::Machine();
  std::vector<double> truth;
  truth.reserve(kStarts);
  for (int i = 0; i < kStarts; ++i) truth.push_back(TrueRun());
  const bench::Stats t = bench::Summarise(truth);
  std::printf("%-20s %9s %9s %9s %9s %10s\n", "line", "median", "p95", "min", "max", "x true");
  std::printf("%-20s %9.3f %9.3f %9.3f %9.3f %10s\n", "true (exec to exit)", t.median, t.p95, t.min,
              t.max, "1.0");
  for (const auto& s : bench::Setups()) {
    std::vector<double> v;
    bool failed = false;
    for (int i = 0; i < kStarts; ++i) {
      const double ms = ToMenu(s);
      if (ms < 0) {
        failed = true;
        break;
      }
      v.push_back(ms);
    }
    if (failed) {
      std::printf("%-20s  (menu not reached)\n", s.name);
      continue;
    }
    const bench::Stats r = bench::Summarise(v);
    std::printf("%-20s %9.3f %9.3f %9.3f %9.3f %10.1f\n", s.name, r.median, r.p95, r.min, r.max,
                t.median > 0 ? r.median / t.median : 0.0);
    std::fflush(stdout);
  }
  std::printf("target: below 3 ms median on the stdio, socket and serial lines\n");
  return 0;
}
