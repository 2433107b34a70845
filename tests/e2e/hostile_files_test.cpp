// SPDX-License-Identifier: MIT
// The real door and the real tool in a door directory where someone else has
// planted files: FIFOs, links to private files, huge files. Each ends or goes
// on as the door does for a file it cannot read, within seconds; a
// termination signal always ends it; nothing outside is read or written; and
// the memory it takes stays small.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup/config.h"
#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// However a planted file is handled, the door never holds more than this
// (a gigabyte lockout list once took 2 GB). Generous enough for the
// sanitizers' own memory.
constexpr long kMemoryBoundKb = 96 * 1024;

const std::string kSecret = "root's private text: do not show\r\n";

bool CallerMenuShown(const std::string& out) {
  return ScreenOf(out, false).Contains("Quit To BBS");
}

enum class Plant { kFifo, kLinkOut, kHuge, kLinkToZero, kHugeAfterCtrlZ };
enum class Outcome {
  kEnds,    // the door ends by itself
  kWaits,   // the door waits at a screen (shown with the text below)
  kGoesOn,  // the visit goes on to the main menu
};

struct Case {
  const char* name;
  Plant plant;
  Outcome outcome;
  std::string screen;  // for kWaits: what the caller sees
  std::string log;     // what the log says about it ("" nothing asked)
};

class HostileDoorDirectoryTest : public testing::TestWithParam<Case> {
 protected:
  HostileDoorDirectoryTest() {
    staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
    outside.Write("secret", kSecret);
    ::chmod(outside.File("secret").c_str(), 0600);
  }

  void PlantFile(const std::string& name, Plant plant) {
    const std::string path = staged.dir.File(name);
    std::filesystem::remove(path);
    switch (plant) {
      case Plant::kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        break;
      case Plant::kLinkOut:
        ASSERT_EQ(::symlink(outside.File("secret").c_str(), path.c_str()), 0);
        break;
      case Plant::kLinkToZero:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
      case Plant::kHuge:
      case Plant::kHugeAfterCtrlZ: {
        // A gigabyte that takes no room on the disk; for a display file, a
        // short text and its Ctrl-Z first.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        if (plant == Plant::kHugeAfterCtrlZ) {
          ASSERT_EQ(::write(fd, "big logo\x1a", 9), 9);
        }
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
        break;
      }
    }
  }

  std::string Log() const {
    return staged.dir.Exists("DEZEVOZ.LOG") ? staged.dir.Read("DEZEVOZ.LOG") : "";
  }

  StagedDoor staged;
  TempDir outside;
};

