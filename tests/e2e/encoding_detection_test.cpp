// SPDX-License-Identifier: MIT
// One node started the same way (/E) for callers with different terminals:
// the real binary asks each ANSI caller's terminal whether it speaks UTF-8,
// and the test plays the terminal at the other end of the line. A UTF-8
// terminal gets the menu in UTF-8, a CP437 terminal and a silent one get it
// in CP437, a plain (ASCII) caller is never asked; a key typed while the
// door asks is still read by the menu, and an answer that comes too late is
// not.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace platform::literals;

// Our opening offers on a telnet line: IAC WILL ECHO, IAC WILL SGA.
const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03";
// Carriage return, U+28FF, the cursor position request; then the erase.
const std::string kProbe = "\r\xE2\xA3\xBF\x1b[6n";
const std::string kErase = "\r   \r";
// The start-up colours, the first bytes after the probe.
const std::string kStartColours = "\x1b[1;37m\x1b[44m";

// The logo frame's first half blocks and the bar on "View The Current Note".
constexpr std::string_view kFrameStartCp437 = "\x1b[2;6H\x1b[0;34m\xDC\x1b[1;44m\xDC";
constexpr std::string_view kFrameStartUtf8 = "\x1b[2;6H\x1b[0;34m▄\x1b[1;44m▄";
constexpr std::string_view kHalfBlockUtf8 = "▄";
constexpr std::string_view kViewHighlightedUtf8 =
    "\x1b[0;43m···\x1b[31mV\x1b[1mi\x1b[33me\x1b[37mw The Current N\x1b[36mo\x1b[34mt\x1b[0;34;43me"
    "\x1b[37m···";
constexpr std::string_view kViewHighlightedCp437 =
    "\x1b[0;43m···\x1b[31mV\x1b[1mi\x1b[33me\x1b[37mw The Current N\x1b[36mo\x1b[34mt\x1b[0;34;43me"
    "\x1b[37m···"_cp;

struct LineCase {
  const char* name;
  LineKind line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

// One caller's visit to the node. The door sends no byte 255 in these
// visits (UTF-8 never holds one, and the CP437 screens here have none), so
// on a telnet line the caller's data is what follows the opening offers.
class Caller {
 public:
  Caller(LineKind line, const StagedDoor& staged, std::vector<std::string> args = {"/E"})
      : line_(line),
        on_line_(StartOnLine(line, staged.door(), staged.dir.path(), std::move(args), false)) {}

  std::string Data() const {
    const std::string& raw = on_line_.caller.data();
    if (!IsTelnet(line_)) return raw;
    if (raw.compare(0, kGreeting.size(), kGreeting) != 0) return "";
    return raw.substr(kGreeting.size());
  }
  bool Gets(std::string_view bytes, std::chrono::milliseconds timeout = 20s) {
    const bool got = WaitFor(
        on_line_.caller, [&](std::string_view) { return Contains(Data(), bytes); },
        {&on_line_.sysop}, timeout);
    on_line_.ReleaseSerialSlave();
    return got;
  }
  // Whether the caller's screen shows text (UTF-8) once fed what arrived,
  // read as UTF-8 or as CP437.
  bool Sees(std::string_view text, bool utf8) {
    const bool seen = WaitFor(
        on_line_.caller, [&](std::string_view) { return ScreenOf(Data(), utf8).Contains(text); },
        {&on_line_.sysop}, 20s);
    on_line_.ReleaseSerialSlave();
    return seen;
  }
  void Type(std::string_view bytes) { on_line_.caller.Write(bytes); }
  // The moment the byte at pos of the caller's data arrived.
  Clock::time_point ArrivalOf(size_t pos) const {
    return on_line_.caller.ArrivalOf(pos + (IsTelnet(line_) ? kGreeting.size() : 0));
  }
  // Leaves through Quit; the door's exit code.
  std::optional<int> Quit(bool utf8, bool ansi = true) {
    Type("q");
    if (!Sees(ansi ? "Are You Sure?" : "Are you sure <Y/n>?", utf8)) return std::nullopt;
    Type("y");
    return on_line_.door->Wait(20s, on_line_.Ends());
  }

