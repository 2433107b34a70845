// SPDX-License-Identifier: MIT
// Making a door directory with the tool and checking it: init gives a
// directory in which the first visit reaches the menu, check reads it as the
// door would and names each fault with its fix, set warns about values that
// are in range but would not work.
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/node_flag.h"
#include "platform/clock.h"
#include "setup/config.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int rc = -1;
  std::string out;
  std::string err;
  std::vector<std::string> lines;  // of out
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// dezevoz-config (the build's, or the one named) with args, run from cwd;
// what it printed.
ToolRun Tool(std::vector<std::string> args, const std::string& cwd = "/",
             const std::string& tool = ConfigTool()) {
  TempDir scratch;
  const std::string out_path = scratch.File("out"), err_path = scratch.File("err");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolRun r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = scratch.Read("out");
  r.err = scratch.Read("err");
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

std::string Sample(std::string_view name) {
  std::ifstream in(std::string(DEZEVOZ_TEST_DATA) + "/../../data/door/" + std::string(name),
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A door directory made by init inside a scratch directory; dir has no
// final slash, as a SysOp types it.
struct InitDoor {
  InitDoor() : dir(root.path() + "note") { init = Tool({"init", dir}); }
  std::string In(std::string_view name) const { return dir + "/" + std::string(name); }
  TempDir root;
  std::string dir;
  ToolRun init;
};

TEST(InitDirectory, MakesEveryFileAFirstVisitNeeds) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  const std::string door = fs::canonical(DoorBinary()).string();
  EXPECT_EQ(d.init.out, "Made " + d.dir + "/\nWrote " + d.In("DEZEVOZ.CFG") + "\nWrote " +
                            d.In("DEZEVOZ.HDR") + "\nWrote " + d.In("DEZEVOZ.FTR") +
                            "\nLinked " + d.In("dezevoz") + " -> " + door + "\n");
  setup::DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(d.root.Read("note/DEZEVOZ.CFG"), c));
  // Absolute, so that they stay in the door directory whatever the BBS's
  // current directory.
  EXPECT_EQ(c.BulletinBaseName, d.In("DEZEVOZ"));
  EXPECT_EQ(c.LogFileName, d.In("DEZEVOZ.LOG"));
  for (const char* name : {"DEZEVOZ.HDR", "DEZEVOZ.FTR"}) {
    ASSERT_FALSE(Sample(name).empty()) << name;
    EXPECT_EQ(d.root.Read(std::string("note/") + name), Sample(name)) << name;
  }
  EXPECT_EQ(fs::read_symlink(d.In("dezevoz")), door);
}

TEST(InitDirectory, KeepsEveryFileThatIsThereAndSaysSo) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "SysopName=Kept"}).rc, 0);
  fs::rename(d.In("DEZEVOZ.FTR"), d.In("dezevoz.ftr"));
  d.root.Write("note/dezevoz.ftr", "my footer");
  d.root.Write("note/DEZEVOZ.HDR", "my header");

  const ToolRun again = Tool({"init", d.dir});
  ASSERT_EQ(again.rc, 0) << again.err;
  EXPECT_EQ(again.out, "Kept " + d.In("DEZEVOZ.CFG") + " (already there; --force replaces it)\n" +
                           "Kept " + d.In("DEZEVOZ.HDR") + " (already there)\n" + "Kept " +
                           d.In("dezevoz.ftr") + " (already there)\n" + "Kept " +
                           d.In("dezevoz") + " (already there)\n");
  EXPECT_EQ(d.root.Read("note/DEZEVOZ.HDR"), "my header");
  EXPECT_EQ(d.root.Read("note/dezevoz.ftr"), "my footer");
  EXPECT_FALSE(d.root.Exists("note/DEZEVOZ.FTR"));
  setup::DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(d.root.Read("note/DEZEVOZ.CFG"), c));
  EXPECT_EQ(c.SysopName, "Kept");

  // --force gives a new configuration and still keeps the SysOp's files.
  ASSERT_EQ(Tool({"init", "--force", d.dir}).rc, 0);
  ASSERT_TRUE(setup::DecodeConfigRecord(d.root.Read("note/DEZEVOZ.CFG"), c));
  EXPECT_NE(c.SysopName, "Kept");
  EXPECT_EQ(d.root.Read("note/DEZEVOZ.HDR"), "my header");
}

