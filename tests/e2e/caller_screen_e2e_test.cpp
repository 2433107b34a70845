// SPDX-License-Identifier: MIT
// The real binary serving a caller on a VT-style terminal while the SysOp
// watches: the caller's bytes drawn by libvterm at 80 x 24 and the SysOp's
// terminal drawn by a second libvterm must show the same rows 1-24, glyphs
// and colours, after every step of a whole visit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/vterm_screen.h"

namespace test {
namespace {

using namespace std::chrono_literals;

class CallerScreenVisitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
    staged.dir.Write("door.sys", DoorSys(PortLineFor(LineKind::kSocketPair)));
  }
  void Start() {
    line = StartOnLine(LineKind::kSocketPair, staged.door(), staged.dir.path(), {}, true);
  }

  // Both screens as they are now; *shown: whether the caller's has text.
  std::string Differences(bool* shown, std::string_view text) const {
    VtermScreen caller;
    caller.Feed(TelnetData(line.caller.data()));
    VtermScreen sysop(true, 25);
    // As the door leaves, the SysOp's terminal gets its cursor back below
    // the console and scrolls: that is the terminal's, not the console's.
    const std::string& local = line.sysop.data();
    sysop.Feed(std::string_view(local).substr(0, local.find(kTerminalGivenBack)));
    *shown = caller.Text().find(text) != std::string::npos;
    last_caller = caller.Text();
    last_sysop = sysop.Text();
    return ScreenDifferences(caller, sysop);
  }

  // Waits until the caller's screen shows text (or, with gone, no longer
  // shows it) and both screens agree.
  void Step(std::string_view text, bool gone = false) {
    std::string differences;
    bool shown = false;
    WaitFor(
        line.caller,
        [&](std::string_view) {
          differences = Differences(&shown, text);
          return shown != gone && differences.empty();
        },
        {&line.sysop}, 20s);
    EXPECT_NE(shown, gone) << "\"" << text << "\"" << (gone ? " stays" : " never shows")
                           << " on the caller's screen:\n"
                           << last_caller << "\nSysOp:\n"
                           << last_sysop;
    EXPECT_EQ(differences, "") << "after \"" << text << "\"\ncaller:\n"
                               << last_caller << "\nSysOp:\n"
                               << last_sysop;
  }

  void Type(std::string_view keys) { line.caller.Write(std::string(keys)); }

  static constexpr std::string_view kTerminalGivenBack = "\x1b[0m\x1b[?25h\x1b[25;1H\r";

  StagedDoor staged{{"AllowAnonymous=no"}};
  DoorOnLine line;
  mutable std::string last_caller, last_sysop;
};

TEST_F(CallerScreenVisitTest, EveryStepOfAVisitLooksTheSameOnBothSides) {
  Start();
  Step("Quit To BBS");
  Type("\x1b[B");
  Step("Quit To BBS");
  Type("\x1b[B");
  Step("Quit To BBS");
  Type("\x1b[A\x1b[A");
  Step("Quit To BBS");

  // No note yet, then one written in the editor with the colour help.
  Type("v");
  Step("No Note Has Been Written Yet.");
  Type("\r");
  Step("Quit To BBS");
  Type("l");
  Step("Press [ESC] For Menu.");
  // An empty line 2 opens the editor's menu.
  Type("Hello there\r");
  Step("Hello there");
  Type("\r");
  Step("Abort");
  Type("h");
  Step("Colour Help Index");
  // Enter leaves the help for the editor, on the empty line 2 again.
  Type("\r");
  Step("Hello there");
  Type("\r");
  Step("Abort");
  Type("s");
  Step("Save Note?");
  Type("y");
  Step("Quit To BBS");

  // The note again, now from the bulletin the save wrote.
  Type("v");
  Step("Had This To Say");
  Type("\r");
  Step("Quit To BBS");

  // The SysOp breaks in for a chat (Alt-C), both type, Esc ends it.
  line.sysop.Write(
      "\x1b"
      "c");
  Step("Chat Mode");
  line.sysop.Write("Hello caller");
  Step("Hello caller");
  Type("Hi SysOp");
  Step("Hi SysOp");
  line.sysop.Write("\x1b");
  Step("Chat Mode", true);

  Type("q");
  Step("Are You Sure?");
  Type("y");
  Step("Returning To");
  EXPECT_EQ(line.door->Wait(20s, line.Ends()), 0);
}

// A caller on the lockout list gets the built-in screen and its pause.
TEST_F(CallerScreenVisitTest, ALockedOutCallerSeesTheSameScreenAsTheSysop) {
  staged.dir.Write("DEZEVOZ.LOK", "zaphod beeblebrox\r\n");
  Start();
  Step("*MAY* Let You Back In.");
  Type("\r");
  EXPECT_EQ(line.door->Wait(20s, line.Ends()), 0);
}

// A second door on a node in use shows the SysOp's busy screen, whose
// clear comes in the middle of the file, and ends at a key.
TEST_F(CallerScreenVisitTest, ACallerTurnedAwayFromABusyNodeSeesTheSameScreenAsTheSysop) {
  Start();
  Step("Quit To BBS");
  DoorOnLine inside = std::move(line);
  staged.dir.Write("INUSE.ANS", "Left on the screen\x1b[0;44m\x1b[2J\x1b[1;31mBUSY,\tTRY LATER");
  Start();
  Step("TRY LATER");
  Type("\r");
  EXPECT_EQ(line.door->Wait(20s, line.Ends()), 0);
  inside.caller.Write("q");
  inside.caller.Write("y");
  EXPECT_EQ(inside.door->Wait(20s, inside.Ends()), 0);
}

}  // namespace
}  // namespace test