 private:
  LineKind line_;
  DoorOnLine on_line_;
};

class EncodingDetectionVisitTest : public ::testing::TestWithParam<LineCase> {
 protected:
  EncodingDetectionVisitTest() { staged_.dir.Write("door.sys", DoorSys(PortLineFor(line()))); }
  LineKind line() const { return GetParam().line; }
  void WriteDropFile(std::string_view graphics) {
    staged_.dir.Write("door.sys", DoorSys(PortLineFor(line()), graphics));
  }
  StagedDoor staged_;
};

TEST_P(EncodingDetectionVisitTest, Utf8AndCp437TerminalsOnOneNodeEachGetTheirEncoding) {
  struct Terminal {
    const char* name;
    std::string answer;
    bool utf8;
  };
  const std::vector<Terminal> terminals = {
      {"UTF-8 terminal", "\x1b[1;2R", true},
      {"CP437 terminal, three glyphs", "\x1b[1;4R", false},
      {"single-byte terminal, two glyphs", "\x1b[1;3R", false},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    Caller caller(line(), staged_);
    ASSERT_TRUE(caller.Gets(kProbe)) << caller.Data();
    // The probe is the very first thing the caller receives.
    EXPECT_EQ(caller.Data().substr(0, kProbe.size()), kProbe);
    // Down typed before the answer: the menu reads it once it is up.
    caller.Type("\x1b[B");
    caller.Type(terminal.answer);
    const std::string_view bar = terminal.utf8 ? kViewHighlightedUtf8 : kViewHighlightedCp437;
    ASSERT_TRUE(caller.Gets(bar)) << caller.Data();
    const std::string data = caller.Data();
    EXPECT_EQ(data.substr(kProbe.size(), kErase.size() + kStartColours.size()),
              kErase + kStartColours);
    EXPECT_EQ(data.find("\x1b[6n", kProbe.size()), std::string::npos);
    if (terminal.utf8) {
      EXPECT_TRUE(Contains(data, kFrameStartUtf8));
      EXPECT_FALSE(Contains(data, "\xDC"));
    } else {
      EXPECT_TRUE(Contains(data, kFrameStartCp437));
      EXPECT_FALSE(Contains(data, kHalfBlockUtf8));
    }
    EXPECT_EQ(caller.Quit(terminal.utf8), 0);
  }
  EXPECT_FALSE(staged_.dir.Exists("INUSE.FLG"));
}

TEST_P(EncodingDetectionVisitTest, SilentTerminalGetsCp437SoonAfterTheBound) {
  Caller caller(line(), staged_);
  ASSERT_TRUE(caller.Gets(kProbe)) << caller.Data();
  ASSERT_TRUE(caller.Gets(kFrameStartCp437)) << caller.Data();
  const std::string data = caller.Data();
  EXPECT_EQ(data.substr(kProbe.size(), kErase.size()), kErase);
  // The door waits half a second for an answer; a loaded machine may add to
  // it, but the menu must not wait on a terminal that will never answer.
  const auto waited = caller.ArrivalOf(kProbe.size()) - caller.ArrivalOf(0);
  EXPECT_LT(waited, 10s);
  EXPECT_FALSE(Contains(data, kHalfBlockUtf8));
  EXPECT_EQ(caller.Quit(false), 0);
}

TEST_P(EncodingDetectionVisitTest, LateAnswerAndOtherRepliesNeverReachTheMenuAsKeys) {
  Caller caller(line(), staged_);
  ASSERT_TRUE(caller.Gets(kProbe)) << caller.Data();
  // The terminal keeps quiet past the bound: the menu is up in CP437.
  ASSERT_TRUE(caller.Gets(kFrameStartCp437)) << caller.Data();
  // Then its answer comes after all, with a device-attributes reply; read
  // as keys, the report's "1" would open the editor. The caller's Down
  // arrow after them is the menu's next key.
  caller.Type("\x1b[24;1R");
  caller.Type("\x1b[?1;2c");
  caller.Type("\x1b[B");
  ASSERT_TRUE(caller.Gets(kViewHighlightedCp437)) << caller.Data();
  EXPECT_EQ(caller.Quit(false), 0);
}

TEST_P(EncodingDetectionVisitTest, PlainCallerIsNeverAsked) {
  WriteDropFile("NG");
  Caller caller(line(), staged_);
  ASSERT_TRUE(caller.Gets("Your choice? -=> ")) << caller.Data();
  const std::string data = caller.Data();
  EXPECT_FALSE(Contains(data, "\x1b[6n"));
  EXPECT_FALSE(Contains(data, "\xE2\xA3\xBF"));
  EXPECT_EQ(caller.Quit(false, false), 0);
}

TEST_P(EncodingDetectionVisitTest, Utf8SwitchStillForcesUtf8WithoutAsking) {
  Caller caller(line(), staged_, {"/E", "/U"});
  ASSERT_TRUE(caller.Gets(kFrameStartUtf8)) << caller.Data();
  const std::string data = caller.Data();
  EXPECT_EQ(data.substr(0, kStartColours.size()), kStartColours);
  EXPECT_FALSE(Contains(data, "\x1b[6n"));
  EXPECT_EQ(caller.Quit(true), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, EncodingDetectionVisitTest,
                         ::testing::Values(LineCase{"StdioPty", LineKind::kStdioPty},
                                           LineCase{"SocketPair", LineKind::kSocketPair}),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace test