TEST_P(HostileDoorDirectoryTest, TheDoorEndsOrGoesOnAndASignalAlwaysEndsIt) {
  const Case& c = GetParam();
  PlantFile(c.name, c.plant);
  PtyProcess door(staged.Options({"/X"}));
  switch (c.outcome) {
    case Outcome::kEnds:
      ASSERT_TRUE(door.Wait(20s).has_value()) << ScreenOf(door.output(), false).Text();
      break;
    case Outcome::kWaits:
      ASSERT_TRUE(door.ReadUntil([&](const std::string& out) {
        return ScreenOf(out, false).Contains(c.screen);
      })) << ScreenOf(door.output(), false).Text();
      door.Signal(SIGTERM);
      ASSERT_EQ(door.Wait(20s), 0);
      break;
    case Outcome::kGoesOn:
      ASSERT_TRUE(door.ReadUntil(CallerMenuShown)) << ScreenOf(door.output(), false).Text();
      door.Signal(SIGTERM);
      ASSERT_EQ(door.Wait(20s), 0);
      break;
  }
  EXPECT_EQ(door.output().find("private text"), std::string::npos);
  EXPECT_EQ(outside.Read("secret"), kSecret);
  EXPECT_EQ(std::filesystem::directory_entry(outside.File("secret")).file_size(), kSecret.size());
  EXPECT_GT(door.max_rss_kb(), 0);
  EXPECT_LT(door.max_rss_kb(), kMemoryBoundKb);
  if (!c.log.empty()) {
    EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
  }
  // A planted file is never taken for the door's own: what is left under the
  // name is what was planted.
  struct stat st {};
  ASSERT_EQ(::lstat(staged.dir.File(c.name).c_str(), &st), 0);
  if (c.plant == Plant::kFifo) {
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  if (c.plant == Plant::kLinkOut || c.plant == Plant::kLinkToZero) {
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

const std::string kNotRegular = "it is not a regular file.";
const std::string kLink = "it is a symbolic link.";
const std::string kTooLarge = "it is larger than 1048576 bytes.";

std::string CaseName(const testing::TestParamInfo<Case>& param) {
  std::string name = param.param.name;
  for (char& ch : name)
    if (ch == '.') ch = '_';
  static const char* kPlants[] = {"Fifo", "LinkOut", "Huge", "LinkToZero", "HugeAfterCtrlZ"};
  return name + "_" + kPlants[static_cast<int>(param.param.plant)];
}

INSTANTIATE_TEST_SUITE_P(
    PlantedFiles, HostileDoorDirectoryTest,
    testing::Values(
        Case{"DEZEVOZ.CFG", Plant::kFifo, Outcome::kEnds, "", ""},
        Case{"DEZEVOZ.CFG", Plant::kLinkOut, Outcome::kEnds, "", ""},
        Case{"DOOR.SYS", Plant::kFifo, Outcome::kEnds, "", "DOOR.SYS: " + kNotRegular},
        Case{"DOOR.SYS", Plant::kLinkOut, Outcome::kEnds, "", "DOOR.SYS: " + kLink},
        Case{"DOOR.SYS", Plant::kHuge, Outcome::kEnds, "", "DOOR.SYS: " + kTooLarge},
        Case{"DEZEVOZ.LOK", Plant::kFifo, Outcome::kEnds, "", "DEZEVOZ.LOK: " + kNotRegular},
        Case{"DEZEVOZ.LOK", Plant::kLinkToZero, Outcome::kEnds, "", "DEZEVOZ.LOK: " + kLink},
        Case{"DEZEVOZ.LOK", Plant::kHuge, Outcome::kEnds, "", "DEZEVOZ.LOK: " + kTooLarge},
        Case{"DEZEVOZ.FLT", Plant::kFifo, Outcome::kEnds, "", "DEZEVOZ.FLT: " + kNotRegular},
        Case{"DEZEVOZ.FLT", Plant::kHuge, Outcome::kEnds, "", "DEZEVOZ.FLT: " + kTooLarge},
        Case{"DEZEVOZ.DAT", Plant::kFifo, Outcome::kEnds, "", "DEZEVOZ.DAT: " + kNotRegular},
        Case{"DEZEVOZ.DAT", Plant::kLinkOut, Outcome::kEnds, "", "DEZEVOZ.DAT: " + kLink},
        Case{"DEZEVOZ.HDR", Plant::kFifo, Outcome::kWaits, "Unable To Find DEZEVOZ.HDR!",
             "DEZEVOZ.HDR: " + kNotRegular},
        Case{"DEZEVOZ.FTR", Plant::kLinkOut, Outcome::kWaits, "Unable To Find DEZEVOZ.FTR!",
             "DEZEVOZ.FTR: " + kLink},
        Case{"INUSE.FLG", Plant::kFifo, Outcome::kEnds, "", "INUSE.FLG: " + kNotRegular},
        Case{"INUSE.FLG", Plant::kLinkOut, Outcome::kEnds, "", "INUSE.FLG: " + kLink},
        Case{"DEZEVOZ.LOG", Plant::kFifo, Outcome::kGoesOn, "", ""},
        Case{"DEZEVOZ.LOG", Plant::kLinkOut, Outcome::kGoesOn, "", ""},
        Case{"LOGO.ANS", Plant::kFifo, Outcome::kGoesOn, "", ""},
        Case{"LOGO.ANS", Plant::kLinkOut, Outcome::kGoesOn, "", ""},
        Case{"LOGO.ANS", Plant::kHugeAfterCtrlZ, Outcome::kGoesOn, "", ""}),
    CaseName);

// The flag attack in full: a link to a file whose first bytes read as a past
// day once cut that file to 6 bytes.
TEST(HostileDoorFlagTest, AFlagLinkedToAnOlderFileLeavesThatFileWhole) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
  TempDir outside;
  std::string target(1504, 'r');
  target.replace(0, 6, std::string("\x01\x00\x00\x00\x00\x00", 6));
  outside.Write("private", target);
  ASSERT_EQ(::symlink(outside.File("private").c_str(), staged.dir.File("INUSE.FLG").c_str()), 0);
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.Wait(20s).has_value());
  EXPECT_EQ(outside.Read("private"), target);
  // The flag was never the door's: it is left for the SysOp to look at.
  EXPECT_TRUE(std::filesystem::is_symlink(staged.dir.File("INUSE.FLG")));
}

// Someone holds the flag's lock and never lets go: the door waits for it,
// and a termination signal still ends that wait.
TEST(HostileDoorFlagTest, ASignalEndsTheWaitForAFlagLockNobodyGivesUp) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
  staged.dir.Write("INUSE.FLG", "");
  const std::string flag = staged.dir.File("INUSE.FLG");
  const int held = ::open(flag.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  PtyProcess door(staged.Options({"/X"}));
  // The door is waiting once it has the flag open (the door itself, not the
  // child before its exec, which briefly shares this process's descriptors).
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto has_flag_open = [&] {
    std::error_code ec;
    const std::string proc = "/proc/" + std::to_string(door.pid());
    if (std::filesystem::read_symlink(proc + "/exe", ec) != staged.door()) return false;
    const std::string fds = proc + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec))
      if (std::filesystem::read_symlink(entry.path(), ec) == flag) return true;
    return false;
  };
  while (!has_flag_open() && std::chrono::steady_clock::now() < deadline) door.ReadSome(20ms);
  ASSERT_TRUE(has_flag_open());
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20s), 0);
  ::close(held);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find("SIGTERM"), std::string::npos) << log;
  // The flag belongs to whoever holds it: the door leaves it be.
  EXPECT_TRUE(staged.dir.Exists("INUSE.FLG"));
}

