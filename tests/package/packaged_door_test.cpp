// SPDX-License-Identifier: MIT
// The Debian package's programs as a SysOp meets them: the tool it put on
// the PATH makes a door directory whose link names the door at its fixed
// path, and a caller's visit through that link reaches the menu and leaves.
//
// make package-test runs this against the installed amd64 package
// (DEZEVOZ_PACKAGE_ROOT=/) and against the arm64 package unpacked into a
// directory, whose programs run under qemu-user (DEZEVOZ_PROGRAM_RUNNER,
// the emulator's command line).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the package's files are: "/" once installed.
std::string PackageRoot() {
  const char* root = std::getenv("DEZEVOZ_PACKAGE_ROOT");
  return root != nullptr ? fs::weakly_canonical(root).string() : std::string();
}

// The emulator that runs the package's programs, split at blanks; none for
// the machine's own architecture.
std::vector<std::string> Runner() {
  std::vector<std::string> words;
  const char* runner = std::getenv("DEZEVOZ_PROGRAM_RUNNER");
  std::istringstream in(runner != nullptr ? runner : "");
  for (std::string word; in >> word;) words.push_back(word);
  // The emulator by a bare name is looked for on the PATH.
  const char* path = std::getenv("PATH");
  if (!words.empty() && words.front().find('/') == std::string::npos && path != nullptr) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      const fs::path candidate = fs::path(dir) / words.front();
      if (access(candidate.c_str(), X_OK) == 0) {
        words.front() = candidate.string();
        break;
      }
    }
  }
  return words;
}

std::string InPackage(const std::string& path) {
  return (fs::path(PackageRoot()) / path).string();
}

// program with args, through the runner when there is one.
PtyProcess::Options RunProgram(const std::string& program, const std::vector<std::string>& args) {
  PtyProcess::Options o;
  std::vector<std::string> line = Runner();
  line.push_back(program);
  line.insert(line.end(), args.begin(), args.end());
  o.program = line.front();
  o.args.assign(line.begin() + 1, line.end());
  return o;
}

struct ToolResult {
  std::optional<int> rc;
  std::string out;
};

ToolResult Tool(const std::vector<std::string>& args) {
  PtyProcess::Options o = RunProgram(InPackage("usr/bin/dezevoz-config"), args);
  o.use_pty = false;
  o.cwd = "/";
  PtyProcess tool(o);
  ToolResult r;
  // Under an emulator the tool takes longer to start; the limit is generous.
  r.rc = tool.Wait(120s);
  r.out = tool.output();
  return r;
}

class PackagedDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PackageRoot().empty()) << "DEZEVOZ_PACKAGE_ROOT names no package tree";
    dir_ = root_.File("note");
  }
  TempDir root_;
  std::string dir_;
};

TEST_F(PackagedDoorTest, InitLinksTheDoorDirectoryToTheDoorsFixedPath) {
  const ToolResult init = Tool({"init", dir_});
  ASSERT_EQ(init.rc, 0) << init.out;
  EXPECT_EQ(fs::read_symlink(dir_ + "/dezevoz"), InPackage("usr/lib/dezevoz/dezevoz")) << init.out;
  const ToolResult check = Tool({"check", dir_});
  EXPECT_EQ(check.rc, 0) << check.out;
  EXPECT_NE(check.out.find("A visit would start."), std::string::npos) << check.out;
}

TEST_F(PackagedDoorTest, AVisitThroughTheLinkReachesTheMenuAndLeaves) {
  ASSERT_EQ(Tool({"init", dir_}).rc, 0);
  ASSERT_EQ(Tool({"set", dir_ + "/DEZEVOZ.CFG", "SysopName=Sam Sysop", "BbsName=Test BBS"}).rc,
            0);
  TempDir node;
  node.Write("DOOR.SYS", DoorSys({.port = "COM1:", .name = "JANE DOE"}));
  PtyProcess::Options o = RunProgram(dir_ + "/dezevoz", {"/X", "/P" + node.path(), "/N1"});
  o.cwd = node.path();
  PtyProcess door(o);
  const auto shows = [](const char* text) {
    return [text](const std::string& out) { return ScreenOf(out, false).Contains(text); };
  };
  ASSERT_TRUE(door.ReadUntil(shows("Quit To BBS"), 120s)) << ScreenOf(door.output(), false).Text();
  door.Write("\x1b");
  ASSERT_TRUE(door.ReadUntil(shows("Are You Sure?"), 120s))
      << ScreenOf(door.output(), false).Text();
  door.Write("y");
  EXPECT_EQ(door.Wait(120s), 0);
  TempDir in(dir_ + "/");
  EXPECT_NE(in.Read("DEZEVOZ.LOG").find("Jane Doe entered DezEvoz."), std::string::npos);
  EXPECT_TRUE(in.Exists("DEZEVOZ.DAT"));
}

TEST_F(PackagedDoorTest, TheTelnetScriptIsOnThePathAndRuns) {
  const std::string script = InPackage("usr/bin/dezevoz-telnet-door");
  struct stat st {};
  ASSERT_EQ(stat(script.c_str(), &st), 0) << script;
  EXPECT_NE(st.st_mode & S_IXOTH, 0u) << script;
  // Without a door directory it says how it is called and fails.
  PtyProcess::Options o;
  o.program = script;
  o.use_pty = false;
  PtyProcess run(o);
  EXPECT_EQ(run.Wait(60s), 2);
}

}  // namespace
}  // namespace test
