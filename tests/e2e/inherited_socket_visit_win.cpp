// SPDX-License-Identifier: MIT
// The real dezevoz.exe serving a caller on a socket it inherits, started the
// way a Windows BBS starts a door: the test listens, accepts the caller's
// connection, writes the accepted socket's handle into DOOR32.SYS (comm type
// 2), and starts the door with handle inheritance. The test holds the
// caller's end and asserts the bytes that cross it; they are the bytes the
// Linux door sends for the same keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/windows_door.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

using namespace menu_bytes;

TEST(InheritedSocketVisitTest, TheMenuBytesAreTheLinuxDoorsAndQuitReturnsTheSocket) {
  StagedDoor staged;
  // The SysOp's opening screen comes first; its byte 255 is doubled on the
  // telnet line.
  staged.dir.Write("LOGO.ANS", "Welcome \xFF!\r\n");
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted)) << line.Received() << "\n"
                                                << staged.dir.Read("DEZEVOZ.LOG");

  std::string expected = kGreeting;
  expected += kStartColours;
  expected += kLoading;
  expected += "Welcome \xFF\xFF!\r\n";
  expected += "\x1b[0m";
  const std::string golden = TestData("golden/menu_ansi_plain.bin");
  ASSERT_FALSE(golden.empty());
  expected += golden;
  expected += "\x1b[12;27f" + std::string(kFirstItemHighlighted);
  EXPECT_EQ(line.Received().substr(0, expected.size()), expected);
  EXPECT_TRUE(staged.dir.Exists("INUSE.FLG"));

  line.Type("q");
  ASSERT_TRUE(line.SeesOnScreen("Are You Sure?"));
  line.Type("y");
  ASSERT_TRUE(line.SeesOnScreen("·∙≈ Returning To Test BBS... ≈∙·"));
  EXPECT_EQ(door.Wait(), 0);

  // The BBS still owns a working connection: the door neither closed nor
  // shut it down.
  EXPECT_FALSE(line.ReadUntil([] { return false; }, 500ms));
  EXPECT_FALSE(line.Ended());
  const std::string after_the_door = "back at the BBS";
  EXPECT_EQ(send(static_cast<SOCKET>(line.DoorHandle()), after_the_door.data(),
                 static_cast<int>(after_the_door.size()), 0),
            static_cast<int>(after_the_door.size()));
  EXPECT_TRUE(line.Gets(after_the_door, 10s));

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox entered DezEvoz.  [38400 baud]  [ANSI]")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(InheritedSocketVisitTest, CarrierLossInTheMenuEndsTheVisitWithTheLogLineAndNoFlag) {
  StagedDoor staged;
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted)) << line.Received() << "\n"
                                                << staged.dir.Read("DEZEVOZ.LOG");
  ASSERT_TRUE(staged.dir.Exists("INUSE.FLG"));

  // A down arrow: Leave drawn plain, the bar on View.
  const size_t mark = line.Received().size();
  line.Type("\x1b[B");
  const std::string moved =
      "\x1b[12;27f" + std::string(kLeavePlain) + "\x1b[13;27f" + std::string(kViewHighlighted);
  ASSERT_TRUE(line.ReadUntil([&] { return line.Received().size() >= mark + moved.size(); }));
  EXPECT_EQ(line.Received().substr(mark), moved);

  const auto dropped = Clock::now();
  line.CloseCaller();
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_LT(*door.ended_at() - dropped, 10s);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Lost carrier.")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(InheritedSocketVisitTest, TerminateCallShutsTheConnectionDown) {
  StagedDoor staged({"HangupAllowed=yes"});
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted)) << line.Received() << "\n"
                                                << staged.dir.Read("DEZEVOZ.LOG");
  line.Type("t");
  ASSERT_TRUE(line.SeesOnScreen("Are You Sure?"));
  const size_t mark = line.Received().size();
  line.Type("y");
  // The confirmation leaves the cursor at 36, 19; the goodbye is framed at
  // row 23; then the connection ends, a second before the door does.
  const std::string goodbye = "\x1b[19;36f\x1b[23;31f" + std::string(kHangUpNow);
  EXPECT_FALSE(line.ReadUntil([] { return false; }, 30s));
  ASSERT_TRUE(line.Ended());
  EXPECT_EQ(line.Received().substr(mark), goodbye);
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_LT(*line.ended_at(), *door.ended_at());

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Disconnecting user...")) << log;
  EXPECT_FALSE(Contains(log, "Unable to hang up modem")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

}  // namespace
}  // namespace test