// A caller on the lockout list whose lockout screen is a FIFO gets the
// built-in screen instead, and a signal ends its pause.
TEST(HostileDisplayFileTest, AFifoUnderADisplayFilesNameIsNotShown) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
  staged.dir.Write("DEZEVOZ.LOK", "jane doe\r\n");
  ASSERT_EQ(::mkfifo(staged.dir.File("LOCKOUT.ANS").c_str(), 0666), 0);
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
    return ScreenOf(out, false).Contains("Human Being, S/He *MAY* Let You Back In.");
  })) << ScreenOf(door.output(), false).Text();
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20s), 0);
}

// The old attack on a new log: links planted under the temporary names the
// next processes would have used truncated their target, and the log became
// that link.
TEST(HostileTemporariesTest, LinksUnderGuessedLogTemporariesAreNeverWrittenThrough) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
  TempDir outside;
  outside.Write("secret", kSecret);
  std::ifstream last("/proc/sys/kernel/ns_last_pid");
  long next = 0;
  if (!(last >> next)) next = ::getpid();
  for (long pid = next; pid < next + 300; ++pid) {
    const std::string base = staged.dir.File("DEZEVOZ.LOG." + std::to_string(pid));
    ASSERT_EQ(::symlink(outside.File("secret").c_str(), (base + ".new").c_str()), 0);
  }
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil(CallerMenuShown)) << ScreenOf(door.output(), false).Text();
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20s), 0);
  EXPECT_EQ(outside.Read("secret"), kSecret);
  struct stat st {};
  ASSERT_EQ(::lstat(staged.dir.File("DEZEVOZ.LOG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(staged.dir.Read("DEZEVOZ.LOG").find("DezEvoz Log File was created"), std::string::npos);
}

TEST(HostileTemporariesTest, AKilledSavesTemporaryFileIsRemovedAtTheNextStart) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = ".DEZEVOZ.DAT." + std::to_string(gone) + ".123456789.tmp";
  const std::string running = ".DEZEVOZ.DAT." + std::to_string(::getpid()) + ".1.tmp";
  staged.dir.Write(stale, std::string(524, 'x'));
  staged.dir.Write(running, std::string(524, 'y'));
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil(CallerMenuShown)) << ScreenOf(door.output(), false).Text();
  EXPECT_FALSE(staged.dir.Exists(stale));
  EXPECT_TRUE(staged.dir.Exists(running));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20s), 0);
}

