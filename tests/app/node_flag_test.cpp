// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/node_flag.h"
#include "setup/session.h"
#include "term/status.h"
#include "tests/support/harness.h"
#include "tests/support/paging_bytes.h"

namespace {

// Builds a flag by hand, low byte first: four bytes of day, then two of minute. Minute 780 is
// 0x030C and is stored as 0C 03. Spelling the bytes out here keeps the expected values independent
// of the door's own writer.
std::string FlagBytes(int32_t day, int minute) {
  std::string b(6, '\0');
  const auto d = static_cast<uint32_t>(day);
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<char>(d >> (8 * i));
  b[4] = static_cast<char>(minute & 0xFF);
  b[5] = static_cast<char>(minute >> 8);
  return b;
}

constexpr const char* kBusy =
    "Someone Is Currently Using This Door On Another Node.  Please Try Again Later.\r\n\r\n";

// The caller came in at the clock's time with the given minutes left.
void Enter(test::DoorHarness& h, platform::DateTime at, int16_t minutes_left) {
  h.clock.SetDateTime(at);
  h.ChangeCaller([&](setup::CallerInfo& who) { who.TimeLeft = minutes_left; });
  h.session.PublishToTerminal();
  h.term.status.StartMs = h.term.clock.MonotonicMs();
  h.driver.Receive(" ");  // for the busy pause
}

const int32_t kToday = app::DateToDayNumber(1996, 3, 5);  // the clock's day: noon, minute 720

struct FlagCase {
  const char* name;
  bool file;          // a flag is there before the check
  std::string bytes;  // its content
  bool busy;
};

TEST(NodeFlagTest, BusyRule) {
  const FlagCase cases[] = {
      {"no flag", false, "", false},
      {"empty flag", true, "", false},
      {"ended a minute ago", true, FlagBytes(kToday, 719), false},
      {"ends this minute", true, FlagBytes(kToday, 720), true},
      {"ends next minute", true, FlagBytes(kToday, 721), true},
      {"ended yesterday at midnight", true, FlagBytes(kToday - 1, 1440), false},
      {"ends tomorrow at 0:00", true, FlagBytes(kToday + 1, 0), true},
      {"day only, minute missing", true, FlagBytes(kToday, 900).substr(0, 4), false},
      {"five bytes", true, FlagBytes(kToday + 1, 900).substr(0, 5), true},
      {"three bytes", true, FlagBytes(kToday + 1, 900).substr(0, 3), false},
      {"longer than six bytes", true, FlagBytes(kToday, 721) + "junk", true},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoorHarness h;
    Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
    if (c.file) h.dir.Write("INUSE.FLG", c.bytes);
    const int rc = h.Run([&] { app::CheckNodeInUse(h.door); });
    if (c.busy) {
      EXPECT_EQ(rc, 0);
      EXPECT_FALSE(h.door.Flag.Owned);
      EXPECT_EQ(h.dir.Read("INUSE.FLG"), c.bytes) << "a refused node changed the flag";
      EXPECT_NE(test::Plain(h.Sent()).find(kBusy), std::string::npos);
      EXPECT_FALSE(h.dir.Exists("LOG.TXT")) << "a refused node logged";
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_TRUE(h.door.Flag.Owned);
      EXPECT_EQ(h.dir.Read("INUSE.FLG"), FlagBytes(kToday, 780));
      EXPECT_EQ(h.Sent(), "");
    }
  }
}

struct EndCase {
  const char* name;
  platform::DateTime at;
  int16_t minutes_left;
  int32_t end_day;
  int end_minute;
};

// The end is the start minute plus the minutes left, carried over into days. Minutes run from 1 to
// 1440 after a carry, so midnight belongs to the day that ends: 23:50 is 1430, and 10 more give
// 1440 on the same day, 11 give minute 1 of the next. From 23:00, 1380 + 1501 = 2881 crosses two
// midnights. Negative time left counts as 0.
TEST(NodeFlagTest, EndOfVisit) {
  const int32_t day = app::DateToDayNumber(1999, 12, 31);
  const EndCase cases[] = {
      {"23:50 with 30 minutes", {1999, 12, 31, 23, 50, 0, 0}, 30, day + 1, 20},
      {"up to midnight", {1999, 12, 31, 23, 50, 0, 0}, 10, day, 1440},
      {"a minute past midnight", {1999, 12, 31, 23, 50, 0, 0}, 11, day + 1, 1},
      {"to the next midnight", {1999, 12, 31, 23, 0, 0, 0}, 1500, day + 1, 1440},
      {"over two midnights", {1999, 12, 31, 23, 0, 0, 0}, 1501, day + 2, 1},
      {"no time left", {1999, 12, 31, 8, 30, 0, 0}, 0, day, 510},
      // A drop file without time: the visit runs out now.
      {"negative time left", {1999, 12, 31, 8, 30, 0, 0}, -5, day, 510},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoorHarness h;
    Enter(h, c.at, c.minutes_left);
    ASSERT_EQ(h.Run([&] { app::CheckNodeInUse(h.door); }), -1);
    EXPECT_EQ(h.dir.Read("INUSE.FLG"), FlagBytes(c.end_day, c.end_minute));
  }
}

TEST(NodeFlagTest, AsciiCallerTurnedAwaySeesTheSentenceBlanksAndPause) {
  test::DoorHarness h;
  h.Remote(1);
  Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
  h.dir.Write("INUSE.FLG", FlagBytes(kToday, 800));
  EXPECT_EQ(h.Run([&] { app::CheckNodeInUse(h.door); }), 0);
  std::string expected = "\x0C" + std::string(kBusy) + std::string(35, ' ') + "[PauSeD]";
  for (int i = 0; i < 8; ++i) expected += "\b \b";
  EXPECT_EQ(h.Sent(), expected);
  // A busy node is no failure: nothing for the system log.
  EXPECT_TRUE(h.traces.empty());
}

TEST(NodeFlagTest, AnsiCallerTurnedAwaySeesTheSysopsInUseScreen) {
  test::DoorHarness h;
  Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
  h.dir.Write("INUSE.FLG", FlagBytes(kToday, 800));
  h.dir.Write("INUSE.ANS", "\x1b[1;31mBUSY, TRY LATER");
  h.dir.Write("INUSE.ASC", "the ASCII screen");
  EXPECT_EQ(h.Run([&] { app::CheckNodeInUse(h.door); }), 0);
  const std::string sent = h.Sent();
  const size_t shown = sent.find("\x1b[1;31mBUSY, TRY LATER");
  ASSERT_NE(shown, std::string::npos);
  EXPECT_EQ(sent.find("Someone Is"), std::string::npos);
  EXPECT_EQ(sent.find("ASCII screen"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[35C", shown), std::string::npos);
  EXPECT_NE(test::Plain(sent).find("[PauSeD]"), std::string::npos);
}

// The SysOp's busy screen is named with the caller's extension, so it is
// paged at every level: 30 lines stop at "More?" after 23, then the pause.
struct BusyScreenCase {
  uint8_t level;
  const char* file;
  const char* other;  // another level's screen, never shown
};

class BusyScreenTest : public ::testing::TestWithParam<BusyScreenCase> {};

TEST_P(BusyScreenTest, IsPagedAtEveryLevel) {
  const BusyScreenCase& c = GetParam();
  test::DoorHarness h;
  h.Remote(c.level);
  h.clock.SetDateTime({1996, 3, 5, 12, 0, 0, 0});
  h.term.status.StartMs = h.term.clock.MonotonicMs();
  h.dir.Write("INUSE.FLG", FlagBytes(kToday, 800));
  h.dir.Write(c.file, test::paging_bytes::Lines(1, 30));
  h.dir.Write(c.other, "the other level's screen");
  h.driver.Receive("\r", 100);  // at "More?"
  h.driver.Receive(" ", 200);   // at the pause
  EXPECT_EQ(h.Run([&] { app::CheckNodeInUse(h.door); }), 0);
  const bool ansi = c.level >= 3;
  std::string expected = ansi ? "\x1b[2J\x1b[H" : "\x0C";
  expected += test::paging_bytes::Lines(1, 23) + test::paging_bytes::kMore;
  // The prompt gives the text its colour back.
  if (ansi) expected += "\x1b[0m";
  expected += test::paging_bytes::MoreErased() + test::paging_bytes::Lines(24, 30);
  if (ansi) {
    expected += "\x1b[35C\x1b[0;1m[\x1b[1;35mP\x1b[0;35mau\x1b[1mS\x1b[0;35me\x1b[1mD\x1b[37m]";
  } else {
    expected += std::string(35, ' ') + "[PauSeD]";
  }
  for (int i = 0; i < 8; ++i) expected += "\b \b";
  EXPECT_EQ(h.Sent(), expected);
  EXPECT_EQ(h.dir.Read("INUSE.FLG"), FlagBytes(kToday, 800));
}

INSTANTIATE_TEST_SUITE_P(NodeFlag, BusyScreenTest,
                         ::testing::Values(BusyScreenCase{1, "INUSE", "INUSE.ASC"},
                                           BusyScreenCase{2, "INUSE.ASC", "INUSE"},
                                           BusyScreenCase{3, "INUSE.ANS", "INUSE.ASC"},
                                           BusyScreenCase{4, "INUSE.MUS", "INUSE.ANS"},
                                           BusyScreenCase{5, "INUSE.ANS", "INUSE.MUS"}));

// A refused caller who drops carrier during the busy pause must not remove
// the flag of the caller inside.
TEST(NodeFlagTest, ARefusedNodeLeavesTheFlagHoweverItEnds) {
  test::DoorHarness h;
  h.Remote(1);
  h.clock.SetDateTime({1996, 3, 5, 12, 0, 0, 0});
  h.term.status.StartMs = h.term.clock.MonotonicMs();
  h.driver.DropCarrierAt(h.clock.MonotonicMs() + 2000);
  h.dir.Write("INUSE.FLG", FlagBytes(kToday, 800));
  EXPECT_EQ(h.Run([&] { app::CheckNodeInUse(h.door); }), 0);
  EXPECT_NE(h.Log().find("Lost carrier."), std::string::npos);
  EXPECT_EQ(h.dir.Read("INUSE.FLG"), FlagBytes(kToday, 800));
}

// The flag's own exit routine gives it back on every way out, not only the
// shutdown's and the fatal report's.
TEST(NodeFlagTest, AnyEndOfTheAdmittedVisitRemovesTheFlag) {
  test::DoorHarness h;
  Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
  EXPECT_EQ(h.Run([&] {
    app::CheckNodeInUse(h.door);
    ASSERT_TRUE(h.dir.Exists("INUSE.FLG"));
    platform::EndProgram(3);
  }),
            3);
  EXPECT_FALSE(h.dir.Exists("INUSE.FLG"));
  EXPECT_FALSE(h.door.Flag.Owned);
}

TEST(NodeFlagTest, TheAdmittedNodesShutdownRemovesTheFlag) {
  test::DoorHarness h;
  Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
  ASSERT_EQ(h.Run([&] { app::CheckNodeInUse(h.door); }), -1);
  ASSERT_TRUE(h.dir.Exists("INUSE.FLG"));
  // Shutdown needs a Run of its own, since it ends the visit with code 0 and does not come back to
  // its caller.
  EXPECT_EQ(h.Run([&] { setup::DoorShutdown(h.session); }), 0);
  EXPECT_FALSE(h.dir.Exists("INUSE.FLG"));
}

TEST(NodeFlagTest, AFlagThatCannotBeOpenedEndsTheVisitAsAFatalError) {
  test::DoorHarness h;
  Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
  h.session.SetDoorDirectory(h.dir.File("no-such-directory/"));
  try {
    app::CheckNodeInUse(h.door);
    FAIL() << "admitted without a flag";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.error.code, 2);
  }
  EXPECT_FALSE(h.door.Flag.Owned);
}

// True once process pid has the flag at path open while another holds its
// lock: the door tries the lock again and again without blocking (so that a
// signal can end the wait), keeping its descriptor meanwhile. A descriptor
// inherited from the holder shows the holder's lock in its fdinfo and does
// not count; nor does one closed while it is looked at (the inherited one
// goes first thing in the child), whose fdinfo cannot be read any more, nor
// one whose number was taken meanwhile by another file.
bool WaitsForLock(pid_t pid, const std::string& path) {
  std::error_code ec;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    if (std::filesystem::read_symlink(entry.path(), ec) != path) continue;
    std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
    std::string line;
    bool read = false;
    bool locked = false;
    while (std::getline(info, line)) {
      read = read || line.rfind("flags:", 0) == 0;
      locked = locked || line.rfind("lock:", 0) == 0;
    }
    if (!read || locked) continue;
    if (std::filesystem::read_symlink(entry.path(), ec) == path) return true;
  }
  return false;
}

// A node that waited for the lock while the node inside left and a third came
// in must read the third's flag, not the deleted one it first opened.
TEST(NodeFlagTest, ANodeWaitingWhileTheFlagIsReplacedReadsTheNewFlag) {
  test::TempDir shared;
  const std::string path = shared.File("INUSE.FLG");
  shared.Write("INUSE.FLG", FlagBytes(kToday, 700));  // ended: a visit that overstayed
  const int held = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(held);  // the lock stays with the parent's descriptor alone
    int code = 9;
    try {
      test::DoorHarness h;
      h.session.SetDoorDirectory(shared.path());
      Enter(h, {1996, 3, 5, 12, 0, 0, 0}, 60);
      bool admitted = false;
      const int rc = h.Run([&] {
        app::CheckNodeInUse(h.door);
        admitted = true;
      });
      code = admitted ? 1 : rc == 0 ? 0 : 8;
    } catch (...) {
    }
    ::_exit(code);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!WaitsForLock(child, path) && std::chrono::steady_clock::now() < deadline) ::sched_yield();
  EXPECT_TRUE(WaitsForLock(child, path));
  // The node inside leaves and a third node comes in at once.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  shared.Write("INUSE.FLG", FlagBytes(kToday, 800));
  ::close(held);

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "admitted beside the node inside";
  EXPECT_EQ(shared.Read("INUSE.FLG"), FlagBytes(kToday, 800));
}

// Reads one byte per child from fd, giving up after a generous time.
bool ReadReports(int fd, size_t count, std::string& out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (out.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted call goes back to the clock check above.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // End of file means that every writer has gone, so missing reports will not come and there is
    // no point in waiting.
    if (n <= 0) return false;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Many nodes starting at the same moment: exactly one gets in.
TEST(NodeFlagTest, OfManyNodesStartingTogetherExactlyOneIsAdmitted) {
  constexpr int kNodes = 12;
  test::TempDir shared;
  int start[2], reports[2], go[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(reports), 0);
  ASSERT_EQ(::pipe(go), 0);

  std::vector<pid_t> children;
  for (int i = 0; i < kNodes; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      ::close(reports[0]);
      ::close(go[1]);
      int code = 0;
      try {
        test::DoorHarness h;
        h.session.SetDoorDirectory(shared.path());
        // Each node's own minutes left, so the flag tells who wrote it.
        Enter(h, {1996, 3, 5, 12, 0, 0, 0}, static_cast<int16_t>(10 + i));
        char c;
        while (::read(start[0], &c, 1) < 0) {
        }
        bool admitted = false;
        const int rc = h.Run([&] {
          app::CheckNodeInUse(h.door);
          admitted = true;
        });
        char report = 'X';
        if (admitted) {
          report = static_cast<char>('A' + i);
        } else if (rc == 0 && test::Plain(h.Sent()).find(kBusy) != std::string::npos) {
          report = 'b';
        }
        if (::write(reports[1], &report, 1) != 1) code = 2;
        if (admitted) {
          while (::read(go[0], &c, 1) != 0) {
          }
          if (h.Run([&] { setup::DoorShutdown(h.session); }) != 0) code = 3;
        }
      } catch (...) {
        code = 4;  // never back into the test runner from a child
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(reports[1]);
  ::close(go[0]);
  ::close(start[1]);  // every node starts now

  std::string got;
  const bool all_reported = ReadReports(reports[0], kNodes, got);
  int admitted = 0;
  int winner = -1;
  for (char r : got) {
    if (r >= 'A' && r < 'A' + kNodes) {
      ++admitted;
      winner = r - 'A';
    }
  }
  EXPECT_TRUE(all_reported) << got;
  EXPECT_EQ(admitted, 1) << got;
  EXPECT_EQ(std::count(got.begin(), got.end(), 'b'), kNodes - 1) << got;
  if (winner >= 0) {
    // 12:00 plus the winner's own minutes.
    EXPECT_EQ(shared.Read("INUSE.FLG"), FlagBytes(kToday, 720 + 10 + winner));
  }
  ::close(go[1]);  // the node inside may leave now
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ::close(reports[0]);
  EXPECT_FALSE(shared.Exists("INUSE.FLG"));
}

}  // namespace
