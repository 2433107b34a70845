// SPDX-License-Identifier: MIT
// Making a door directory with the tool and checking it: init gives a
// directory in which the first visit reaches the menu, check reads it as the
// door would and names each fault with its fix, set warns about values that
// are in range but would not work.
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <tuple>
#include <vector>

#include "app/node_flag.h"
#include "platform/clock.h"
#include "platform/program.h"
#include "setup/config.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

namespace fs = std::filesystem;

std::string Sample(std::string_view name) {
  std::ifstream in(std::string(DEZEVOZ_TEST_DATA) + "/../../data/door/" + std::string(name),
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A door directory made by init inside a scratch directory; dir has no
// final slash, as a SysOp types it.
struct InitDoor {
  explicit InitDoor(const std::string& name = "note") : dir(root.path() + name) {
    init = Tool({"init", dir});
  }
  std::string In(std::string_view name) const { return dir + "/" + std::string(name); }
  void Put(std::string_view name, std::string_view bytes) const {
    std::ofstream(In(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  TempDir root;
  std::string dir;
  ToolRun init;
};

// A path as a fix command names it.
std::string W(const std::string& path) {
  return platform::ShellWord(path);
}

std::string Me() {
  return getpwuid(geteuid())->pw_name;
}

// A program file in the door directory: bytes of a program, with the version
// mark the door's program carries (none when version is empty), and its mode.
void PlantProgram(const InitDoor& d, std::string_view name, const std::string& version,
                  fs::perms mode) {
  d.Put(name, std::string("\x7f"
                          "ELF\2\1\1") +
                  std::string(4000, '\0') +
                  (version.empty() ? "" : "\nDEZEVOZ_DOOR_VERSION=" + version + "\n") +
                  std::string(100, '\0'));
  fs::permissions(d.In(name), mode);
}

void LinkDoorTo(const InitDoor& d, const std::string& target) {
  fs::remove(d.In("dezevoz"));
  fs::create_symlink(target, d.In("dezevoz"));
}

constexpr auto kRunnable = fs::perms(0755);

TEST(InitDirectoryTest, MakesEveryFileAFirstVisitNeeds) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  const std::string door = fs::canonical(DoorBinary()).string();
  EXPECT_EQ(d.init.out, "Made " + d.dir + "/\nWrote " + d.In("DEZEVOZ.CFG") + "\nWrote " +
                            d.In("DEZEVOZ.HDR") + "\nWrote " + d.In("DEZEVOZ.FTR") + "\nLinked " +
                            d.In("dezevoz") + " -> " + door + "\n");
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

TEST(InitDirectoryTest, KeepsEveryFileThatIsThereAndSaysSo) {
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
                           d.In("dezevoz.ftr") + " (already there)\n" + "Kept " + d.In("dezevoz") +
                           " (already there)\n");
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

// An upgrade reaches every door directory through init: a door program of
// another version, or one that points elsewhere, is replaced (and named),
// while everything of the SysOp's stays as it was.
TEST(InitDirectoryTest, ReplacesADoorProgramOfAnotherVersionAndKeepsEverySysopFile) {
  const std::string door = fs::canonical(DoorBinary()).string();
  struct Case {
    const char* what;
    std::function<void(const InitDoor&)> plant;
    std::function<std::string(const InitDoor&)> said;
    bool link;                  // what init leaves: a link, or a copy
    bool stops_a_visit = true;  // before init, as check judges it
  };
  const Case cases[] = {
      {"a link to an older door",
       [](const InitDoor& d) {
         PlantProgram(d, "old", "0.04", kRunnable);
         LinkDoorTo(d, d.In("old"));
       },
       [&](const InitDoor& d) {
         return "Replaced " + d.In("dezevoz") + " (a link to " + d.In("old") +
                ", version 0.04) with a link to " + door;
       },
       true},
      {"a link to a program that was deleted",
       [](const InitDoor& d) { LinkDoorTo(d, d.In("gone")); },
       [&](const InitDoor& d) {
         return "Replaced " + d.In("dezevoz") + " (a link to " + d.In("gone") +
                ", which does not exist) with a link to " + door;
       },
       true},
      {"a link to a door elsewhere",
       [](const InitDoor& d) {
         fs::copy_file(DoorBinary(), d.In("elsewhere"));
         LinkDoorTo(d, d.In("elsewhere"));
       },
       [&](const InitDoor& d) {
         return "Replaced " + d.In("dezevoz") + " (a link to " + d.In("elsewhere") +
                ", version 0.05) with a link to " + door;
       },
       true, false},
      {"a copy of an older door",
       [](const InitDoor& d) {
         fs::remove(d.In("dezevoz"));
         PlantProgram(d, "dezevoz", "0.04", kRunnable);
       },
       [&](const InitDoor& d) {
         return "Replaced " + d.In("dezevoz") + " (version 0.04) with a copy of " + door;
       },
       false},
      {"a copy of a door without a version",
       [](const InitDoor& d) {
         fs::remove(d.In("dezevoz"));
         PlantProgram(d, "dezevoz", "", kRunnable);
       },
       [&](const InitDoor& d) {
         return "Replaced " + d.In("dezevoz") + " (a program without a version) with a copy of " +
                door;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitDoor d;
    ASSERT_EQ(d.init.rc, 0) << d.init.err;
    ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "SysopName=Kept"}).rc, 0);
    d.Put("DEZEVOZ.HDR", "my header");
    d.Put("DEZEVOZ.DAT", "my note");
    c.plant(d);
    ASSERT_EQ(Tool({"check", d.dir}).rc, c.stops_a_visit ? 1 : 0);

    const ToolRun again = Tool({"init", d.dir});
    ASSERT_EQ(again.rc, 0) << again.err;
    EXPECT_TRUE(again.Has(c.said(d))) << again.out << "\nwanted: " << c.said(d);
    EXPECT_TRUE(again.Has("Kept " + d.In("DEZEVOZ.CFG") + " (already there; --force replaces it)"))
        << again.out;
    setup::DoorConfig config;
    ASSERT_TRUE(setup::DecodeConfigRecord(d.root.Read("note/DEZEVOZ.CFG"), config));
    EXPECT_EQ(config.SysopName, "Kept");
    EXPECT_EQ(d.root.Read("note/DEZEVOZ.HDR"), "my header");
    EXPECT_EQ(d.root.Read("note/DEZEVOZ.DAT"), "my note");
    if (c.link) {
      EXPECT_EQ(fs::read_symlink(d.In("dezevoz")), door);
    } else {
      EXPECT_FALSE(fs::is_symlink(d.In("dezevoz")));
      EXPECT_EQ(d.root.Read("note/dezevoz"), TempDir(fs::path(door).parent_path().string() + "/")
                                                 .Read(fs::path(door).filename().string()));
    }
    const ToolRun check = Tool({"check", d.dir});
    EXPECT_EQ(check.rc, 0) << check.out;
    // Nothing left behind by the replacement.
    for (const auto& e : fs::directory_iterator(d.dir))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

// A script of the SysOp's under the door's name starts the door their way;
// init leaves it be, and check does not pretend to know which door it starts.
TEST(InitDirectoryTest, KeepsAScriptOfTheSysopsUnderTheDoorsName) {
  const std::string script = "#!/bin/sh\nexec " + DoorBinary() + " \"$@\"\n";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link to a script" : "a script");
    InitDoor d;
    ASSERT_EQ(d.init.rc, 0) << d.init.err;
    fs::remove(d.In("dezevoz"));
    d.Put(linked ? "start.sh" : "dezevoz", script);
    fs::permissions(d.In(linked ? "start.sh" : "dezevoz"), kRunnable);
    if (linked) fs::create_symlink(d.In("start.sh"), d.In("dezevoz"));

    const ToolRun again = Tool({"init", d.dir});
    ASSERT_EQ(again.rc, 0) << again.err;
    EXPECT_TRUE(again.Has("Kept " + d.In("dezevoz") +
                          (linked ? " (a link to a script, which is left to you)"
                                  : " (a script, which is left to you)")))
        << again.out;
    EXPECT_EQ(d.root.Read("note/dezevoz"), script);
    EXPECT_EQ(fs::is_symlink(d.In("dezevoz")), linked);
    const ToolRun check = Tool({"check", d.dir});
    EXPECT_EQ(check.rc, 0) << check.out;
    EXPECT_TRUE(check.Has("note: " + d.In("dezevoz") +
                          (linked ? " (a link to " + d.In("start.sh") + ")" : "") +
                          " is a script: which door it starts is not checked"))
        << check.out;
  }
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
  ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
    return ScreenOf(out, false).Contains("Quit To BBS");
  })) << ScreenOf(door.output(), false).Text();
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

TEST(InitDirectoryTest, AVisitThroughTheLinkReachesTheMenuWithNoOtherStep) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "SysopName=Sam Sysop", "BbsName=Test BBS"}).rc, 0);
  VisitThroughTheLink(d.dir);
}