// Every file the door or the tool replaces leaves temporaries behind when a
// kill cuts its save short: the configuration's (dezevoz-config set) and the
// bulletins', which may be written in another directory, go at the next
// start as the note's do; those of a process still running stay.
TEST(HostileTemporariesTest, EveryKilledSavesTemporariesAreRemovedAtTheNextStart) {
  TempDir bulletins;
  StagedDoor staged({"BulletinBaseName=" + bulletins.File("NOTE")});
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, true));
  // The plain bulletin is there under another case: its temporaries carry
  // the name it is replaced by.
  bulletins.Write("note.asc", "an older bulletin");
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  struct Planted {
    const TempDir& dir;
    std::string name;
  };
  const Planted planted[] = {
      {staged.dir, "DEZEVOZ.DAT"},
      {staged.dir, "DEZEVOZ.CFG"},
      {bulletins, "NOTE.ANS"},
      {bulletins, "note.asc"},
  };
  auto temporary = [](const std::string& name, pid_t pid) {
    return "." + name + "." + std::to_string(pid) + ".a1B2c3.tmp";
  };
  for (const Planted& p : planted) {
    p.dir.Write(temporary(p.name, gone), "cut short");
    p.dir.Write(temporary(p.name, ::getpid()), "being written");
  }
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil(CallerMenuShown)) << ScreenOf(door.output(), false).Text();
  for (const Planted& p : planted) {
    EXPECT_FALSE(p.dir.Exists(temporary(p.name, gone))) << p.name;
    EXPECT_TRUE(p.dir.Exists(temporary(p.name, ::getpid()))) << p.name;
  }
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20s), 0);
}

// ---- dezevoz-config ----

// The files of a door directory, as the tool needs them.
void StageToolFiles(const TempDir& dir) {
  setup::DoorConfig config;
  config.BulletinBaseName = dir.File("NOTE");
  dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  dir.Write("DEZEVOZ.DAT", std::string(524, '\0'));
  dir.Write("DEZEVOZ.HDR", "HEADER");
  dir.Write("DEZEVOZ.FTR", "FOOTER");
}

// Runs the tool in directory cwd; its exit code (nullopt when it did not end
// in time) and what it printed.
std::optional<int> RunTool(const std::string& cwd, std::vector<std::string> args,
                           std::string& printed) {
  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = std::move(args);
  o.cwd = cwd;
  PtyProcess tool(o);
  const auto rc = tool.Wait(20s);
  printed = tool.output();
  return rc;
}

class HostileToolDirectoryTest : public testing::Test {
 protected:
  HostileToolDirectoryTest() {
    outside.Write("secret", kSecret);
    ::chmod(outside.File("secret").c_str(), 0600);
    StageToolFiles(dir);
  }

  std::optional<int> Tool(std::vector<std::string> args, std::string& printed) {
    return RunTool(dir.path(), std::move(args), printed);
  }

  void LinkOut(const std::string& name) {
    std::filesystem::remove(dir.File(name));
    ASSERT_EQ(::symlink(outside.File("secret").c_str(), dir.File(name).c_str()), 0);
  }

  TempDir dir;
  TempDir outside;
};

