// SPDX-License-Identifier: MIT
// The main menu and the logo frame: the caller's exact bytes, the local
// screen they leave, and every key of both menus.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "app/logo.h"
#include "app/menu.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "setup/config.h"
#include "term/input.h"
#include "tests/support/harness.h"

namespace test {
namespace {

using namespace platform::literals;

// Lets expected output be written with '~' for the escape byte, so "~[0m" means ESC [ 0 m. Text
// passed through here therefore can't contain a real tilde.
std::string Esc(std::string_view s) {
  std::string out;
  for (char c : s) out += (c == '~') ? '\x1b' : c;
  return out;
}

// d refers into h, so h has to stay declared before it: members are set up in the order of their
// declaration.
class MenuTest : public ::testing::Test {
 protected:
  DoorHarness h;
  app::Door& d = h.door;
};

// Rows of the local screen as CP437 text without trailing blanks.
std::string Row(const platform::Console& c, int row) {
  std::string s = c.RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(MenuTest, LogoFrameAndMenuSendTheGoldenBytes) {
  struct Case {
    const char* golden;
    bool hangup;
    uint16_t security;
  };
  for (const Case& c :
       {Case{"menu_ansi_hangup.bin", true, 100}, Case{"menu_ansi_plain.bin", false, 100},
        Case{"menu_ansi_readonly.bin", false, 5}}) {
    DoorHarness fresh;
    fresh.Configure([&](setup::DoorConfig& conf) {
      conf.HangupAllowed = c.hangup;
      conf.MinWriteSecurity = 10;
    });
    fresh.ChangeCaller([&](setup::CallerInfo& who) { who.UserSecurity = c.security; });
    app::ShowAnsiLogo(fresh.door);
    app::ShowMainMenu(fresh.door);
    SCOPED_TRACE(c.golden);
    ExpectGolden(c.golden, fresh.Sent());
  }
}

TEST_F(MenuTest, LogoFrameLeavesItsShapeOnTheLocalScreen) {
  app::ShowAnsiLogo(d);
  app::ShowMainMenu(d);
  const platform::Console& c = h.console;
  // The frame runs from row 2 to row 22; its inside (columns 8 to 72 of
  // rows 5 to 18) holds only the title, the credit and the menu block.
  EXPECT_EQ(Row(c, 1), "");
  EXPECT_NE(Row(c, 2), "");
  EXPECT_NE(Row(c, 22), "");
  EXPECT_EQ(Row(c, 23), "");
  // substr counts from 0 while console columns count from 1: offset 25 with length 29 in the menu
  // rows below covers columns 26 to 54, the two brackets checked at the end.
  EXPECT_EQ(c.RowText(6).substr(24, 31), "Qel Note To The Next User v0.05");
  EXPECT_EQ(c.RowText(7).substr(23, 33), "Written by the DezEvoz Developers");
  EXPECT_EQ(c.RowText(12).substr(25, 29), "[··Leave Note To Next User··]"_cp);
  EXPECT_EQ(c.RowText(13).substr(25, 29), "[···View The Current Note···]"_cp);
  EXPECT_EQ(c.RowText(14).substr(25, 29), "[········Quit To BBS········]"_cp);
  for (int row = 5; row <= 18; ++row) {
    // Skips the rows that carry text, so stray output on any other inside row is caught.
    if (row == 6 || row == 7 || (row >= 12 && row <= 14)) continue;
    EXPECT_EQ(c.RowText(row).substr(7, 65), std::string(65, ' ')) << "row " << row;
  }
  // The half blocks are dark blue, or blue-on-blue for the bright ones.
  const platform::Cell corner = c.At(6, 2);
  EXPECT_EQ(corner.ch, 0xDC);
  EXPECT_EQ(corner.attr, 0x01);
  // The high digit of an attribute is the background and the low one the foreground: 0x19 is
  // bright blue, 9, on blue, 1.
  EXPECT_EQ(c.At(7, 2).attr, 0x19);
  // The brackets are magenta.
  EXPECT_EQ(c.At(26, 12).attr & 0x0F, 5);
  EXPECT_EQ(c.At(54, 12).attr & 0x0F, 5);
}

// Alt-C over the logo frame, then the SysOp's Esc: the chat clears rows 18
// to 24, and the rows of the frame among them come back as they were (a
// blank keeps its background; its foreground shows nothing).
TEST_F(MenuTest, AChatOverTheFrameGivesBackTheRowsItCleared) {
  app::ShowAnsiLogo(d);
  app::ShowMainMenu(d);
  const platform::Console before = h.console;
  app::RedrawFrameAfterChats(d);
  h.keyboard.Extended(platform::scan::kAltC, 100);
  h.keyboard.Type("hi\x1b", 200);
  EXPECT_EQ(term::GetKey(h.term), term::key::kChatDone);
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const platform::Cell was = before.At(col, row);
      const platform::Cell is = h.console.At(col, row);
      EXPECT_EQ(is.ch, was.ch) << "column " << col << " row " << row;
      const uint8_t shown = was.ch == ' ' ? 0xF0 : 0xFF;
      EXPECT_EQ(is.attr & shown, was.attr & shown) << "column " << col << " row " << row;
    }
  }
}

TEST_F(MenuTest, AnAsciiCallerGetsNoFrameAfterAChat) {
  h.Remote(1);
  app::RedrawFrameAfterChats(d);
  h.keyboard.Extended(platform::scan::kAltC, 100);
  h.keyboard.Type("\x1b", 200);
  EXPECT_EQ(term::GetKey(h.term), term::key::kChatDone);
  const std::string sent = h.Sent();
  EXPECT_EQ(sent.find("\x1b[18;4H"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("\x1b[0;34m"), std::string::npos) << sent;
}

TEST_F(MenuTest, ReadOnlyCallerSeesTheLeaveItemGreyed) {
  h.Configure([&](setup::DoorConfig& conf) { conf.MinWriteSecurity = 200; });
  app::ShowMainMenu(d);
  const std::string greyed =
      Esc("~[12;26H~[0;35m[~[1;30m··~[0mLeave Note To Next User~[1;30m··~[0;35m]"_cp);
  EXPECT_EQ(h.Sent().substr(0, greyed.size()), greyed);
  EXPECT_EQ(h.console.At(27, 12).attr & 0x0F, 8);
}

TEST_F(MenuTest, AsciiMenuIsTenPlainLines) {
  h.Remote(1);
  h.Configure([&](setup::DoorConfig& conf) { conf.HangupAllowed = true; });
  app::ShowMainMenu(d);
  const std::string rule = std::string(18, ' ') + [] {
    std::string s;
    for (int i = 0; i < 39; ++i) s += "─"_cp;
    return s;
  }();
  const std::string expected =
      "\x0C" + rule + "\r\n" + "                      Qel Note to the Next User v0.05\r\n" +
      std::string(21, ' ') + "Written by the DezEvoz Developers\r\n" + rule + "\r\n\r\n" +
      std::string("                        »  L∙eave New Message     «\r\n"_cp) +
      std::string("                        »  V∙iew Current Message  «\r\n"_cp) +
      std::string("                        »  T∙erminate Call        «\r\n"_cp) +
      std::string("                        »  Q∙uit to BBS           «\r\n\r\n"_cp) + rule +
      "\r\n\r\n" + "                             Your choice? -=> ";
  EXPECT_EQ(h.Sent(), expected);
}

TEST_F(MenuTest, AsciiMenuLeavesOutWhatTheCallerMayNotChoose) {
  h.Remote(2);
  h.Configure([&](setup::DoorConfig& conf) { conf.MinWriteSecurity = 200; });
  app::ShowMainMenu(d);
  const std::string sent = h.Sent();
  EXPECT_EQ(sent.find("L\xF9"
                      "eave"),
            std::string::npos);
  EXPECT_EQ(sent.find("T\xF9"
                      "erminate"),
            std::string::npos);
  EXPECT_NE(sent.find("Q\xF9"
                      "uit"),
            std::string::npos);
}

TEST_F(MenuTest, DrawMenuItemWritesAtItsRow) {
  // Item n sits on row 11 + n, so choice 2 is written at row 13 and choice 3 at row 14.
  // DrawMenuItem takes the item from MenuChoice and the highlight from its argument.
  d.MenuChoice = 2;
  app::DrawMenuItem(d, true);
  EXPECT_EQ(
      h.Sent(),
      Esc("~[13;27f~[0;43m···~[31mV~[1mi~[33me~[37mw The Current N~[36mo~[34mt~[0;34;43me~[37m···"_cp));
  d.MenuChoice = 3;  // Quit without the Terminate item
  app::DrawMenuItem(d, false);
  // Holds just the second item, since Sent() returns only what was sent after the previous call.
  EXPECT_EQ(
      h.Sent(),
      Esc("~[14;27f~[0m········~[31mQ~[1mu~[33mi~[37mt To ~[36mB~[34mB~[0;34mS~[0m········"_cp));
  // A choice beyond the last item must send nothing, not even a cursor move.
  d.MenuChoice = 7;
  app::DrawMenuItem(d, true);
  EXPECT_EQ(h.Sent(), "");
}

// One run of the ANSI menu: what the caller may do, the item highlighted at the start, the keys,
// and the MenuChoice expected at the end. The item numbers depend on hangup, as Quit is 4 with the
// Terminate item and 3 without it.
struct AnsiKeyCase {
  const char* name;
  bool hangup;
  bool may_write;
  uint8_t start;
  std::string keys;  // ends with a key that finishes the selection
  uint8_t expected;
};
// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const AnsiKeyCase& c, std::ostream* os) {
  *os << c.name;
}

// Test names from the case names: letters and digits only.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // Blanks and punctuation aren't allowed in test names. "T with hangup", the fifth case, becomes
  // "Twithhangup_4"; the index keeps names apart that become equal once stripped. The cast is
  // needed because isalnum is undefined for negative values.
  for (char ch : std::string(info.param.name))
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  return name + "_" + std::to_string(info.index);
}