// make install into a prefix, then the tool from there: the door directory
// links to the installed door, holds every file, and the first visit works.
TEST(InstalledDoorTest, ADoorDirectoryMadeByTheInstalledToolServesAVisit) {
  TempDir prefix;
  const std::string install = std::string("\"") + DEZEVOZ_CMAKE_COMMAND + "\" --install \"" +
                              DEZEVOZ_BINARY_DIR + "\" --prefix \"" + prefix.path() +
                              "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  const std::string tool = prefix.File("bin/dezevoz-config");
  ASSERT_TRUE(fs::exists(tool));
  const std::string dir = prefix.File("doors/note");
  const ToolRun init = Tool({"init", dir}, {.tool = tool});
  ASSERT_EQ(init.rc, 0) << init.err;
  const fs::path door = fs::read_symlink(dir + "/dezevoz");
  EXPECT_EQ(door.filename(), "dezevoz");
  EXPECT_EQ(door.parent_path().filename(), "dezevoz");
  EXPECT_EQ(door.string().rfind(fs::canonical(prefix.path()).string(), 0), 0u) << door;
  EXPECT_TRUE(fs::is_regular_file(door)) << door;
  const ToolRun check = Tool({"check", dir}, {.tool = tool});
  EXPECT_EQ(check.rc, 0) << check.out;
  VisitThroughTheLink(dir);
  // The SysOp's telnet trial is on the PATH beside the tool, with its page.
  const std::string telnet_door = prefix.File("bin/dezevoz-telnet-door");
  EXPECT_EQ(access(telnet_door.c_str(), X_OK), 0) << telnet_door;
  EXPECT_EQ(std::system(("\"" + telnet_door + "\" --help >/dev/null").c_str()), 0);
  EXPECT_TRUE(fs::exists(prefix.File("share/man/man1/dezevoz-telnet-door.1.gz")));
}