TEST(HostileToolFifoTest, EveryCommandEndsAtOnceOnAFifo) {
  struct Run {
    const char* file;
    std::vector<std::string> args;
  } runs[] = {
      {"DEZEVOZ.CFG", {"show"}},      {"DEZEVOZ.CFG", {"set", "BbsName=x"}},
      {"DEZEVOZ.DAT", {"note-show"}}, {"DEZEVOZ.DAT", {"bulletin"}},
      {"DEZEVOZ.HDR", {"bulletin"}},  {"DEZEVOZ.FTR", {"bulletin"}},
      {"INUSE.FLG", {"unlock"}},      {"INUSE.FLG", {"note-clear"}},
  };
  for (const Run& r : runs) {
    const TempDir dir;  // each command on its own planted file
    StageToolFiles(dir);
    std::filesystem::remove(dir.File(r.file));
    ASSERT_EQ(::mkfifo(dir.File(r.file).c_str(), 0666), 0);
    std::string printed;
    const auto rc = RunTool(dir.path(), r.args, printed);
    ASSERT_TRUE(rc.has_value()) << r.args[0] << " blocked on a FIFO " << r.file;
    EXPECT_EQ(*rc, 1) << r.args[0] << " " << r.file << ": " << printed;
    EXPECT_NE(printed.find("not a regular file"), std::string::npos) << printed;
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File(r.file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << r.file;
  }
}

TEST_F(HostileToolDirectoryTest, NoteShowNeverPrintsALinkedPrivateFile) {
  LinkOut("DEZEVOZ.DAT");
  std::string printed;
  EXPECT_EQ(Tool({"note-show"}, printed), 1);
  EXPECT_EQ(printed.find("private"), std::string::npos) << printed;
  EXPECT_NE(printed.find("is a symbolic link"), std::string::npos) << printed;
  EXPECT_EQ(outside.Read("secret"), kSecret);
}

TEST_F(HostileToolDirectoryTest, SetAndUnlockNeverWriteThroughALink) {
  LinkOut("DEZEVOZ.CFG");
  std::string printed;
  EXPECT_EQ(Tool({"set", "BbsName=Evil"}, printed), 1);
  EXPECT_NE(printed.find("is a symbolic link"), std::string::npos) << printed;
  LinkOut("INUSE.FLG");
  EXPECT_EQ(Tool({"unlock", "--force"}, printed), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("INUSE.FLG")));
  EXPECT_EQ(outside.Read("secret"), kSecret);
}

TEST_F(HostileToolDirectoryTest, BulletinReplacesALinkedBulletinWithAFileOfItsOwn) {
  // A whole record: the author's name "A", one line of text.
  std::string record(524, '\0');
  record[0] = 1;
  record[1] = 'A';
  record[36] = 2;
  record[37] = 'h';
  record[38] = 'i';
  dir.Write("DEZEVOZ.DAT", record);
  LinkOut("NOTE.ANS");
  std::string printed;
  ASSERT_EQ(Tool({"bulletin"}, printed), 0) << printed;
  EXPECT_EQ(outside.Read("secret"), kSecret);
  struct stat st {};
  ASSERT_EQ(::lstat(outside.File("secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::lstat(dir.File("NOTE.ANS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
}

TEST_F(HostileToolDirectoryTest, ShowEscapesControlBytesAndLineBreaksInValues) {
  setup::DoorConfig config;
  config.BulletinBaseName = dir.File("NOTE");
  config.BbsName = "\x1b]0;PWNED\x07\x1b[2J\nLocalMode=yes";
  config.SysopName = "Tab\there";
  // A raw C1 byte (an 8-bit CSI to some terminals) is no UTF-8 character.
  config.LogFileName =
      "/var/log/\x9b"
      "2J.LOG";
  dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"show"};
  o.cwd = dir.path();
  o.use_pty = false;  // stdout alone, byte for byte
  PtyProcess tool(o);
  ASSERT_EQ(tool.Wait(20s), 0);
  const std::string& out = tool.output();
  for (char c : out) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b == '\n' || (b >= 32 && b != 127)) << "byte " << int(b) << " in\n" << out;
  }
  EXPECT_NE(out.find("BbsName=\\x1b]0;PWNED\\x07\\x1b[2J\\x0aLocalMode=yes\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("SysopName=Tab\\x09here\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LogFileName=/var/log/\\x9b2J.LOG\n"), std::string::npos) << out;
  // One NAME=VALUE line per field: the planted line break made none of its own.
  EXPECT_EQ(out.find("\nLocalMode=yes"), std::string::npos) << out;
}

}  // namespace
}  // namespace test
