// SPDX-License-Identifier: MIT
// A caller name with terminal controls in it, from the drop file to every
// place the door shows, stores or logs it: the bulletins, the note file and
// the log hold none of the controls that came from outside.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

// Sets the window title, clears the screen and homes the cursor, then shows
// an innocent name.
const std::string kHostileName = "\x1b]0;PWNED\x07\x1b[2J\x1b[1;1H Fake";
// What is left once the controls are gone, proper-cased: only a blank starts
// a word.
const std::string kCleanName = "]0;pwned[2j[1;1h Fake";

// 20 lines with CR LF ends: a caller on COM1 at 38400 with ANSI, 60
// minutes and security 100.
std::string DoorSysFor(const std::string& name) {
  return DoorSys({.name = name, .lines = 20, .filler = "X"});
}

bool CallerSees(const PtyProcess& door, std::string_view text) {
  return ScreenOf(door.output(), false).Contains(text);
}

// Control bytes other than the line ends.
std::string ControlsIn(const std::string& bytes) {
  std::string found;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && b != '\r' && b != '\n') || b == 127) found.push_back(c);
  }
  return found;
}

TEST(CallerNameControlsTest, NeverReachTheBulletinsTheNoteFileOrTheLog) {
  StagedDoor staged({"AllowAnonymous=yes"});
  staged.dir.Write("DOOR.SYS", DoorSysFor(kHostileName));
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) { return CallerSees(door, "Quit To BBS"); }))
      << ScreenOf(door.output(), false).Text();
  door.Write("l");
  ASSERT_TRUE(door.ReadUntil(
      [&](const std::string&) { return CallerSees(door, "Press [ESC] For Menu."); }));
  door.Write("hello\r\r");
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) { return CallerSees(door, "Abort"); }));
  door.Write("s");
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) { return CallerSees(door, "Save Note?"); }));
  door.Write("y");
  ASSERT_TRUE(door.ReadUntil(
      [&](const std::string&) { return CallerSees(door, "Save Note Anonymously?"); }));
  door.Write("n");
  ASSERT_TRUE(door.ReadUntil([&](const std::string&) {
    return staged.dir.Exists("DEZEVOZ.DAT") && staged.dir.Read("DEZEVOZ.DAT").size() == 524;
  }));
  door.Write("q");
  ASSERT_TRUE(
      door.ReadUntil([&](const std::string&) { return CallerSees(door, "Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);

  // The caller's own screen never got the title or the clear from the name.
  EXPECT_EQ(door.output().find("\x1b]"), std::string::npos);
  EXPECT_EQ(door.output().find('\a'), std::string::npos);

  const std::string note = staged.dir.Read("DEZEVOZ.DAT");
  ASSERT_EQ(note.size(), 524u);
  EXPECT_EQ(note.substr(0, 1 + kCleanName.size()),
            std::string(1, static_cast<char>(kCleanName.size())) + kCleanName);

  // The plain bulletin's only controls are its own: the form feed it opens
  // with and the Ctrl-A pause code it ends with.
  const std::string ascii = staged.dir.Read("NOTE.ASC");
  EXPECT_NE(ascii.find(kCleanName), std::string::npos) << ascii;
  EXPECT_EQ(ControlsIn(ascii), "\f\x01") << ascii;

  // The ANSI bulletin has the door's own colour codes; the name's are gone.
  const std::string ansi = staged.dir.Read("NOTE.ANS");
  EXPECT_NE(ansi.find(kCleanName), std::string::npos) << ansi;
  EXPECT_EQ(ansi.find("\x1b]"), std::string::npos);
  EXPECT_EQ(ansi.find('\a'), std::string::npos);
  EXPECT_EQ(ansi.find("\x1b[1;1H"), std::string::npos);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find(kCleanName + " entered DezEvoz."), std::string::npos) << log;
  EXPECT_EQ(ControlsIn(log), "") << log;
}

}  // namespace
}  // namespace test