TEST(InitDirectoryTest, AConfigurationFileNameStillWritesOnlyThatFile) {
  TempDir root;
  const ToolRun r = Tool({"init", "MY.CFG"}, {.cwd = root.path()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote MY.CFG\n");
  EXPECT_TRUE(root.Exists("MY.CFG"));
  EXPECT_FALSE(root.Exists("DEZEVOZ.HDR"));
}

TEST(CheckDirectoryTest, PassesADirectoryInitMade) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  const ToolRun r = Tool({"check", d.dir});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out.find("problem:"), std::string::npos) << r.out;
  EXPECT_EQ(r.lines.back(), "A visit would start.");
  EXPECT_TRUE(r.Has("ok: " + d.In("DEZEVOZ.CFG") + " is a configuration of version 0.05")) << r.out;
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
       return "problem: no DEZEVOZ.CFG in " + d.dir + "; fix: dezevoz-config init " + W(d.dir);
     }},
    {"wrong_version", [](const InitDoor& d) { d.Put("DEZEVOZ.CFG", "\1short"); },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.CFG") +
              " is not a configuration of version 0.05 (6 bytes, format byte 1); fix: "
              "dezevoz-config init --force " +
              W(d.In("DEZEVOZ.CFG"));
     }},
    {"configuration_is_a_link_to_nothing",
     [](const InitDoor& d) {
       fs::remove(d.In("DEZEVOZ.CFG"));
       fs::create_symlink(d.In("gone.cfg"), d.In("DEZEVOZ.CFG"));
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.CFG") +
              " is a symbolic link: the door never opens one under its file's name; fix: rm " +
              W(d.In("DEZEVOZ.CFG")) + " && dezevoz-config init " + W(d.dir);
     }},
    {"no_header", [](const InitDoor& d) { fs::remove(d.In("DEZEVOZ.HDR")); },
     [](const InitDoor& d) {
       return "problem: no DEZEVOZ.HDR in " + d.dir +
              ": the door ends every visit without the bulletin's header (init writes a "
              "sample); fix: dezevoz-config init " +
              W(d.dir);
     }},
    {"no_footer", [](const InitDoor& d) { fs::remove(d.In("DEZEVOZ.FTR")); },
     [](const InitDoor& d) {
       return "problem: no DEZEVOZ.FTR in " + d.dir +
              ": the door ends every visit without the bulletin's footer (init writes a "
              "sample); fix: dezevoz-config init " +
              W(d.dir);
     }},
    // The SysOp's art is kept: the link gives way to a copy of what it shows.
    {"header_is_a_link",
     [](const InitDoor& d) {
       d.Put("art.ans", "my header");
       fs::remove(d.In("DEZEVOZ.HDR"));
       fs::create_symlink(d.In("art.ans"), d.In("DEZEVOZ.HDR"));
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.HDR") +
              " is a symbolic link: the door never opens one under its file's name; fix: cp "
              "--remove-destination " +
              W(fs::canonical(d.In("art.ans")).string()) + " " + W(d.In("DEZEVOZ.HDR"));
     }},
    {"header_is_a_fifo",
     [](const InitDoor& d) {
       fs::remove(d.In("DEZEVOZ.HDR"));
       ASSERT_EQ(mkfifo(d.In("DEZEVOZ.HDR").c_str(), 0644), 0);
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.HDR") +
              " is a FIFO: the door never opens one under its file's name; fix: rm " +
              W(d.In("DEZEVOZ.HDR")) + " && dezevoz-config init " + W(d.dir);
     }},
    {"note_file_is_a_directory",
     [](const InitDoor& d) {
       fs::create_directory(d.In("DEZEVOZ.DAT"));
       d.Put("DEZEVOZ.DAT/inside", "x");
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.DAT") +
              " is a directory: the door never opens one under its file's name; fix: rm -r " +
              W(d.In("DEZEVOZ.DAT"));
     }},
    {"log_directory_missing",
     [](const InitDoor& d) {
       ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "LogFileName=" + d.In("logs/note.log")}).rc, 0);
     },
     [](const InitDoor& d) {
       return "problem: the log " + d.In("logs/note.log") + ": the directory " + d.In("logs") +
              " does not exist (or set LogFileName to another path); fix: mkdir -p " +
              W(d.In("logs"));
     }},
    {"bulletin_directory_missing",
     [](const InitDoor& d) {
       ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "BulletinBaseName=" + d.In("text/NOTE")}).rc, 0);
     },
     [](const InitDoor& d) {
       return "problem: the bulletin " + d.In("text/NOTE.ANS") + ": the directory " + d.In("text") +
              " does not exist (or set BulletinBaseName to another path); fix: mkdir -p " +
              W(d.In("text"));
     }},
    {"stale_node_flag", [](const InitDoor& d) { d.Put("INUSE.FLG", FlagInForce()); },
     [](const InitDoor& d) {
       const app::DayMinute now = app::DayMinuteAt(platform::SystemClock().Now());
       return "problem: " + d.In("INUSE.FLG") + " is in force until " +
              app::DayNumberToText(now.day + 1) + " 00:00 but no door answers in " + d.dir +
              ": a visit that ended without its shutdown left it, and callers get the busy "
              "screen until then; fix: dezevoz-config unlock --force " +
              W(d.dir);
     }},
    // Something planted under the flag's name is no flag for unlock to take.
    {"flag_is_a_fifo",
     [](const InitDoor& d) { ASSERT_EQ(mkfifo(d.In("INUSE.FLG").c_str(), 0644), 0); },
     [](const InitDoor& d) {
       return "problem: " + d.In("INUSE.FLG") +
              " is a FIFO: every visit ends there; the door makes a new flag when it is gone; "
              "fix: rm " +
              W(d.In("INUSE.FLG"));
     }},
    {"flag_is_a_link",
     [](const InitDoor& d) { fs::create_symlink(d.In("DEZEVOZ.FTR"), d.In("INUSE.FLG")); },
     [](const InitDoor& d) {
       return "problem: " + d.In("INUSE.FLG") +
              " is a symbolic link: every visit ends there; the door makes a new flag when it "
              "is gone; fix: rm " +
              W(d.In("INUSE.FLG"));
     }},
    {"flag_is_a_directory",
     [](const InitDoor& d) {
       fs::create_directory(d.In("INUSE.FLG"));
       d.Put("INUSE.FLG/inside", "x");
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("INUSE.FLG") +
              " is a directory: every visit ends there; the door makes a new flag when it is "
              "gone; fix: rm -r " +
              W(d.In("INUSE.FLG"));
     }},
    {"console_socket_is_a_file", [](const InitDoor& d) { d.Put("DEZEVOZ.N3.SCK", ""); },
     [](const InitDoor& d) {
       return "problem: " + d.In("DEZEVOZ.N3.SCK") +
              " is not a socket: the SysOp console of node 3 cannot start; fix: rm " +
              W(d.In("DEZEVOZ.N3.SCK"));
     }},
    // The program the BBS starts: a deleted one must never pass.
    {"door_link_dangles", [](const InitDoor& d) { LinkDoorTo(d, d.In("gone")); },
     [](const InitDoor& d) {
       return "problem: " + d.In("dezevoz") + " is a link to " + d.In("gone") +
              ", which does not exist: no visit can start; fix: dezevoz-config init " + W(d.dir);
     }},
    {"door_link_to_a_program_not_runnable",
     [](const InitDoor& d) {
       PlantProgram(d, "old", "0.05", fs::perms(0644));
       LinkDoorTo(d, d.In("old"));
     },
     [](const InitDoor& d) {
       return "problem: " + Me() + " may not run " + d.In("dezevoz") + " (a link to " +
              d.In("old") + ") (Permission denied); fix: dezevoz-config init " + W(d.dir);
     }},
    {"door_copy_not_runnable",
     [](const InitDoor& d) {
       fs::remove(d.In("dezevoz"));
       fs::copy_file(DoorBinary(), d.In("dezevoz"));
       fs::permissions(d.In("dezevoz"), fs::perms(0644));
     },
     [](const InitDoor& d) {
       return "problem: " + Me() + " may not run " + d.In("dezevoz") +
              " (Permission denied); fix: chmod u+x " + W(d.In("dezevoz"));
     }},
    {"door_of_another_version",
     [](const InitDoor& d) {
       PlantProgram(d, "old", "0.04", kRunnable);
       LinkDoorTo(d, d.In("old"));
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("dezevoz") + " (a link to " + d.In("old") +
              ") is the door of version 0.04; this tool is of version 0.05; fix: "
              "dezevoz-config init " +
              W(d.dir);
     }},
    {"door_without_a_version",
     [](const InitDoor& d) {
       PlantProgram(d, "old", "", kRunnable);
       LinkDoorTo(d, d.In("old"));
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("dezevoz") + " (a link to " + d.In("old") +
              ") carries no version, as a door older than this tool; this tool is of version "
              "0.05; fix: dezevoz-config init " +
              W(d.dir);
     }},
    {"door_copy_of_another_version",
     [](const InitDoor& d) {
       fs::remove(d.In("dezevoz"));
       PlantProgram(d, "dezevoz", "0.04", kRunnable);
     },
     [](const InitDoor& d) {
       return "problem: " + d.In("dezevoz") +
              " is the door of version 0.04; this tool is of version 0.05; fix: dezevoz-config "
              "init " +
              W(d.dir);
     }},
    {"no_door_program", [](const InitDoor& d) { fs::remove(d.In("dezevoz")); },
     [](const InitDoor& d) {
       return "problem: no " + d.In("dezevoz") +
              ": the BBS starts the door through it, so that the door takes " + d.dir +
              " for its door directory; fix: dezevoz-config init " + W(d.dir);
     }},
};

