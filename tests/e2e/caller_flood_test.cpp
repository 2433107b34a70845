// SPDX-License-Identifier: MIT
// A caller who floods the line (a stuck key, a pasted file, a hostile
// client) through the real binary: the door keeps reading at a small cost
// per byte, its memory stays where it was at the menu, and the visit goes on
// normally once the flood is over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// Sanitizers keep freed memory in quarantine and multiply the CPU time, so
// there the flood is smaller and only its outcome is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
#else
constexpr bool kMeasured = true;
#endif

// The processor time per byte is a figure of optimised code: an unoptimised
// build spends several times as much in every call, whatever the design.
#if defined(__OPTIMIZE__)
constexpr bool kCpuMeasured = kMeasured;
#else
constexpr bool kCpuMeasured = false;
#endif

constexpr size_t kFloodBytes = (kMeasured ? 4 : 1) * 1024 * 1024;
// The stated bounds: the resident peak grows by less than 1 MB whatever the
// flood's length (an input buffer that kept every byte grew by the whole
// flood), and each byte costs the door less than a microsecond of processor
// time (a system call per byte cost twice that).
constexpr uint64_t kPeakGrowthLimitKb = 1024;
constexpr double kCpuMicrosPerByteLimit = 1.0;

const std::string kFirstItemHighlighted = "\x1b[0;43m";

struct FloodLine {
  const char* name;
  LineKind line;
};

void PrintTo(const FloodLine& c, std::ostream* os) {
  *os << c.name;
}

class CallerFloodTest : public ::testing::TestWithParam<FloodLine> {};

TEST_P(CallerFloodTest, FloodAtTheMenuCostsLittleAndLeavesMemoryWhereItWas) {
  const LineKind line = GetParam().line;
  StagedDoor staged;
  staged.dir.Write("door.sys", DoorSys(PortLineFor(line)));
  DoorOnLine d = StartOnLine(line, staged.door(), staged.dir.path(), {}, false);
  auto screen_has = [&](std::string_view text) {
    return WaitFor(
        d.caller,
        [&](std::string_view out) { return ScreenOf(std::string(out), false).Contains(text); }, {},
        30s);
  };
  ASSERT_TRUE(screen_has("Leave Note To Next User")) << ScreenOf(d.caller.data(), false).Text();
  // The menu is drawn and the door waits for a key.
  ASSERT_TRUE(WaitFor(
      d.caller, [&](std::string_view out) { return Contains(out, kFirstItemHighlighted); }, {}));

  const uint64_t peak_at_menu = d.door->PeakResidentKb();
  const uint64_t ticks_at_menu = d.door->CpuTicks();
  // 'x' is no menu key: each one is read, looked at and passed over.
  const std::string chunk(64 * 1024, 'x');
  const auto start = Clock::now();
  for (size_t sent = 0; sent < kFloodBytes; sent += chunk.size()) {
    d.caller.Write(chunk);
    d.caller.Drain();
  }
  // Quit comes after the whole flood, so its question shows that every x
  // was read.
  d.caller.Write("q");
  ASSERT_TRUE(screen_has("Are You Sure?")) << ScreenOf(d.caller.data(), false).Text();
  const auto took = Clock::now() - start;
  const uint64_t peak_after = d.door->PeakResidentKb();
  const double cpu_us = static_cast<double>(d.door->CpuTicks() - ticks_at_menu) * 1e6 /
                        static_cast<double>(sysconf(_SC_CLK_TCK));
  RecordProperty("flood_bytes", static_cast<int>(kFloodBytes));
  RecordProperty("flood_cpu_ms", static_cast<int>(cpu_us / 1000));
  RecordProperty(
      "flood_wall_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  RecordProperty("peak_resident_kb_at_menu", static_cast<int>(peak_at_menu));
  RecordProperty("peak_resident_kb_after", static_cast<int>(peak_after));
  if (kMeasured) {
    ASSERT_GT(peak_at_menu, 0u) << "no VmHWM in /proc";
    EXPECT_LT(peak_after - peak_at_menu, kPeakGrowthLimitKb)
        << "peak " << peak_at_menu << " kB at the menu, " << peak_after << " kB after the flood";
  }
  if (kCpuMeasured) {
    EXPECT_LT(cpu_us / static_cast<double>(kFloodBytes), kCpuMicrosPerByteLimit)
        << cpu_us / 1000 << " ms of processor time for " << kFloodBytes << " bytes";
  }

  d.caller.Write("y");
  ASSERT_TRUE(screen_has("Returning To Test BBS...")) << ScreenOf(d.caller.data(), false).Text();
  EXPECT_EQ(d.door->Wait(20s, {&d.caller}), 0);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerFloodTest,
                         ::testing::Values(FloodLine{"StdioPty", LineKind::kStdioPty},
                                           FloodLine{"TelnetSocket", LineKind::kSocketPair}),
                         [](const ::testing::TestParamInfo<FloodLine>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace test