// A caller on the BBS's pty, with the BBS's node directory for its current
// directory: the door started through the door directory's link reaches the
// menu, is left, and keeps its data in the door directory.
void VisitThroughTheLink(const std::string& door_dir) {
  TempDir node;
  node.Write("DOOR.SYS", DoorSys({.port = "COM1:", .name = "JANE DOE"}));
  PtyProcess::Options o;
  o.program = door_dir + "/dezevoz";
  o.args = {"/X", "/P" + node.path(), "/N1"};
  o.cwd = node.path();
  PtyProcess door(o);
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out, false).Contains("Quit To BBS"); }))
      << ScreenOf(door.output(), false).Text();
  door.Write("\x1b");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out, false).Contains("Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);
  TempDir in(door_dir + "/");
  EXPECT_NE(in.Read("DEZEVOZ.LOG").find("Jane Doe entered DezEvoz."), std::string::npos);
  EXPECT_TRUE(in.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(node.Exists("DEZEVOZ.DAT"));
}

TEST(InitDirectory, AVisitThroughTheLinkReachesTheMenuWithNoOtherStep) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "SysopName=Sam Sysop", "BbsName=Test BBS"}).rc, 0);
  VisitThroughTheLink(d.dir);
}

// make install into a prefix, then the tool from there: the door directory
// links to the installed door, holds every file, and the first visit works.
TEST(InstalledDoor, ADoorDirectoryMadeByTheInstalledToolServesAVisit) {
  TempDir prefix;
  const std::string install = std::string("\"") + DEZEVOZ_CMAKE_COMMAND + "\" --install \"" +
                              DEZEVOZ_BINARY_DIR + "\" --prefix \"" + prefix.path() +
                              "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  const std::string tool = prefix.File("bin/dezevoz-config");
  ASSERT_TRUE(fs::exists(tool));
  const std::string dir = prefix.File("doors/note");
  const ToolRun init = Tool({"init", dir}, "/", tool);
  ASSERT_EQ(init.rc, 0) << init.err;
  const fs::path door = fs::read_symlink(dir + "/dezevoz");
  EXPECT_EQ(door.filename(), "dezevoz");
  EXPECT_EQ(door.parent_path().filename(), "dezevoz");
  EXPECT_EQ(door.string().rfind(fs::canonical(prefix.path()).string(), 0), 0u) << door;
  EXPECT_TRUE(fs::is_regular_file(door)) << door;
  const ToolRun check = Tool({"check", dir}, "/", tool);
  EXPECT_EQ(check.rc, 0) << check.out;
  VisitThroughTheLink(dir);
}

TEST(InitDirectory, AConfigurationFileNameStillWritesOnlyThatFile) {
  TempDir root;
  const ToolRun r = Tool({"init", "MY.CFG"}, root.path());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote MY.CFG\n");
  EXPECT_TRUE(root.Exists("MY.CFG"));
  EXPECT_FALSE(root.Exists("DEZEVOZ.HDR"));
}

TEST(CheckDirectory, PassesADirectoryInitMade) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  const ToolRun r = Tool({"check", d.dir});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out.find("problem:"), std::string::npos) << r.out;
  EXPECT_EQ(r.lines.back(), "A visit would start.");
  EXPECT_TRUE(r.Has("ok: " + d.In("DEZEVOZ.CFG") + " is a configuration of version 0.05"))
      << r.out;
  EXPECT_TRUE(r.Has("note: no LOGO screen (it is optional)")) << r.out;
}

// A socket nobody listens on any more, as a door that crashed leaves it.
void PlantSocket(const std::string& path, bool listening) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  if (listening) {
    ASSERT_EQ(listen(fd, 1), 0);
    return;  // left open: the test's process is the running door
  }
  close(fd);
}

std::string FlagInForce() {
  const app::DayMinute now = app::DayMinuteAt(platform::SystemClock().Now());
  return app::EncodeFlag({now.day + 1, 0});
}

struct Fault {
  const char* name;
  std::function<void(const InitDoor&)> plant;
  std::function<std::string(const InitDoor&)> line;  // the whole line check prints
};