// Door directories by name: a plain one, and one whose name the shell would
// read otherwise, so that a fix naming it unquoted would fail or run part of
// it.
const char* const kDoorNames[] = {"note", "n's $(touch ran)"};

class CheckFindsFaultTest : public ::testing::TestWithParam<std::tuple<Fault, const char*>> {};

// Each fault is found alone, with the line that names it, and the fix
// printed there, pasted into a shell, clears it.
TEST_P(CheckFindsFaultTest, AndItsFixWorksPastedIntoAShell) {
  const auto& [f, name] = GetParam();
  InitDoor d(name);
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  f.plant(d);
  const ToolRun r = Tool({"check", d.dir});
  EXPECT_EQ(r.rc, 1) << r.out;
  const std::string line = f.line(d);
  ASSERT_TRUE(r.Has(line)) << r.out << "\nwanted: " << line;
  int problems = 0;
  for (const std::string& l : r.lines) problems += l.starts_with("problem: ");
  EXPECT_EQ(problems, 1) << r.out;
  EXPECT_EQ(r.lines.back(), "1 problem: fix it before callers use the door.");

  const std::string fix = line.substr(line.rfind("; fix: ") + 7);
  EXPECT_EQ(PasteIntoShell(fix, d.root.path()), 0) << fix;
  const ToolRun after = Tool({"check", d.dir});
  EXPECT_EQ(after.rc, 0) << "after " << fix << ":\n" << after.out;
  EXPECT_FALSE(d.root.Exists("ran")) << fix;
}

