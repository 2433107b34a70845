// SPDX-License-Identifier: MIT
// The maintenance tool while the real door serves a caller: a door that
// answers on its node's console socket is a caller inside, never a crash,
// whoever looks; where nothing can be told (another user's socket, a door
// directory too deep for a socket) the tool says so instead of guessing, and
// unlock --force never takes a live visit's flag.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

constexpr int kNobody = 65534;

// A door directory made by init, and the real door started through its link
// for a caller on the BBS's pty, waiting at the main menu.
class LiveVisit {
 public:
  explicit LiveVisit(const std::string& name = "note") : dir_(root_.path() + name) {
    const ToolRun init = Tool({"init", dir_});
    EXPECT_EQ(init.rc, 0) << init.err;
    node_.Write("DOOR.SYS", DoorSys({.port = "COM1:", .name = "JANE DOE"}));
    PtyProcess::Options o;
    o.program = dir_ + "/dezevoz";
    o.args = {"/X", "/P" + node_.path(), "/N1"};
    o.cwd = node_.path();
    door_ = std::make_unique<PtyProcess>(o);
    at_menu_ = door_->ReadUntil(
        [](const std::string& out) { return ScreenOf(out, false).Contains("Quit To BBS"); });
  }
  LiveVisit(const LiveVisit&) = delete;
  LiveVisit& operator=(const LiveVisit&) = delete;

  bool AtMenu() const { return at_menu_; }
  const std::string& dir() const { return dir_; }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  bool FlagThere() const { return std::filesystem::exists(In("INUSE.FLG")); }
  std::string Screen() const { return ScreenOf(door_->output(), false).Text(); }

  // The caller goes back to the BBS; the door's exit code.
  std::optional<int> Leave() {
    door_->Write("\x1b");
    EXPECT_TRUE(door_->ReadUntil(
        [](const std::string& out) { return ScreenOf(out, false).Contains("Are You Sure?"); }));
    door_->Write("y");
    return door_->Wait();
  }

 private:
  TempDir root_;
  TempDir node_;
  std::string dir_;
  std::unique_ptr<PtyProcess> door_;
  bool at_menu_ = false;
};

bool StartsWithAny(const ToolRun& r, const std::string& prefix) {
  for (const std::string& line : r.lines)
    if (line.starts_with(prefix)) return true;
  return false;
}

TEST(ToolsBesideALiveVisitTest, CheckByTheDoorsUserReportsTheCallerAndPasses) {
  LiveVisit visit;
  ASSERT_TRUE(visit.AtMenu()) << visit.Screen();
  const ToolRun r = Tool({"check", visit.dir()});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(r.Has("note: a door is running on node 1 (its console: dezevoz-config attach 1 " +
                    visit.dir() + ")"))
      << r.out;
  EXPECT_TRUE(StartsWithAny(r, "note: a caller is inside the door until ")) << r.out;
  EXPECT_EQ(r.out.find("problem:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("unlock"), std::string::npos) << r.out;
  EXPECT_EQ(r.lines.back(),
            "A caller is inside the door now; the next visit starts once they have left.");
  EXPECT_EQ(visit.Leave(), 0);
}

TEST(ToolsBesideALiveVisitTest, UnlockForceLeavesTheFlagOfTheCallerInside) {
  LiveVisit visit;
  ASSERT_TRUE(visit.AtMenu()) << visit.Screen();
  ASSERT_TRUE(visit.FlagThere());
  const ToolRun r = Tool({"unlock", "--force", visit.dir()});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.err.find("a door answers on the console of node 1 (" + visit.In("DEZEVOZ.N1.SCK") +
                       "): a caller is inside"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(visit.FlagThere());
  EXPECT_EQ(visit.Leave(), 0);
  EXPECT_FALSE(visit.FlagThere());
}

// The SysOp's own account is not the BBS's: the door's console socket turns
// it away, which says nothing about the door.
TEST(ToolsBesideALiveVisitTest, AnotherUserIsToldThatItCannotBeTold) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
  LiveVisit visit;
  ASSERT_TRUE(visit.AtMenu()) << visit.Screen();
  const ToolRun r = Tool({"check", visit.dir(), "--user", "root"}, {.uid = kNobody});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(
      r.Has("note: whether a door runs on node 1 cannot be told: this user may not "
            "connect to " +
            visit.In("DEZEVOZ.N1.SCK") +
            " (Permission denied): a door's console admits its own user and root alone"))
      << r.out;
  EXPECT_TRUE(StartsWithAny(r, "note: " + visit.In("INUSE.FLG") + " is in force until ")) << r.out;
  EXPECT_EQ(r.out.find("problem:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("unlock"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("left behind"), std::string::npos) << r.out;
  EXPECT_EQ(r.lines.back(),
            "Nothing found that would stop a visit, but 2 things could not be told (see the "
            "notes).");

  const ToolRun unlock = Tool({"unlock", "--force", visit.dir()}, {.uid = kNobody});
  EXPECT_EQ(unlock.rc, 1) << unlock.out;
  EXPECT_NE(unlock.err.find("whether a door runs on node 1 cannot be told"), std::string::npos)
      << unlock.err;
  EXPECT_TRUE(visit.FlagThere());
  EXPECT_EQ(visit.Leave(), 0);
}

// A path this long cannot name a socket: the door serves its caller without
// a console, and the flag it holds is not taken for a crash's.
TEST(ToolsBesideALiveVisitTest, ADoorWithoutAConsoleSocketIsNotTakenForACrash) {
  LiveVisit visit(std::string(100, 'd'));
  ASSERT_TRUE(visit.AtMenu()) << visit.Screen();
  ASSERT_GT(visit.In("DEZEVOZ.N1.SCK").size(), 108u);
  const ToolRun r = Tool({"check", visit.dir()});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(StartsWithAny(r, "note: " + visit.In("INUSE.FLG") + " is in force until ")) << r.out;
  const std::string why = "whether a door runs cannot be told (the path " +
                          visit.In("DEZEVOZ.N1.SCK") +
                          " is too long for a socket, so no door can listen there)";
  EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("problem:"), std::string::npos) << r.out;
  EXPECT_EQ(visit.Leave(), 0);
}

}  // namespace
}  // namespace test