const Fault kFaults[] = {
    {"no_configuration", [](const InitDoor& d) { fs::remove(d.In("DEZEVOZ.CFG")); },
     [](const InitDoor& d) {
       return "problem: no DEZEVOZ.CFG in " + d.dir +
              "; fix: create one with: dezevoz-config init " + d.dir;
     }},
    {"wrong_version", [](const InitDoor& d) { d.root.Write("note/DEZEVOZ.CFG", "\1short"); },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.CFG") +
              " is not a configuration of version 0.05 (6 bytes, format byte 1); fix: write a "
              "new one with: dezevoz-config init --force " +
              d.In("DEZEVOZ.CFG");
     }},
    {"no_header", [](const InitDoor& d) { fs::remove(d.In("DEZEVOZ.HDR")); },
     [](const InitDoor& d) {
       return "problem: no DEZEVOZ.HDR in " + d.dir +
              ": the door ends every visit without the bulletin's header; fix: dezevoz-config "
              "init " +
              d.dir + " writes a sample";
     }},
    {"no_footer", [](const InitDoor& d) { fs::remove(d.In("DEZEVOZ.FTR")); },
     [](const InitDoor& d) {
       return "problem: no DEZEVOZ.FTR in " + d.dir +
              ": the door ends every visit without the bulletin's footer; fix: dezevoz-config "
              "init " +
              d.dir + " writes a sample";
     }},
    {"header_is_a_link",
     [](const InitDoor& d) {
       fs::remove(d.In("DEZEVOZ.HDR"));
       fs::create_symlink(d.In("DEZEVOZ.FTR"), d.In("DEZEVOZ.HDR"));
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.HDR") +
              " cannot be used: it is a symbolic link; fix: put a regular file there";
     }},
    {"log_directory_missing",
     [](const InitDoor& d) {
       ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "LogFileName=" + d.In("logs/note.log")}).rc,
                 0);
     },
     [](const InitDoor& d) {
       return "problem: the log " + d.In("logs/note.log") + ": the directory " + d.In("logs") +
              " does not exist; fix: mkdir -p " + d.In("logs") + " && chown " +
              getpwuid(geteuid())->pw_name + " " + d.In("logs") + ", or dezevoz-config set " +
              d.In("DEZEVOZ.CFG") + " LogFileName=...";
     }},
    {"bulletin_directory_missing",
     [](const InitDoor& d) {
       ASSERT_EQ(
           Tool({"set", d.In("DEZEVOZ.CFG"), "BulletinBaseName=" + d.In("text/NOTE")}).rc, 0);
     },
     [](const InitDoor& d) {
       return "problem: the bulletin " + d.In("text/NOTE.ANS") + ": the directory " +
              d.In("text") + " does not exist; fix: mkdir -p " + d.In("text") + " && chown " +
              getpwuid(geteuid())->pw_name + " " + d.In("text") + ", or dezevoz-config set " +
              d.In("DEZEVOZ.CFG") + " BulletinBaseName=...";
     }},
    {"stale_node_flag",
     [](const InitDoor& d) { d.root.Write("note/INUSE.FLG", FlagInForce()); },
     [](const InitDoor& d) {
       const app::DayMinute now = app::DayMinuteAt(platform::SystemClock().Now());
       return "problem: " + d.In("INUSE.FLG") + " is in force until " +
              app::DayNumberToText(now.day + 1) + " 00:00 but no door answers in " + d.dir +
              ": a visit that ended without its shutdown left it, and callers get the busy "
              "screen until then; fix: if no door runs on this directory: dezevoz-config "
              "unlock --force " +
              d.dir;
     }},
    {"console_socket_is_a_file",
     [](const InitDoor& d) { d.root.Write("note/DEZEVOZ.N3.SCK", ""); },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.N3.SCK") +
              " is not a socket: the SysOp console of node 3 cannot start; fix: rm " +
              d.In("DEZEVOZ.N3.SCK");
     }},
};

class CheckFindsFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CheckFindsFault, AndSaysHowToFixIt) {
  const Fault& f = GetParam();
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  f.plant(d);
  const ToolRun r = Tool({"check", d.dir});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_TRUE(r.Has(f.line(d))) << r.out << "\nwanted: " << f.line(d);
  int problems = 0;
  for (const std::string& line : r.lines) problems += line.starts_with("problem: ");
  EXPECT_EQ(problems, 1) << r.out;
  EXPECT_EQ(r.lines.back(), "1 problem: fix it before callers use the door.");
}