INSTANTIATE_TEST_SUITE_P(PlantedFaults, CheckFindsFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::ValuesIn(kDoorNames)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) == kDoorNames[0]
                                       ? ""
                                       : "_in_a_directory_the_shell_reads");
                         });

// The BBS's user is not the SysOp who made the directory.
TEST(CheckDirectoryTest, JudgesForTheUserTheBbsRunsTheDoorAs) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == geteuid()) GTEST_SKIP() << "no other user";
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  fs::permissions(d.dir, fs::perms(0755));
  const ToolRun r = Tool({"check", d.dir, "--user", "nobody"});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_EQ(r.lines.front(), "Checking " + d.dir + " for nobody");
  const std::string fix = "chown nobody " + d.dir;
  EXPECT_TRUE(
      r.Has("problem: nobody may not create files in " + d.dir +
            " (Permission denied): the door writes its note, flag and lists there; fix: " + fix))
      << r.out;
  // Readable by everybody, so the configuration is fine for nobody.
  EXPECT_TRUE(r.Has("ok: " + d.In("DEZEVOZ.CFG") + " is a configuration of version 0.05"));
  if (geteuid() == 0) {
    EXPECT_EQ(PasteIntoShell(fix, "/"), 0);
    const ToolRun after = Tool({"check", d.dir, "--user", "nobody"});
    EXPECT_EQ(after.rc, 0) << after.out;
  }

  EXPECT_EQ(Tool({"check", d.dir, "--user", "no-such-user-here"}).rc, 2);
}