class AnsiMenuKeysTest : public ::testing::TestWithParam<AnsiKeyCase> {};

TEST_P(AnsiMenuKeysTest, SelectsTheRightItem) {
  const AnsiKeyCase& c = GetParam();
  DoorHarness h;
  h.Configure([&](setup::DoorConfig& conf) {
    conf.HangupAllowed = c.hangup;
    conf.MinWriteSecurity = c.may_write ? 0 : 200;
  });
  h.door.MenuChoice = c.start;
  h.driver.Receive(c.keys, 0);
  app::SelectFromAnsiMenu(h.door);
  EXPECT_EQ(h.door.MenuChoice, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnsiMenuKeysTest,
    ::testing::Values(AnsiKeyCase{"enter keeps", false, true, 1, "\r", 1},
                      AnsiKeyCase{"space keeps", false, true, 2, " ", 2},
                      AnsiKeyCase{"L", true, true, 2, "l", 1},
                      AnsiKeyCase{"V", true, true, 1, "V", 2},
                      AnsiKeyCase{"T with hangup", true, true, 1, "t", 3},
                      AnsiKeyCase{"T without hangup is ignored", false, true, 1, "t\r", 1},
                      AnsiKeyCase{"Q with hangup", true, true, 1, "q", 4},
                      AnsiKeyCase{"Q without hangup", false, true, 1, "Q", 3},
                      AnsiKeyCase{"3 without hangup is Quit", false, true, 1, "3", 3},
                      AnsiKeyCase{"4 without hangup is ignored", false, true, 1, "4\r", 1},
                      AnsiKeyCase{"4 with hangup", true, true, 1, "4", 4},
                      AnsiKeyCase{"Esc", true, true, 2, "\x1b", 4},
                      AnsiKeyCase{"down from last wraps", false, true, 3, "\x18\r", 1},
                      AnsiKeyCase{"right steps", true, true, 1, "\x04\x04\r", 3},
                      AnsiKeyCase{"up from 1 wraps", true, true, 1, "\x05\r", 4},
                      AnsiKeyCase{"left steps", true, true, 4, "\x13\r", 3},
                      AnsiKeyCase{"arrow sequences", true, true, 1, "\x1b[B\x1b[B\x1b[A\r", 2},
                      AnsiKeyCase{"read-only: 1 ignored", false, false, 2, "1l\r", 2},
                      AnsiKeyCase{"read-only: up from 2 to last", false, false, 2, "\x05\r", 3},
                      AnsiKeyCase{"read-only: down from last to 2", true, false, 4, "\x18\r", 2},
                      AnsiKeyCase{"chat redraw key ignored", false, true, 2, "\x03\r", 2},
                      AnsiKeyCase{"unknown keys ignored", false, true, 2, "xz9\r", 2}),
    CaseName<AnsiKeyCase>);

TEST_F(MenuTest, AnsiMenuRedrawsOnlyTheItemsItLeavesAndEnters) {
  d.MenuChoice = 1;
  h.driver.Receive("\x18\r", 0);
  app::SelectFromAnsiMenu(d);
  const std::string sent = h.Sent();
  // Highlight 1, plain 1, highlight 2: three item writes at rows 12, 12, 13.
  EXPECT_EQ(sent.find(Esc("~[12;27f~[0;43m")), 0u);
  // "[0m" right after the position marks the plain form; the highlighted form goes on with
  // "[0;43m", so the two searches can't match the same write.
  EXPECT_NE(sent.find(Esc("~[12;27f~[0m")), std::string::npos);
  EXPECT_NE(sent.find(Esc("~[13;27f~[0;43m")), std::string::npos);
}

// Like AnsiKeyCase, but without a start item, as this menu has no highlight. echo is the letter
// the caller sees, which is the item's own even when a digit was pressed.
struct AsciiKeyCase {
  const char* name;
  bool hangup;
  bool may_write;
  std::string keys;
  uint8_t expected;
  const char* echo;
};
void PrintTo(const AsciiKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class AsciiMenuKeysTest : public ::testing::TestWithParam<AsciiKeyCase> {};

TEST_P(AsciiMenuKeysTest, SelectsAndEchoesTheLetter) {
  const AsciiKeyCase& c = GetParam();
  DoorHarness h;
  h.Remote(1);
  h.Configure([&](setup::DoorConfig& conf) {
    conf.HangupAllowed = c.hangup;
    conf.MinWriteSecurity = c.may_write ? 0 : 200;
  });
  h.driver.Receive(c.keys, 0);
  app::SelectFromAsciiMenu(h.door);
  EXPECT_EQ(h.door.MenuChoice, c.expected) << c.name;
  EXPECT_EQ(h.Sent(), std::string(c.echo) + "\r\n\r\n") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AsciiMenuKeysTest,
    ::testing::Values(AsciiKeyCase{"l", false, true, "l", 1, "L"},
                      AsciiKeyCase{"1", false, true, "1", 1, "L"},
                      AsciiKeyCase{"v lower", false, true, "v", 2, "V"},
                      AsciiKeyCase{"T without hangup ignored", false, true, "tv", 2, "V"},
                      AsciiKeyCase{"T with hangup", true, true, "T", 3, "T"},
                      AsciiKeyCase{"3 without hangup echoes Q", false, true, "3", 3, "Q"},
                      AsciiKeyCase{"4 without hangup ignored", false, true, "42", 2, "V"},
                      AsciiKeyCase{"4 with hangup", true, true, "4", 4, "Q"},
                      AsciiKeyCase{"Esc is the last item", true, true, "\x1b", 4, "Q"},
                      AsciiKeyCase{"q without hangup", false, true, "q", 3, "Q"},
                      AsciiKeyCase{"read-only caller cannot leave", false, false, "L1v", 2, "V"}),
    CaseName<AsciiKeyCase>);

TEST_F(MenuTest, AsciiCallerWhoDeclinesQuitSeesTheWholeMenuAgain) {
  h.Remote(1);
  h.Configure([&](setup::DoorConfig& conf) { conf.HangupAllowed = false; });
  d.MenuChoice = 1;
  // Quit, decline, Quit, confirm.
  h.driver.Receive("qnqy", 0);
  const int code = h.Run([&] {
    app::ShowMainMenu(d);
    // The loop of the main program, without its start-up.
    while (d.MenuChoice != 0) {
      app::SelectFromAsciiMenu(d);
      app::RunMenuItem(d);
    }
  });
  EXPECT_EQ(code, -1);
  const std::string sent = h.Sent();
  // Two menus: the first and the one after the No, each starting with a
  // form feed.
  size_t first = sent.find('\x0C');
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(sent.find("Are you sure <Y/n>? N\x0C", first), std::string::npos);
}

}  // namespace
}  // namespace test

