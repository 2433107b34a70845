// SPDX-License-Identifier: MIT
// Which directory is the door directory: the one the door was started
// through, links and all, so that one installed binary serves several door
// directories each with its own data.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "dezevoz_install.h"
#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

bool LocalMenuShown(const std::string& out) {
  return ScreenOf(out).Contains("Quit To BBS");
}

// The installed binary in a program directory of its own, and a door
// directory that holds only a link to it.
struct LinkedDoor {
  LinkedDoor() {
    std::filesystem::rename(door.door(), program.File("dezevoz"));
    std::filesystem::create_symlink(program.File("dezevoz"), door.door());
  }
  TempDir program;
  StagedDoor door;
  TempDir elsewhere;  // the current directory: neither of the two
};

TEST(DoorDirectoryTest, IsTheDirectoryOfTheLinkTheDoorWasStartedThrough) {
  LinkedDoor linked;
  PtyProcess::Options o = linked.door.Options({"/L"});
  o.cwd = linked.elsewhere.path();
  PtyProcess door(o);
  ASSERT_TRUE(door.ReadUntil(LocalMenuShown)) << ScreenOf(door.output()).Text();
  door.Write("\x1b");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);
  // The note file is created in the door directory, nothing beside the binary.
  EXPECT_TRUE(linked.door.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(linked.program.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(linked.elsewhere.Exists("DEZEVOZ.DAT"));
}

// Found through PATH by a bare name, the door has no path of its own to go
// by: the system's name of the program file decides.
TEST(DoorDirectoryTest, StartedByABareNameIsWhereTheProgramFileIs) {
  LinkedDoor linked;
  PtyProcess::Options o = linked.door.Options({"/L"});
  o.cwd = linked.elsewhere.path();
  o.argv0 = "dezevoz";
  o.env = {"PATH=" + linked.door.dir.path()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  // The program directory has no configuration.
  const VtScreen screen = ScreenOf(PictureOnly(door.output()));
  EXPECT_TRUE(screen.Contains("Unable to locate DEZEVOZ.CFG!")) << screen.Text();
}

// ---- the installed program ----

// make install into a prefix, and a door directory made by the installed
// tool, linked to the installed door.
struct Installation {
  Installation() {
    const std::string install = std::string("\"") + DEZEVOZ_CMAKE_COMMAND + "\" --install \"" +
                                DEZEVOZ_BINARY_DIR + "\" --prefix \"" + prefix.path() +
                                "\" >/dev/null 2>&1";
    installed = std::system(install.c_str()) == 0;
    door_dir = prefix.File("doors/note");
    const std::string tool = prefix.File(DEZEVOZ_TOOL_DIR) + "/dezevoz-config";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null_device = ::open("/dev/null", O_WRONLY);
      if (null_device >= 0) ::dup2(null_device, 1);
      ::execl(tool.c_str(), tool.c_str(), "init", door_dir.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    installed = installed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    program = std::filesystem::read_symlink(door_dir + "/dezevoz").string();
  }
  TempDir prefix;
  bool installed = false;
  std::string door_dir;  // without a final slash, as the SysOp types it
  std::string program;   // the installed door
  TempDir elsewhere;     // the current directory
};

struct Start {
  const char* name;
  // How the door is started (path or argv0 and PATH) and what the hint says
  // after "no DEZEVOZ.CFG (...); ".
  std::function<void(const Installation&, PtyProcess::Options&)> start;
  std::function<std::string(const Installation&)> hint;
};

std::string InstalledAdvice(const Installation& i) {
  return "the door was started as its installed program " + i.program +
         ", which has no door directory of its own: make one with: dezevoz-config init DIR, "
         "then start the door through DIR/dezevoz";
}

const Start kStarts[] = {
    {"by_its_installed_path",
     [](const Installation& i, PtyProcess::Options& o) { o.program = i.program; }, InstalledAdvice},
    {"by_a_bare_name_on_the_path",
     [](const Installation& i, PtyProcess::Options& o) {
       o.program = i.program;
       o.argv0 = "dezevoz";
       o.env = {"PATH=" + std::filesystem::path(i.program).parent_path().string()};
     },
     InstalledAdvice},
    {"through_the_link_of_a_door_directory",
     [](const Installation& i, PtyProcess::Options& o) { o.program = i.door_dir + "/dezevoz"; },
     [](const Installation& i) { return "create one with: dezevoz-config init " + i.door_dir; }},
};

class MissingConfigurationTest : public ::testing::TestWithParam<Start> {};

TEST_P(MissingConfigurationTest, TheHintNeverProposesToInitTheInstallation) {
  Installation i;
  ASSERT_TRUE(i.installed);
  std::filesystem::remove(i.door_dir + "/DEZEVOZ.CFG");
  PtyProcess::Options o;
  o.args = {"/L"};
  o.cwd = i.elsewhere.path();
  o.stderr_file = i.elsewhere.File("stderr.txt");
  GetParam().start(i, o);
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  const std::string err = i.elsewhere.Read("stderr.txt");
  const std::string program_dir = std::filesystem::path(i.program).parent_path().string();
  const std::string tried = std::string(GetParam().name) == "through_the_link_of_a_door_directory"
                                ? i.door_dir
                                : program_dir;
  EXPECT_EQ(err, "dezevoz: node 1: no DEZEVOZ.CFG (" + i.elsewhere.File("DEZEVOZ.CFG") +
                     ": No such file or directory, " + tried +
                     "/DEZEVOZ.CFG: No such file or directory); " + GetParam().hint(i) + "\n");
  EXPECT_EQ(err.find("init " + program_dir), std::string::npos) << err;
  // Nothing was written into the installation.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_dir),
                          std::filesystem::directory_iterator()),
            1);
}

INSTANTIATE_TEST_SUITE_P(Starts, MissingConfigurationTest, ::testing::ValuesIn(kStarts),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A configuration in the current directory lets the installed program start
// a visit, but its directory holds no header: the hint is the same.
TEST(InstalledProgramTest, AMissingHeaderBesideItIsNotToBeWrittenThere) {
  Installation i;
  ASSERT_TRUE(i.installed);
  std::filesystem::copy_file(i.door_dir + "/DEZEVOZ.CFG", i.elsewhere.File("DEZEVOZ.CFG"));
  PtyProcess::Options o;
  o.program = i.program;
  o.args = {"/L"};
  o.cwd = i.elsewhere.path();
  o.stderr_file = i.elsewhere.File("stderr.txt");
  PtyProcess door(o);
  ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
    return ScreenOf(out).Contains("Unable To Find DEZEVOZ.HDR!");
  })) << ScreenOf(door.output()).Text();
  door.Write("\r");
  EXPECT_EQ(door.Wait(), 0);
  const std::string program_dir = std::filesystem::path(i.program).parent_path().string();
  EXPECT_EQ(i.elsewhere.Read("stderr.txt"),
            "dezevoz: node 1: no DEZEVOZ.HDR in " + program_dir + "; " + InstalledAdvice(i) + "\n");
}

}  // namespace
}  // namespace test
