// SPDX-License-Identifier: MIT
// Asking an ANSI caller's terminal whether it speaks UTF-8: what the probe
// sends, how each kind of answer (or silence) is judged and when, and that
// keys typed meanwhile are handed back whole and in order. Time is the fake
// clock's.
#include "term/encoding_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/input.h"
#include "tests/support/term_harness.h"

namespace {

using namespace std::string_literals;

// ---- picking the report out of what the caller sends ----

struct ReaderCase {
  const char* name;
  std::string bytes;
  int column;  // 0: no report
  std::string keys;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
  *os << c.name;
}

class CursorReportReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CursorReportReaderTest, SeparatesTheReportFromKeys) {
  const ReaderCase& c = GetParam();
  term::CursorReportReader reader;
  for (char b : c.bytes) reader.Feed(static_cast<uint8_t>(b));
  EXPECT_EQ(reader.Done(), c.column != 0);
  EXPECT_EQ(reader.Column(), c.column);
  EXPECT_EQ(reader.TakeKeys(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorReportReaderTest,
    ::testing::Values(
        ReaderCase{"Report", "\x1b[1;2R", 2, ""},
        ReaderCase{"KeysAroundTheReport", "a\x1b[24;80Rb", 80, "ab"},
        ReaderCase{"ArrowKeyBeforeTheReport", "\x1b[A\x1b[3;4R", 4, "\x1b[A"},
        ReaderCase{"LoneEscBeforeTheReport", "\x1b\x1b[1;2R", 2, "\x1b"},
        ReaderCase{"EscapeSequencesAfterTheReportAreKeys", "\x1b[1;2R\x1b[1;3R", 2, "\x1b[1;3R"},
        ReaderCase{"VtKeyWithDigitsIsKeys", "\x1b[2~\x1b[1;5A", 0, "\x1b[2~\x1b[1;5A"},
        ReaderCase{"WrongFinalByte", "\x1b[1;2x", 0, "\x1b[1;2x"},
        ReaderCase{"CutShortIsKeysWhenNoMoreComes", "\x1b[12;", 0, "\x1b[12;"},
        ReaderCase{"ColumnZeroIsNoReport", "\x1b[1;0R", 0, "\x1b[1;0R"},
        ReaderCase{"NoColumnIsNoReport", "\x1b[1;R", 0, "\x1b[1;R"},
        ReaderCase{"TooManyDigitsIsNoReport", "\x1b[12345;2R", 0, "\x1b[12345;2R"},
        ReaderCase{"DeviceAttributesAnswerIsNoReport", "\x1b[?1;2c", 0, "\x1b[?1;2c"}),
    [](const ::testing::TestParamInfo<ReaderCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(EncodingVerdictTest, OnlyOneColumnMovedIsUtf8) {
  EXPECT_TRUE(term::ColumnMeansUtf8(2));
  for (int column : {0, 1, 3, 4, 5, 80})
    EXPECT_FALSE(term::ColumnMeansUtf8(column)) << "column " << column;
}

// ---- the whole probe over a scripted line ----

struct Arrival {
  std::string bytes;
  int64_t at_ms;
};

struct ProbeCase {
  const char* name;
  std::vector<Arrival> script;
  bool utf8;
  int64_t ends_at_ms;
  // What the door reads from the port once the probe is over.
  std::string keys_after;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr int64_t kBound = term::kEncodingAnswerMs;

class EncodingProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  std::string ReadAll() {
    std::string got;
    while (h.port.ComCharsWaiting()) got.push_back(static_cast<char>(h.port.ComReceive()));
    return got;
  }
  test::TermHarness h;
};

TEST_P(EncodingProbeTest, JudgesTheAnswerErasesAndHandsBackTheKeys) {
  const ProbeCase& c = GetParam();
  for (const Arrival& a : c.script) h.driver.Receive(a.bytes, a.at_ms);
  const std::vector<std::string> calls_before = h.driver.calls;
  const uint64_t local_screen = h.console.Generation();

  EXPECT_EQ(term::DetectCallerEncoding(h.term), c.utf8);

  EXPECT_EQ(h.clock.MonotonicMs(), c.ends_at_ms);
  // Carriage return, U+28FF in UTF-8, the position request; then blanks over
  // what it drew and back to column 1.
  EXPECT_EQ(h.Sent(), "\r\xE2\xA3\xBF\x1b[6n\r   \r");
  std::vector<std::string> expected_calls = calls_before;
  expected_calls.push_back(c.utf8 ? "SetEncoding UTF-8" : "SetEncoding CP437");
  EXPECT_EQ(h.driver.calls, expected_calls);
  EXPECT_GE(h.driver.pushes, 1);
  EXPECT_EQ(ReadAll(), c.keys_after);
  // The SysOp's screen shows nothing of it.
  EXPECT_EQ(h.console.Generation(), local_screen);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EncodingProbeTest,
    ::testing::Values(
        ProbeCase{"OneColumnIsUtf8", {{"\x1b[1;2R", 30}}, true, 30, ""},
        ProbeCase{"TwoColumnsIsSingleByte", {{"\x1b[7;3R", 30}}, false, 30, ""},
        ProbeCase{"ThreeColumnsIsSingleByte", {{"\x1b[7;4R", 30}}, false, 30, ""},
        ProbeCase{"ReportInPieces", {{"\x1b[1", 20}, {"0;2", 45}, {"R", 70}}, true, 70, ""},
        ProbeCase{"GarbageWaitsForTheBoundAndIsPassedOn",
                  {{"\x1b[1;2x", 30}},
                  false,
                  kBound,
                  "\x1b[1;2x"},
        ProbeCase{"ReportCutShortIsCp437AtTheBound", {{"\x1b[1;", 30}}, false, kBound, "\x1b[1;"},
        ProbeCase{"SilentTerminalIsCp437AtTheBound", {}, false, kBound, ""},
        ProbeCase{"AnswerAtTheBoundStillCounts", {{"\x1b[1;2R", kBound}}, true, kBound, ""},
        // Too late: the verdict is in; what comes after is the menu's.
        ProbeCase{"AnswerAfterTheBoundIsTooLate", {{"\x1b[1;2R", kBound + 1}}, false, kBound, ""},
        ProbeCase{"KeysTypedBeforeTheAnswer",
                  {{"x", 5}, {"\x1b[B", 10}, {"\x1b[1;2R", 40}},
                  true,
                  40,
                  "x\x1b[B"},
        ProbeCase{"KeysArrivingWithTheAnswer", {{"\x1b[1;4Rq\x1b", 40}}, false, 40, "q\x1b"},
        ProbeCase{"KeysOfASilentTerminal", {{"ab", 100}}, false, kBound, "ab"}),
    [](const ::testing::TestParamInfo<ProbeCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(EncodingProbeWaitTest, KeysTypedMeanwhileReachTheKeyReaderAsTypedAfter) {
  test::TermHarness h;
  h.driver.Receive("\x1b[B", 10);
  h.driver.Receive("\x1b[1;2R", 20);
  h.driver.Receive("n", 30);
  ASSERT_TRUE(term::DetectCallerEncoding(h.term));
  EXPECT_EQ(term::GetKey(h.term), term::key::kDown);
  EXPECT_EQ(term::GetKey(h.term), 'n');
}

// Answers the probe did not wait for: a report after the bound, a second
// answer, a device-attributes reply that some terminals send as well. The
// menu reads the caller's next key and nothing of theirs.
struct StrayAnswerCase {
  const char* name;
  std::vector<Arrival> script;
  bool utf8;
};

void PrintTo(const StrayAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class StrayAnswerTest : public ::testing::TestWithParam<StrayAnswerCase> {};

TEST_P(StrayAnswerTest, NeverReachesTheMenuAsKeys) {
  test::TermHarness h;
  for (const Arrival& a : GetParam().script) h.driver.Receive(a.bytes, a.at_ms);
  h.driver.Receive("1", 3'000);
  EXPECT_EQ(term::DetectCallerEncoding(h.term), GetParam().utf8);
  EXPECT_EQ(term::GetKey(h.term), '1');
  EXPECT_EQ(h.clock.MonotonicMs(), 3'000);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StrayAnswerTest,
    ::testing::Values(
        StrayAnswerCase{"ReportAfterTheBound", {{"\x1b[24;1R", 1'500}}, false},
        StrayAnswerCase{"ReportCutAfterTheBound", {{"\x1b[24", 1'500}, {";1R", 1'510}}, false},
        StrayAnswerCase{"DeviceAttributesInTheWindow", {{"\x1b[?1;2c", 30}}, false},
        StrayAnswerCase{"DeviceAttributesWithTheReport", {{"\x1b[?62;22c\x1b[1;2R", 30}}, true},
        StrayAnswerCase{"ASecondReport", {{"\x1b[1;2R", 30}, {"\x1b[1;2R", 700}}, true}),
    [](const ::testing::TestParamInfo<StrayAnswerCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(EncodingProbeWaitTest, AFloodOfKeysEndsTheWaitAndLosesNone) {
  test::TermHarness h;
  std::string flood;
  for (int i = 0; i < 5000; ++i) flood.push_back(static_cast<char>('a' + i % 26));
  h.driver.Receive(flood, 10);
  h.driver.Receive("\x1b[1;2R", 20);
  EXPECT_FALSE(term::DetectCallerEncoding(h.term));
  EXPECT_EQ(h.clock.MonotonicMs(), 10);
  std::string got;
  while (h.port.ComCharsWaiting()) got.push_back(static_cast<char>(h.port.ComReceive()));
  EXPECT_EQ(got, flood);
}

TEST(EncodingProbeWaitTest, CarrierLostWhileWaitingEndsTheProbeAtOnce) {
  test::TermHarness h;
  h.driver.DropCarrierAt(120);
  EXPECT_FALSE(term::DetectCallerEncoding(h.term));
  EXPECT_EQ(h.clock.MonotonicMs(), 120);
}

TEST(EncodingProbeWaitTest, ASysopKeyWaitingDoesNotMakeItSpinAndStaysTheSysops) {
  test::TermHarness h;
  // The SysOp's key keeps every wait for input from blocking.
  h.keyboard.Type("k", 0);
  EXPECT_FALSE(term::DetectCallerEncoding(h.term));
  EXPECT_EQ(h.clock.MonotonicMs(), kBound);
  EXPECT_LE(h.waiter.waits, kBound / 20 + 2);
  EXPECT_TRUE(h.keyboard.KeyPressed());
}

}  // namespace
