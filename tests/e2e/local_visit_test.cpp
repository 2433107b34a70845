// SPDX-License-Identifier: MIT
// The real binary in local mode on a pty: the SysOp's terminal shows the
// door's screens and its keys drive the visit.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// The presenter paints the whole screen at once, but a pty hands it over in
// pieces: the menu is up once the status row, painted last, is there too.
bool MenuShown(const std::string& out) {
  const VtScreen screen = ScreenOf(out);
  return screen.Contains("Quit To BBS") &&
         screen.Row(25).find_first_not_of(' ') != std::string::npos;
}

TEST(LocalVisitTest, ShowsTheLogoFrameAndMenuAndQuitsAfterConfirming) {
  StagedDoor staged;
  PtyProcess door(staged.Options({"/L"}));
  // The status row may reach the terminal in a later read than the menu.
  ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
    return MenuShown(out) && ScreenOf(out).Row(25).find("Local") != std::string::npos;
  })) << ScreenOf(door.output()).Text();

  VtScreen screen = ScreenOf(door.output());
  EXPECT_TRUE(screen.Contains("Qel Note To The Next User v0.05")) << screen.Text();
  EXPECT_TRUE(screen.Contains("Leave Note To Next User"));
  EXPECT_TRUE(screen.Contains("View The Current Note"));
  // The status row names the SysOp (the local caller) and counts down.
  EXPECT_NE(screen.Row(25).find("Test Sysop"), std::string::npos) << screen.Row(25);
  EXPECT_NE(screen.Row(25).find("Local"), std::string::npos);

  // Down twice wraps from Leave over View to Quit (no Terminate item).
  door.Write("\x1b[B");
  door.Write("\x1b[B");
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Are You Sure?"); }));
  door.Write("y");
  ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
    return ScreenOf(out).Contains("Returning To Test BBS...");
  })) << ScreenOf(door.output()).Text();
  EXPECT_EQ(door.Wait(), 0);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find("Test Sysop entered DezEvoz.  [Local]  [ANSI]"), std::string::npos) << log;
  EXPECT_NE(log.find("Test Sysop exited DezEvoz."), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(LocalVisitTest, SigtermAtTheMainMenuLogsTheExitAndRestoresTheTerminal) {
  StagedDoor staged;
  PtyProcess door(staged.Options({"/L"}));
  ASSERT_TRUE(door.ReadUntil(MenuShown));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(), 0);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find("SIGTERM"), std::string::npos) << log;
  EXPECT_NE(log.find("Test Sysop exited DezEvoz."), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  // The presenter leaves the cursor visible and the attributes reset.
  EXPECT_NE(door.output().rfind("\x1b[?25h"), std::string::npos);
}

bool ScreenHas(const PtyProcess& door, std::string_view text) {
  return ScreenOf(door.output()).Contains(text);
}

TEST(LocalVisitTest, WritesANoteThroughTheAnsiEditorAndStoresIt) {
  StagedDoor staged({"AllowAnonymous=yes"});
  PtyProcess door(staged.Options({"/L"}));
  ASSERT_TRUE(door.ReadUntil(MenuShown));
  door.Write("l");
  ASSERT_TRUE(
      door.ReadUntil([&](const std::string&) { return ScreenHas(door, "Press [ESC] For Menu."); }));
  door.Write("hello from the e2e test\r");
  door.Write("\r");  // an empty line 2 opens the menu bar
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) { return ScreenHas(door, "Abort"); }));
  door.Write("s");
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) { return ScreenHas(door, "Save Note?"); }));
  door.Write("y");
  ASSERT_TRUE(door.ReadUntil(
      [&](const std::string&) { return ScreenHas(door, "Save Note Anonymously?"); }));
  door.Write("n");
  // Back at the main menu once the note is stored.
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) {
    return staged.dir.Exists("DEZEVOZ.DAT") && staged.dir.Read("DEZEVOZ.DAT").size() == 524;
  }));
  door.Write("q");
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) { return ScreenHas(door, "Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);

  const std::string note = staged.dir.Read("DEZEVOZ.DAT");
  ASSERT_EQ(note.size(), 524u);
  EXPECT_EQ(note.substr(0, 11), std::string("\x0ATest Sysop"));
  EXPECT_EQ(note[31], 0);                               // signed
  const std::string line1 = "Hello from the e2e test";  // the first letter is capitalised
  EXPECT_EQ(note.substr(36, 1 + line1.size()),
            std::string(1, static_cast<char>(line1.size())) + line1);
  // Quitting after a save publishes the bulletin.
  EXPECT_TRUE(staged.dir.Exists("NOTE.ANS"));
  EXPECT_TRUE(staged.dir.Exists("NOTE.ASC"));
  EXPECT_NE(staged.dir.Read("DEZEVOZ.LOG").find("User left note to next user."), std::string::npos);
}

}  // namespace
}  // namespace test