// A log in another user's directory outside the door directory is not
// opened up for the BBS's user: it moves into the door directory, under its
// own name, and the command that says so works pasted.
TEST(CheckDirectoryTest, MovesALogFromAnotherUsersDirectoryIntoTheDoorDirectory) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and another user";
  // Short names, so that the old path joined whole into the door directory
  // would still fit the field: the fix must not offer it.
  InitDoor d("d");
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  for (const auto& entry : fs::recursive_directory_iterator(d.dir))
    ASSERT_EQ(lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chown(d.dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const std::string logs = d.root.path() + "l";
  fs::create_directory(logs);
  fs::permissions(logs, fs::perms(0755));
  ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "LogFileName=" + logs + "/x"}).rc, 0);
  const ToolRun r = Tool({"check", d.dir, "--user", "nobody"});
  const std::string fix =
      "dezevoz-config set " + W(d.In("DEZEVOZ.CFG")) + " LogFileName=" + W(d.In("x"));
  ASSERT_TRUE(r.Has("problem: nobody may not write the log " + logs + "/x (" + logs +
                    ": Permission denied); fix: " + fix))
      << r.out;
  ASSERT_EQ(PasteIntoShell(fix, "/"), 0) << fix;
  EXPECT_TRUE(Tool({"check", d.dir, "--user", "nobody"})
                  .Has("ok: the log " + d.In("x") + " can be written by nobody"));
}

