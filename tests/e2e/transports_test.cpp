// SPDX-License-Identifier: MIT
// The real binary serving a remote caller on each transport a BBS uses: the
// caller's terminal on standard input and output (a pty), the caller's
// telnet socket handed over by descriptor (a socket pair and a loopback TCP
// connection), a raw socket handed over by descriptor, the host's loopback
// port the door connects to (the test listens there as the host), and a
// serial device (a pty standing in for the COM port). The test holds the
// caller's end of the line and asserts what crosses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace platform::literals;
using namespace menu_bytes;

constexpr char kIac = '\xFF';
using Line = LineKind;

struct LineCase {
  const char* name;
  Line line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

bool Telnet(Line line) {
  return IsTelnet(line);
}

// Bytes for the line as the caller's terminal sends them (255 doubled on
// telnet).
std::string Wire(Line line, std::string_view data) {
  if (!Telnet(line)) return std::string(data);
  std::string out;
  for (char c : data) {
    out.push_back(c);
    if (c == kIac) out.push_back(c);
  }
  return out;
}

// One visit of the real door on one transport. When the transport leaves
// standard input free, the SysOp watches on a pty of its own, except on the
// TCP line and the host's socket, which run headless with /dev/null as a BBS
// daemon starts them.
class Visit : public DoorOnLine {
 public:
  Visit(Line line, const StagedDoor& staged, std::vector<std::string> args = {})
      : DoorOnLine(StartOnLine(line, staged.door(), staged.dir.path(), args,
                               line != Line::kTcp && line != Line::kHostSocket)),
        utf8_(std::find(args.begin(), args.end(), "/U") != args.end()) {}

  // The caller's data (telnet commands taken out).
  std::string CallerData() const {
    return Telnet(kind) ? TelnetData(caller.data()) : caller.data();
  }
  VtScreen CallerScreen() const {
    VtScreen screen(utf8_);
    screen.Feed(CallerData());
    return screen;
  }

  bool CallerGets(std::string_view bytes, std::chrono::milliseconds timeout = 20s) {
    return Await([&] { return Contains(CallerData(), bytes); }, timeout);
  }
  bool CallerSeesOnScreen(std::string_view utf8, std::chrono::milliseconds timeout = 20s) {
    return Await([&] { return CallerScreen().Contains(utf8); }, timeout);
  }
  // The menu is up once the bar is drawn on its first item.
  bool AtMenu() { return CallerGets(utf8_ ? kFirstItemHighlightedUtf8 : kFirstItemHighlighted); }
  bool SysopSees(std::string_view utf8, std::chrono::milliseconds timeout = 20s) {
    return WaitFor(
        sysop, [&](std::string_view out) { return ScreenOf(std::string(out)).Contains(utf8); },
        {&caller}, timeout);
  }

  void Type(std::string_view data) { caller.Write(Wire(kind, data)); }

  std::optional<int> Wait(std::chrono::milliseconds timeout = 20s) {
    return door->Wait(timeout, Ends());
  }

 private:
  bool Await(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const bool held = WaitFor(
        caller, [&](std::string_view) { return pred(); }, {&sysop}, timeout);
    ReleaseSerialSlave();
    return held;
  }