// Whole visits through the entry point: the entry log line for each kind of
// caller and the place of the exit message.
namespace test {
namespace {

using namespace platform::literals;

struct VisitCase {
  bool ansi;
  const char* logged;
};

class WholeVisitTest : public ::testing::TestWithParam<VisitCase> {};

// A door directory and a drop file for a whole visit by Jane Doe at 2400
// baud.
void StageVisit(DoorHarness& h, bool ansi) {
  setup::DoorConfig cfg;
  cfg.SysopName = "Sysop";
  cfg.BbsName = "Test BBS";
  cfg.LogFileName = h.dir.File("DEZEVOZ.LOG");
  cfg.BulletinBaseName = h.dir.File("NOTE");
  h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(cfg));
  h.dir.Write("DEZEVOZ.HDR", "header\r\n");
  h.dir.Write("DEZEVOZ.FTR", "footer\r\n");
  h.dir.Write("DOOR.SYS", DoorSysText("jane doe", 60, ansi, 2400));
  h.session.AdoptSwitches(setup::ParseCommandLine({"/P" + h.dir.path()}));
  h.session.AdoptConfig({});
}

TEST_P(WholeVisitTest, LogsTheConnectionAndCentresTheExitMessage) {
  const VisitCase& c = GetParam();
  DoorHarness h;
  StageVisit(h, c.ansi);
  h.driver.Receive("qy", 0);

  EXPECT_EQ(h.Run([&] { app::DoorMain(h.door); }), 0);
  const std::string log = h.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find(std::string("Jane Doe entered DezEvoz.  ") + c.logged), std::string::npos)
      << log;
  const std::string sent = h.Sent();
  // (58 - 8) div 2 = column 25 of row 23; an ASCII caller gets an empty line.
  const std::string before = c.ansi ? At(25, 23) : std::string("\r\n\r\n");
  const size_t at = sent.rfind(before);
  ASSERT_NE(at, std::string::npos);
  if (c.ansi) {
    // Class colouring puts colour codes between the letters; the local
    // screen shows where the text landed.
    EXPECT_EQ(h.console.RowText(23).substr(24, 32),
              "\xFA\xF9\xF7 Returning To Test BBS... \xF7\xF9\xFA");
  } else {
    EXPECT_NE(sent.find(std::string("\xFA\xF9\xF7 Returning To Test BBS... \xF7\xF9\xFA\r\n"), at),
              std::string::npos);
  }
}

// The visit's start has the frame drawn back after every chat: the chat's
// last cleared row, then the frame's row 18.
TEST(WholeVisitChatTest, AChatOnTheMainMenuEndsWithTheFrameDrawnBack) {
  DoorHarness h;
  StageVisit(h, true);
  h.keyboard.Extended(platform::scan::kAltC, 1'000);
  h.keyboard.Type("\x1b", 1'100);
  h.driver.Receive("qy", 2'000);
  EXPECT_EQ(h.Run([&] { app::DoorMain(h.door); }), 0);
  EXPECT_NE(h.Sent().find("\x1b[24;1f\x1b[K\x1b[18;4H\x1b[0;34m"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Callers, WholeVisitTest,
                         ::testing::Values(VisitCase{true, "[2400 baud]  [ANSI]"},
                                           VisitCase{false, "[2400 baud]  [ASCII]"}));

}  // namespace
}  // namespace test