TEST(CheckDirectoryTest, TellsLeftoversAndScreensWithoutFailing) {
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
  EXPECT_TRUE(
      r.Has("note: screen LOGO: logo.asc (ASCII callers), LOGO.ANS (ANSI, RIP callers); "
            "none for plain, ANSI music callers"))
      << r.out;
  EXPECT_TRUE(
      r.Has("note: screen GOODBYE: GOODBYE (plain callers); none for ASCII, ANSI, ANSI music, "
            "RIP callers"))
      << r.out;
}

// A flag in force while a door answers on its console is a caller inside,
// not a leftover.
TEST(CheckDirectoryTest, ARunningDoorIsNotTakenForACrash) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  PlantSocket(d.In("DEZEVOZ.N1.SCK"), true);
  d.root.Write("note/INUSE.FLG", FlagInForce());
  const ToolRun r = Tool({"check", d.dir});
  // A caller inside is what a door is for: no problem, and nothing to undo.
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(r.Has("note: a door is running on node 1 (its console: dezevoz-config attach 1 " +
                    d.dir + ")"))
      << r.out;
  EXPECT_EQ(r.out.find("unlock --force"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("problem:"), std::string::npos) << r.out;
  EXPECT_EQ(r.lines.back(),
            "A caller is inside the door now; the next visit starts once they have left.");
}