INSTANTIATE_TEST_SUITE_P(PlantedFaults, CheckFindsFault, ::testing::ValuesIn(kFaults),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The BBS's user is not the SysOp who made the directory.
TEST(CheckDirectory, JudgesForTheUserTheBbsRunsTheDoorAs) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == geteuid()) GTEST_SKIP() << "no other user";
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  fs::permissions(d.dir, fs::perms(0755));
  const ToolRun r = Tool({"check", d.dir, "--user", "nobody"});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_EQ(r.lines.front(), "Checking " + d.dir + " for nobody");
  EXPECT_TRUE(r.Has("problem: nobody may not create files in " + d.dir +
                    " (Permission denied): the door writes its note, flag and lists there; fix: "
                    "chown nobody " +
                    d.dir + " (or run dezevoz-config init as nobody)"))
      << r.out;
  // Readable by everybody, so the configuration is fine for nobody.
  EXPECT_TRUE(r.Has("ok: " + d.In("DEZEVOZ.CFG") + " is a configuration of version 0.05"));

  EXPECT_EQ(Tool({"check", d.dir, "--user", "no-such-user-here"}).rc, 2);
}

TEST(CheckDirectory, TellsLeftoversAndScreensWithoutFailing) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  PlantSocket(d.In("DEZEVOZ.N2.SCK"), false);
  d.root.Write("note/INUSE.FLG", app::EncodeFlag({1, 0}));
  d.root.Write("note/LOGO.ANS", "logo");
  d.root.Write("note/logo.asc", "logo");
  d.root.Write("note/GOODBYE", "bye");
  const ToolRun r = Tool({"check", d.dir});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(r.Has("note: " + d.In("DEZEVOZ.N2.SCK") +
                    " was left behind by a door that ended; the next door on node 2 replaces "
                    "it (or: rm " +
                    d.In("DEZEVOZ.N2.SCK") + ")"))
      << r.out;
  EXPECT_TRUE(r.Has("note: " + d.In("INUSE.FLG") +
                    " is left from a visit that has ended; the next visit takes it over"))
      << r.out;
  EXPECT_TRUE(r.Has("note: screen LOGO: logo.asc (ASCII callers), LOGO.ANS (ANSI, RIP callers); "
                    "none for plain, ANSI music callers"))
      << r.out;
  EXPECT_TRUE(
      r.Has("note: screen GOODBYE: GOODBYE (plain callers); none for ASCII, ANSI, ANSI music, "
            "RIP callers"))
      << r.out;
}

// A flag in force while a door answers on its console is a caller inside,
// not a leftover.
TEST(CheckDirectory, ARunningDoorIsNotTakenForACrash) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  PlantSocket(d.In("DEZEVOZ.N1.SCK"), true);
  d.root.Write("note/INUSE.FLG", FlagInForce());
  const ToolRun r = Tool({"check", d.dir});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_TRUE(r.Has("note: a door is running on node 1 (its console: dezevoz-config attach 1 " +
                    d.dir + ")"))
      << r.out;
  EXPECT_EQ(r.out.find("unlock --force"), std::string::npos) << r.out;
}

TEST(SetWarns, AboutValuesInRangeThatWouldNotWorkAndStillWritesThem) {
  TempDir root;
  ASSERT_EQ(Tool({"init", root.File("DEZEVOZ.CFG")}).rc, 0);
  struct Case {
    std::string setting;
    std::string warning;  // "" for none
  };
  const Case cases[] = {
      {"LogFileName=" + root.File("nowhere/x.log"),
       "dezevoz-config set: warning: LogFileName " + root.File("nowhere/x.log") + " is in " +
           root.File("nowhere") + ", which does not exist; make it before the door runs\n"},
      {"BulletinBaseName=" + root.File("nowhere/NOTE"),
       "dezevoz-config set: warning: BulletinBaseName " + root.File("nowhere/NOTE") + " is in " +
           root.File("nowhere") + ", which does not exist; make it before the door runs\n"},
      {"LogFileName=" + root.File("x.log"), ""},
      {"LockedBaudRate=12345",
       "dezevoz-config set: warning: LockedBaudRate 12345 is not a speed a serial port can be "
       "set to (300 600 1200 2400 4800 9600 19200 38400 57600 115200 230400 460800); a serial "
       "line runs at 19200 instead\n"},
      {"LockedBaudRate=38400", ""},
      {"LockedBaudRate=0", ""},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"set", root.File("DEZEVOZ.CFG"), c.setting});
    EXPECT_EQ(r.rc, 0) << c.setting;
    EXPECT_EQ(r.err, c.warning) << c.setting;
    const ToolRun shown = Tool({"show", root.File("DEZEVOZ.CFG")});
    EXPECT_TRUE(shown.Has(c.setting)) << c.setting << "\n" << shown.out;
  }
}

}  // namespace
}  // namespace test