  bool utf8_;
};

// Line k (1 to 8) of the stored note and its Anonymous byte, from the
// 524-byte record: name 31, anonymous 1, day 4, then 8 lines of 61 bytes.
std::string NoteLine(const std::string& record, int k) {
  const size_t at = 36 + 61 * static_cast<size_t>(k - 1);
  if (record.size() < at + 61) return "<no record>";
  return record.substr(at + 1, static_cast<uint8_t>(record[at]));
}

// A staged door with the drop file the transport's BBS would write.
std::unique_ptr<StagedDoor> StageFor(Line line, const std::vector<std::string>& settings = {},
                                     std::string_view graphics = "GR") {
  auto staged = std::make_unique<StagedDoor>(settings);
  staged->dir.Write("door.sys", DoorSys(PortLineFor(line), graphics));
  return staged;
}

class TransportTest : public ::testing::TestWithParam<LineCase> {
 protected:
  Line line() const { return GetParam().line; }
};

TEST_P(TransportTest, VisitToTheMenuSendsTheLogoFrameAndMenuBytesAndQuits) {
  auto staged = StageFor(line());
  // The SysOp's opening screen comes first; its byte 255 is one byte of
  // data, doubled only on a telnet line.
  staged->dir.Write("LOGO.ANS", "Welcome \xFF!\r\n");
  Visit v(line(), *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();

  // Start-up colours 15 on 1, the multitasker note's 7 on 0, the loading
  // text, the SysOp's file, the colour reset after it, the logo frame with
  // the menu block, and the bar on the first item.
  std::string expected = Telnet(line()) ? kGreeting : "";
  expected += kStartColours;
  expected += kLoading;
  expected += Wire(line(), "Welcome \xFF!\r\n");
  expected += "\x1b[0m";
  const size_t logo_at = expected.size();
  const std::string golden = TestData("golden/menu_ansi_plain.bin");
  ASSERT_FALSE(golden.empty());
  expected += golden;
  expected += "\x1b[12;27f" + std::string(kFirstItemHighlighted);
  const std::string& raw = v.caller.data();
  EXPECT_EQ(raw.substr(0, expected.size()), expected);
  // The caller's terminal gets raw CP437: the frame starts with a half block.
  const std::string logo_start = "\x1b[0m\x1b[2J\x1b[H\x1b[2;6H\x1b[0;34m\xDC\x1b[1;44m\xDC";
  EXPECT_EQ(raw.substr(logo_at, logo_start.size()), logo_start);

  EXPECT_TRUE(staged->dir.Exists("INUSE.FLG"));

  v.Type("q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.Type("y");
  ASSERT_TRUE(v.CallerSeesOnScreen("·∙≈ Returning To Test BBS... ≈∙·")) << v.CallerScreen().Text();
  EXPECT_EQ(v.Wait(), 0);
  // The door let go of the line at its end.
  WaitFor(
      v.caller, [](std::string_view) { return false; }, {&v.sysop}, 5s);
  EXPECT_TRUE(v.caller.ended());

  const std::string log = staged->dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox entered DezEvoz.  [38400 baud]  [ANSI]")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged->dir.Exists("INUSE.FLG"));
}

TEST_P(TransportTest, CarrierLossInTheMiddleOfTheMenuEndsTheVisitAtOnce) {
  auto staged = StageFor(line());
  Visit v(line(), *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  ASSERT_TRUE(staged->dir.Exists("INUSE.FLG"));

  // A down arrow: Leave drawn plain, the bar on View.
  const size_t mark = v.caller.data().size();
  v.Type("\x1b[B");
  const std::string moved = Wire(line(), "\x1b[12;27f" + std::string(kLeavePlain) + "\x1b[13;27f" +
                                             std::string(kViewHighlighted));
  ASSERT_TRUE(WaitFor(
      v.caller, [&](std::string_view) { return v.caller.DataFrom(mark).size() >= moved.size(); },
      {&v.sysop}));
  EXPECT_EQ(v.caller.DataFrom(mark), moved);

  const auto dropped = Clock::now();
  v.caller.Close();
  ASSERT_EQ(v.Wait(), 0);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(*v.door->ended_at() - dropped);
  RecordProperty("carrier_loss_to_exit_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, 5s);

  const std::string log = staged->dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Lost carrier.")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged->dir.Exists("INUSE.FLG"));
}

TEST_P(TransportTest, TerminateCallDropsTheLine) {
  auto staged = StageFor(line(), {"HangupAllowed=yes"});
  Visit v(line(), *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  v.Type("t");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  const size_t mark = v.caller.data().size();
  v.Type("y");
  // The confirmation leaves the cursor at 36, 19; the goodbye is framed at
  // row 23.
  const std::string goodbye = Wire(line(), "\x1b[19;36f\x1b[23;31f" + std::string(kHangUpNow));
  ASSERT_TRUE(v.CallerGets(goodbye)) << v.CallerScreen().Text();

  if (line() == Line::kSerialPty) {
    // A pty keeps its "carrier" through the DTR drop, so the modem is told
    // to hang up: escape to command mode, ATH0, then back on line with ATO.
    ASSERT_TRUE(v.CallerGets("ATO\r\r")) << v.caller.DataFrom(mark);
    EXPECT_EQ(v.caller.DataFrom(mark), goodbye + "+++ATH0\rATO\r\r");
    const size_t plus_at = v.caller.data().find("+++", mark);
    const size_t ath_at = v.caller.data().find("ATH0", plus_at);
    // DTR is held low for a second before the escape, and the modem needs a
    // second of silence after "+++" before it takes a command. Lower bounds
    // only: a loaded machine makes gaps longer, never shorter.
    EXPECT_GE(v.caller.ArrivalOf(plus_at) - v.caller.ArrivalOf(plus_at - 1), 600ms);
    EXPECT_GE(v.caller.ArrivalOf(ath_at) - v.caller.ArrivalOf(plus_at + 2), 600ms);
    EXPECT_EQ(v.Wait(), 0);
    // The device is let go of at the end.
    WaitFor(
        v.caller, [](std::string_view) { return false; }, {&v.sysop}, 5s);
    EXPECT_TRUE(v.caller.ended());
  } else {
    // The line itself closes at the DTR drop, a second before the door ends.
    EXPECT_TRUE(WaitFor(
                    v.caller, [](std::string_view) { return false; }, {&v.sysop}, 10s) ||
                v.caller.ended());
    ASSERT_TRUE(v.caller.ended());
    EXPECT_EQ(v.Wait(), 0);
    EXPECT_LT(*v.caller.ended_at(), *v.door->ended_at());
    EXPECT_EQ(v.caller.DataFrom(mark), goodbye) << "no modem commands";
  }

  const std::string log = staged->dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Disconnecting user...")) << log;
  EXPECT_EQ(Contains(log, "Unable to hang up modem, returning to BBS..."),
            line() == Line::kSerialPty)
      << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged->dir.Exists("INUSE.FLG"));
}

// A caller whose terminal speaks UTF-8 (/U) on each transport: the frame
// arrives as UTF-8, and a note typed in UTF-8 is stored in CP437.
TEST_P(TransportTest, Utf8CallerGetsTheMenuInUtf8AndLeavesANote) {
  auto staged = StageFor(line(), {"AllowAnonymous=no"});
  staged->dir.Write("LOGO.ANS", "\xFF\r\n");
  Visit v(line(), *staged, {"/U"});
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  const std::string data = v.CallerData();
  // CP437 255 is a no-break space; as UTF-8 it holds no 255 to double.
  EXPECT_TRUE(Contains(v.caller.data(), "\xC2\xA0\r\n"));
  EXPECT_TRUE(Contains(data, "\x1b[2;6H\x1b[0;34m▄\x1b[1;44m▄"));
  EXPECT_TRUE(v.CallerScreen().Contains("[··Leave Note To Next User··]"));

  v.Type("l");
  ASSERT_TRUE(v.CallerSeesOnScreen("Press [ESC] For Menu.")) << v.CallerScreen().Text();
  // "Café ½" typed as UTF-8; the editor echoes it back as UTF-8.
  v.Type("Café ½\r");
  ASSERT_TRUE(v.CallerGets("½")) << v.CallerScreen().Text();
  v.Type("\r");
  ASSERT_TRUE(v.CallerSeesOnScreen("Abort")) << v.CallerScreen().Text();
  v.Type("s");
  ASSERT_TRUE(v.CallerSeesOnScreen("Save Note?")) << v.CallerScreen().Text();
  v.Type("y");
  ASSERT_TRUE(WaitFor(v.caller,
                      [&](std::string_view) {
                        return staged->dir.Exists("DEZEVOZ.DAT") &&
                               staged->dir.Read("DEZEVOZ.DAT").size() == 524;
                      },
                      {&v.sysop}));
  const std::string record = staged->dir.Read("DEZEVOZ.DAT");
  EXPECT_EQ(NoteLine(record, 1), "Caf\x82 \xAB");
  EXPECT_EQ(NoteLine(record, 2), "");
  EXPECT_EQ(record[31], 0);

  v.Type("q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.Type("y");
  EXPECT_EQ(v.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, TransportTest,
                         ::testing::Values(LineCase{"StdioPty", Line::kStdioPty},
                                           LineCase{"SocketPair", Line::kSocketPair},
                                           LineCase{"LoopbackTcp", Line::kTcp},
                                           LineCase{"SerialPty", Line::kSerialPty},
                                           LineCase{"RawSocketPair", Line::kRawSocketPair},
                                           LineCase{"HostSocket", Line::kHostSocket}),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- what only a telnet line has ----

class TelnetLineTest : public TransportTest {};

TEST_P(TelnetLineTest, NegotiationInTheInputIsAnsweredAndTakenOut) {
  auto staged = StageFor(line());
  Visit v(line(), *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  EXPECT_EQ(v.caller.data().substr(0, kGreeting.size()), kGreeting);

  const size_t mark = v.caller.data().size();
  // The client agrees to our offers (no answer due), offers terminal type
  // and asks for window size (both refused), sends a subnegotiation, and
  // puts a NOP in the middle of a down arrow.
  v.caller.Write(
      "\xFF\xFD\x01"
      "\xFF\xFD\x03"
      "\xFF\xFB\x18"
      "\xFF\xFD\x1F"
      "\xFF\xFA\x18\x00xterm\xFF\xF0"
      "\x1b\xFF\xF1[B"s);
  const std::string expected = "\xFF\xFE\x18\xFF\xFC\x1F\x1b[12;27f" + std::string(kLeavePlain) +
                               "\x1b[13;27f" + std::string(kViewHighlighted);
  ASSERT_TRUE(WaitFor(
      v.caller, [&](std::string_view) { return v.caller.DataFrom(mark).size() >= expected.size(); },
      {&v.sysop}))
      << ::testing::PrintToString(std::string(v.caller.DataFrom(mark)));
  EXPECT_EQ(v.caller.DataFrom(mark), expected);

  // Asked again, the refused option gets no second answer; CR NUL is one
  // Enter, here the Yes of the confirmation.
  const size_t mark2 = v.caller.data().size();
  v.caller.Write("\xFF\xFB\x18q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.caller.Write("\r\0"s);
  ASSERT_TRUE(v.CallerSeesOnScreen("Returning To Test BBS...")) << v.CallerScreen().Text();
  EXPECT_EQ(v.Wait(), 0);
  EXPECT_FALSE(Contains(v.caller.DataFrom(mark2), "\xFF")) << "an answer to a repeated offer";
}

// Byte 255 from the client arrives as IAC IAC. The note editors accept only
// codes 32 to 126 and 128 to 254, so in a note it is refused like any other
// key the editor does not take, and nothing typed around it is lost; the
// chat echoes every code, so there it comes back, doubled again.
TEST_P(TelnetLineTest, Byte255TypedInANoteIsOneRefusedKeyAndLosesNothingAroundIt) {
  auto staged = StageFor(line(), {"AllowAnonymous=yes"});
  Visit v(line(), *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  v.Type("l");
  ASSERT_TRUE(v.CallerSeesOnScreen("Press [ESC] For Menu.")) << v.CallerScreen().Text();
  // Line 1 with a 255, a NOP and a high CP437 letter; Enter as CR NUL; line
  // 2 ended by CR LF; Enter on the empty line 3 opens the menu bar.
  v.caller.Write("Caf\x82 \xFF\xFFok\xFF\xF1\xFE\r\0Two\r\n\r\0"s);
  ASSERT_TRUE(v.CallerSeesOnScreen("Abort")) << v.CallerScreen().Text();
  v.Type("s");
  ASSERT_TRUE(v.CallerSeesOnScreen("Save Note?")) << v.CallerScreen().Text();
  v.Type("y");
  ASSERT_TRUE(v.CallerSeesOnScreen("Save Note Anonymously?")) << v.CallerScreen().Text();
  v.Type("n");
  ASSERT_TRUE(WaitFor(v.caller,
                      [&](std::string_view) {
                        return staged->dir.Exists("DEZEVOZ.DAT") &&
                               staged->dir.Read("DEZEVOZ.DAT").size() == 524;
                      },
                      {&v.sysop}));
  const std::string record = staged->dir.Read("DEZEVOZ.DAT");
  EXPECT_EQ(NoteLine(record, 1), "Caf\x82 ok\xFE");
  EXPECT_EQ(NoteLine(record, 2), "Two");
  EXPECT_EQ(NoteLine(record, 3), "");
  EXPECT_EQ(record[31], 0) << "signed";
  EXPECT_EQ(record.substr(1, static_cast<uint8_t>(record[0])), "Zaphod Beeblebrox");

  v.Type("q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.Type("y");
  EXPECT_EQ(v.Wait(), 0);
}

TEST(TelnetChatTest, Byte255FromTheCallerIsEchoedDoubledAndShownLocally) {
  auto staged = StageFor(Line::kSocketPair);
  Visit v(Line::kSocketPair, *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  // Alt-C on the SysOp's keyboard breaks into chat.
  v.sysop.Write(
      "\x1b"
      "c");
  ASSERT_TRUE(v.CallerSeesOnScreen("The Sysop has broken into chat with you."))
      << v.CallerScreen().Text();
  const size_t mark = v.caller.data().size();
  v.caller.Write(
      "A\xFF\xFF"
      "B");
  // The caller's colour, magenta, then the three characters; 255 doubled.
  const std::string echo =
      "\x1b[35mA\xFF\xFF"
      "B";
  ASSERT_TRUE(WaitFor(
      v.caller, [&](std::string_view) { return v.caller.DataFrom(mark).size() >= echo.size(); },
      {&v.sysop}));
  EXPECT_EQ(v.caller.DataFrom(mark), echo);
  // The SysOp's screen shows the byte as its PC glyph, a no-break space.
  EXPECT_TRUE(v.SysopSees("»A\u00A0B")) << ScreenOf(v.sysop.data()).Text();

  v.Type("\x1b");
  ASSERT_TRUE(WaitFor(
      v.caller, [&](std::string_view) { return !v.CallerScreen().Contains("Sysop has broken"); },
      {&v.sysop}));
  v.Type("q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.Type("y");
  EXPECT_EQ(v.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, TelnetLineTest,
                         ::testing::Values(LineCase{"SocketPair", Line::kSocketPair},
                                           LineCase{"LoopbackTcp", Line::kTcp}),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- what only a raw socket has: no telnet either way ----

class RawLineTest : public TransportTest {};

// The host decoded the caller's telnet already, so 255 is a key like any
// other: the note editors refuse it as they refuse any code they do not
// take, and what telnet would read as a command (IAC NOP) leaves its second
// byte, a CP437 letter, in the note. The door sends no telnet byte at all.
TEST_P(RawLineTest, Byte255IsAPlainKeyAndNoTelnetByteIsSent) {
  auto staged = StageFor(line(), {"AllowAnonymous=no"});
  Visit v(line(), *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  v.Type("l");
  ASSERT_TRUE(v.CallerSeesOnScreen("Press [ESC] For Menu.")) << v.CallerScreen().Text();
  v.Type("Caf\x82 \xFF\xF1ok\xFF\xFF!\rTwo\r\r");
  ASSERT_TRUE(v.CallerSeesOnScreen("Abort")) << v.CallerScreen().Text();
  v.Type("s");
  ASSERT_TRUE(v.CallerSeesOnScreen("Save Note?")) << v.CallerScreen().Text();
  v.Type("y");
  ASSERT_TRUE(WaitFor(v.caller,
                      [&](std::string_view) {
                        return staged->dir.Exists("DEZEVOZ.DAT") &&
                               staged->dir.Read("DEZEVOZ.DAT").size() == 524;
                      },
                      {&v.sysop}));
  const std::string record = staged->dir.Read("DEZEVOZ.DAT");
  EXPECT_EQ(NoteLine(record, 1), "Caf\x82 \xF1ok!");
  EXPECT_EQ(NoteLine(record, 2), "Two");
  EXPECT_EQ(NoteLine(record, 3), "");

  v.Type("q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.Type("y");
  ASSERT_TRUE(v.CallerSeesOnScreen("·∙≈ Returning To Test BBS... ≈∙·")) << v.CallerScreen().Text();
  EXPECT_EQ(v.Wait(), 0);
  EXPECT_FALSE(Contains(v.caller.data(), "\xFF")) << "a telnet byte on a raw link";
}

INSTANTIATE_TEST_SUITE_P(Lines, RawLineTest,
                         ::testing::Values(LineCase{"RawSocketPair", Line::kRawSocketPair},
                                           LineCase{"HostSocket", Line::kHostSocket}),
                         [](const ::testing::TestParamInfo<LineCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The chat echoes every code: on a raw link a 255 comes back single, and
// what telnet would take for IAC DO gets no refusal, only its echo.
TEST(RawSocketChatTest, Byte255FromTheCallerIsEchoedSingle) {
  auto staged = StageFor(Line::kRawSocketPair);
  Visit v(Line::kRawSocketPair, *staged);
  ASSERT_TRUE(v.AtMenu()) << v.CallerScreen().Text();
  v.sysop.Write(
      "\x1b"
      "c");
  ASSERT_TRUE(v.CallerSeesOnScreen("The Sysop has broken into chat with you."))
      << v.CallerScreen().Text();
  const size_t mark = v.caller.data().size();
  v.caller.Write(
      "A\xFF\xFD"
      "B");
  const std::string echo =
      "\x1b[35mA\xFF\xFD"
      "B";
  ASSERT_TRUE(WaitFor(
      v.caller, [&](std::string_view) { return v.caller.DataFrom(mark).size() >= echo.size(); },
      {&v.sysop}));
  EXPECT_EQ(v.caller.DataFrom(mark), echo);
  EXPECT_TRUE(v.SysopSees("»A\u00A0²B")) << ScreenOf(v.sysop.data()).Text();

  v.Type("\x1b");
  ASSERT_TRUE(WaitFor(
      v.caller, [&](std::string_view) { return !v.CallerScreen().Contains("Sysop has broken"); },
      {&v.sysop}));
  v.Type("q");
  ASSERT_TRUE(v.CallerSeesOnScreen("Are You Sure?")) << v.CallerScreen().Text();
  v.Type("y");
  EXPECT_EQ(v.Wait(), 0);
}

// A host that is not listening: the SysOp reads why on the local console
// and in the log, and the door ends as when a port does not open.
TEST(HostSocketLineTest, RefusedConnectionIsReportedAndEndsWithTheFailureCode) {
  auto staged = StageFor(Line::kHostSocket);
  const std::string port = std::to_string(UnusedLoopbackPort());
  // The SysOp's terminal watches; the system log goes nowhere.
  PtyProcess::Options o = staged->Options({"/S" + port});
  o.env = {"DEZEVOZ_SYSLOG_SOCKET=" + staged->dir.File("no-log.sock")};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 1);

  const std::string reason = "Cannot connect to 127.0.0.1:" + port + ": Connection refused.";
  // The reason stands above the failure box on the SysOp's terminal.
  const std::string& out = door.output();
  const size_t said = out.find(reason);
  const size_t box = out.find("Unable to initialise the FOSSIL driver.");
  ASSERT_NE(said, std::string::npos) << out;
  ASSERT_NE(box, std::string::npos) << out;
  EXPECT_LT(said, box);
  const std::string log = staged->dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, reason)) << log;
  EXPECT_TRUE(Contains(log, "FOSSIL initialisation failure.  Terminating program.")) << log;
  EXPECT_LT(log.find(reason), log.find("FOSSIL initialisation failure.")) << log;
  EXPECT_FALSE(staged->dir.Exists("INUSE.FLG"));
}

}  // namespace
}  // namespace test