// What check is given may be no door directory at all; the fix, where it
// has one, works, and it never tells init to make one where init cannot.
TEST(CheckDirectoryTest, NamesWhatItWasGivenWhenThatIsNoDoorDirectory) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  const std::string too_long = "/tmp/" + std::string(5000, 'x');
  struct Case {
    std::string given;
    std::string line;  // the whole problem line
  };
  const Case cases[] = {
      {"/dev/null",
       "problem: /dev/null is a device, not a door directory: there is nothing to check"},
      {d.In("DEZEVOZ.CFG"), "problem: " + d.In("DEZEVOZ.CFG") +
                                " is a file, not a door directory: there is nothing to check; fix: "
                                "dezevoz-config check " +
                                d.dir},
      {d.In("DEZEVOZ.CFG/note"), "problem: " + d.In("DEZEVOZ.CFG/note") +
                                     " does not exist, and cannot be made: " + d.In("DEZEVOZ.CFG") +
                                     " is not a directory"},
      {d.root.File("new"), "problem: " + d.root.File("new") +
                               " does not exist; fix: dezevoz-config init " + d.root.File("new")},
      {too_long, "problem: cannot look at " + too_long + " (File name too long)"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"check", c.given});
    EXPECT_EQ(r.rc, 1) << c.given;
    ASSERT_TRUE(r.Has(c.line)) << r.out << "\nwanted: " << c.line;
    const size_t fix = c.line.find("; fix: ");
    if (fix == std::string::npos) {
      EXPECT_EQ(r.out.find("init"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(PasteIntoShell(c.line.substr(fix + 7), d.root.path()), 0) << c.line;
    const std::string dir = c.given == d.In("DEZEVOZ.CFG") ? d.dir : c.given;
    EXPECT_EQ(Tool({"check", dir}).rc, 0) << dir;
  }
}

// A directory that cannot be listed says nothing of what is in it: check
// says what failed and never advises writing a configuration anew, which
// would leave the SysOp's own (here dezevoz.cfg) behind a new DEZEVOZ.CFG.
TEST(CheckDirectoryTest, WhenItCannotLookItSaysWhatFailed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  fs::rename(d.In("DEZEVOZ.CFG"), d.In("dezevoz.cfg"));
  ASSERT_EQ(chown(d.dir.c_str(), 65534, 65534), 0);
  fs::permissions(d.dir, fs::perms(0300));  // names may be looked up, not listed
  const ToolRun r = Tool({"check", d.dir}, {.uid = 65534});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_TRUE(r.Has("problem: cannot look for DEZEVOZ.CFG in " + d.dir + " (Permission denied)"))
      << r.out;
  EXPECT_EQ(r.out.find("dezevoz-config init"), std::string::npos) << r.out;
}

// A relative log or bulletin lands wherever the BBS starts the door; check
// names a set command that keeps it in the door directory, only one that
// set takes, and pasted it does.
TEST(CheckDirectoryTest, SuggestsOnlyAPathForARelativeFileThatSetTakes) {
  struct Case {
    std::string name;     // the door directory's, in a scratch directory
    std::string log;      // LogFileName
    std::string suggest;  // what it becomes, "" for nothing
  };
  const Case cases[] = {
      {"note", "DEZEVOZ.LOG", "/DEZEVOZ.LOG"},
      // The path as it is would not fit; its name in the door directory does.
      {"note-" + std::string(10, 'n'), "logs/by/the/day/x.log", "/x.log"},
      // Nothing in the door directory fits the field.
      {std::string(40, 'n'), "DEZEVOZ.LOG", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitDoor d(c.name);
    ASSERT_EQ(d.init.rc, 0) << d.init.err;
    ASSERT_EQ(Tool({"set", d.In("DEZEVOZ.CFG"), "LogFileName=" + c.log}).rc, 0);
    const ToolRun r = Tool({"check", d.dir});
    const std::string start = "note: the log " + c.log +
                              " is relative: it lands in whatever directory the BBS starts the "
                              "door in; ";
    if (c.suggest.empty()) {
      EXPECT_TRUE(r.Has(start + "no path into " + d.dir + " fits the field's 60 characters"))
          << r.out;
      continue;
    }
    const std::string command =
        "dezevoz-config set " + d.In("DEZEVOZ.CFG") + " LogFileName=" + d.dir + c.suggest;
    ASSERT_TRUE(r.Has(start + "to keep it in the door directory: " + command)) << r.out;
    ASSERT_EQ(PasteIntoShell(command, "/"), 0) << command;
    EXPECT_TRUE(Tool({"check", d.dir})
                    .Has("ok: the log " + d.dir + c.suggest + " can be written by " + Me()));
  }
}

// A configuration anybody with write access to the directory may have made:
// what it names reaches the SysOp's terminal shown, never acted on, and
// cannot forge a line of the check's own.
TEST(CheckDirectoryTest, ShowsTheConfigurationsControlBytesEscaped) {
  InitDoor d;
  ASSERT_EQ(d.init.rc, 0) << d.init.err;
  setup::DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(d.root.Read("note/DEZEVOZ.CFG"), c));
  c.LogFileName = "x\x1b]2;t\x07\r\nok: all is well";
  c.BulletinBaseName = d.In("B\x1b[2J");
  d.Put("DEZEVOZ.CFG", setup::EncodeConfigRecord(c));
  const ToolRun r = Tool({"check", d.dir});
  for (const char ch : r.out) {
    const auto b = static_cast<unsigned char>(ch);
    ASSERT_FALSE((b < 32 && b != '\n') || b == 127) << "byte " << int{b} << " in\n" << r.out;
  }
  for (const std::string& line : r.lines) EXPECT_FALSE(line.starts_with("ok: all")) << r.out;
  EXPECT_NE(r.out.find("the log x\\x1b]2;t\\x07\\x0d\\x0aok: all is well is relative"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.Has("ok: the bulletin " + d.In("B\\x1b[2J.ANS") + " can be written by " + Me()))
      << r.out;
  // The set command it names for the log takes a name set accepts.
  EXPECT_NE(r.out.find("to keep it in the door directory: dezevoz-config set " +
                       d.In("DEZEVOZ.CFG") + " LogFileName=" + d.In("DEZEVOZ.LOG")),
            std::string::npos)
      << r.out;
}

TEST(SetWarnsTest, AboutValuesInRangeThatWouldNotWorkAndStillWritesThem) {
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
