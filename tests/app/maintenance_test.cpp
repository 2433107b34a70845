// SPDX-License-Identifier: MIT
// The SysOp's note commands of dezevoz-config, run as the SysOp runs them:
// the built program in its own process, in a temporary door directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/bulletin.h"
#include "app/note.h"
#include "platform/cp437.h"
#include "platform/program.h"
#include "setup/config.h"
#include "tests/support/harness.h"

namespace {

using namespace platform::literals;

// What one run of the tool left behind. exit_code is the tool's own status, or -1 when the process
// was ended by a signal.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

const std::string kTool = std::string(DEZEVOZ_BINARY_DIR) + "/dezevoz-config";

// Runs dezevoz-config with args in directory cwd.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd) {
  // The captured output goes to a directory of its own, so it never mixes with the door files
  // under test. The files must be read before this object goes out of scope.
  test::TempDir capture;
  const std::string out_path = capture.File("out");
  const std::string err_path = capture.File("err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // 126 here and 127 after a failed execv lie outside the 0, 1 and 2 the tests expect from the
    // tool, so a run that never started can't pass for a result. _exit skips the exit handlers and
    // stdio buffers the child inherited from the test program.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // execv wants an array of char pointers ending in a null. The pointers borrow from kTool and
    // args, which both outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kTool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kTool.c_str(), argv.data());
    ::_exit(127);
  }
  ToolRun run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = capture.Read("out");
  run.err = capture.Read("err");
  return run;
}

// The current day in local time, as a day number. tm_year counts from 1900 and tm_mon from 0,
// hence the two corrections.
int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return app::DateToDayNumber(static_cast<uint16_t>(local.tm_year + 1900),
                              static_cast<uint16_t>(local.tm_mon + 1),
                              static_cast<uint16_t>(local.tm_mday));
}

// Builds the six bytes of INUSE.FLG: the day in four bytes, then the minute of that day in two,
// both low byte first. Minute 600, which is 10:00, is stored as 0x58 0x02.
std::string FlagBytes(int32_t day, uint16_t minute) {
  std::string b(6, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>(day >> (8 * i));
  b[4] = static_cast<char>(minute & 0xFF);
  b[5] = static_cast<char>(minute >> 8);
  return b;
}

// Passes the length explicitly, because a record may hold zero bytes that would end a C string
// early.
std::string Bytes(const std::array<uint8_t, app::kNoteRecordSize>& record) {
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

class MaintenanceTest : public testing::Test {
 protected:
  test::TempDir dir;
  setup::DoorConfig config;
  app::NoteRecord note;

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing program gives this
    // one message instead of a string of exec failures.
    ASSERT_TRUE(std::filesystem::exists(kTool)) << "build dezevoz-config first: " << kTool;
    // The base name carries the full path of the temporary directory, so the bulletins NOTE.ANS
    // and NOTE.ASC land next to the door files.
    config.BulletinBaseName = dir.File("NOTE");
    config.CentreBulletin = true;
    config.ClassColours = {12, 3, 14, 9, 11};
    dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
    note.AuthorName = "Jane Doe";
    note.WrittenDay = app::DateToDayNumber(1996, 3, 5);
    note.Lines[0] = "`CHello `2there";
    note.Lines[2] = std::string("Un café, s'il vous plaît`"_cp);
    WriteNote();
    dir.Write("DEZEVOZ.HDR", "\x1b[1;34mHEADER\r\n");
    dir.Write("DEZEVOZ.FTR", "FOOTER");
  }

  // Changing the note member does not touch the file; a test that edits it has to call this again
  // before running the tool.
  void WriteNote() { dir.Write("DEZEVOZ.DAT", Bytes(app::EncodeNoteRecord(note))); }

  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir.path()); }

};

// --- note-show ---------------------------------------------------------------

TEST_F(MaintenanceTest, NoteShowPrintsThePlainNote) {
  const ToolRun r = Run({"note-show", dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Date:      05-Mar-96\n"
            "Author:    Jane Doe\n"
            "Anonymous: no\n"
            "\n"
            "Hello there\n"
            "Un café, s'il vous plaît\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(MaintenanceTest, NoteShowNeverHandsControlBytesToTheTerminal) {
  note.AuthorName = "Evil\x1b]0;x\x07";
  note.Lines[0] = "\x1b[2Jwiped\x7f";
  WriteNote();
  const ToolRun r = Run({"note-show", dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_NE(r.out.find("Author:    Evil←]0;x•\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("←[2Jwiped⌂\n"), std::string::npos) << r.out;
}

TEST_F(MaintenanceTest, NoteShowKeepsAnAnonymousWriterAnonymous) {
  note.Anonymous = 1;
  WriteNote();
  const ToolRun r = Run({"note-show"});  // the current directory
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Author:    an anonymous user\nAnonymous: yes\n"), std::string::npos)
      << r.out;
  // The note member still names Jane Doe, so the name must not turn up anywhere in the output, not
  // just on the Author line.
  EXPECT_EQ(r.out.find("Jane"), std::string::npos);
}

TEST_F(MaintenanceTest, NoteShowOfAFileWithoutAWholeRecord) {
  // An empty file and one too short for a record both mean that there is no note, which is a
  // normal answer with exit code 0. A missing file is an error, as NoteShowWithoutANoteFile
  // checks.
  for (size_t size : {size_t{0}, size_t{523}}) {
    dir.Write("DEZEVOZ.DAT", std::string(size, 'x'));
    const ToolRun r = Run({"note-show", dir.path()});
    EXPECT_EQ(r.exit_code, 0) << size;
    EXPECT_EQ(r.out, "No note has been written yet.\n") << size;
  }
}

TEST_F(MaintenanceTest, NoteShowFindsTheFileInAnyCase) {
  // Only the name's case changes, so on a case-sensitive file system the tool has to search for
  // the file rather than open the upper-case name.
  std::filesystem::rename(dir.File("DEZEVOZ.DAT"), dir.File("dezevoz.dat"));
  const ToolRun r = Run({"note-show", dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Hello there"), std::string::npos);
}

TEST_F(MaintenanceTest, NoteShowWithoutANoteFile) {
  std::filesystem::remove(dir.File("DEZEVOZ.DAT"));
  const ToolRun r = Run({"note-show", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("DEZEVOZ.DAT"), std::string::npos) << r.err;
  // Asking for a note that isn't there must not create the file as a side effect.
  EXPECT_FALSE(dir.Exists("DEZEVOZ.DAT"));
}

// --- bulletin ----------------------------------------------------------------

TEST_F(MaintenanceTest, BulletinWritesBothFilesAsTheDoorWould) {
  dir.Write("NOTE.ANS", "old");
  const ToolRun r = Run({"bulletin", dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  setup::DoorConfig decoded;
  ASSERT_TRUE(setup::DecodeConfigRecord(setup::EncodeConfigRecord(config), decoded));
  EXPECT_EQ(dir.Read("NOTE.ANS"),
            app::BuildAnsiBulletin(note, "\x1b[1;34mHEADER\r\n", "FOOTER", decoded));
  EXPECT_EQ(dir.Read("NOTE.ASC"), app::BuildAsciiBulletin(note, decoded));
  EXPECT_NE(r.out.find(dir.File("NOTE.ANS")), std::string::npos) << r.out;
}

TEST_F(MaintenanceTest, BulletinUsesOnlyTheFirst1024BytesOfHeaderAndFooter) {
  dir.Write("DEZEVOZ.HDR", std::string(1024, 'h') + "TAIL");
  dir.Write("DEZEVOZ.FTR", std::string(1030, 'f'));
  ASSERT_EQ(Run({"bulletin", dir.path()}).exit_code, 0);
  const std::string ansi = dir.Read("NOTE.ANS");
  EXPECT_EQ(ansi.find("TAIL"), std::string::npos);
  // The run of 1024 must be followed at once by the line end and a cursor move, which shows where
  // the footer was cut. The next check rules out a longer run.
  EXPECT_NE(ansi.find(std::string(1024, 'f') + "\r\n\x1b[23C"), std::string::npos);
  EXPECT_EQ(ansi.find(std::string(1025, 'f')), std::string::npos);
}

TEST_F(MaintenanceTest, BulletinChangesNothingWhenAFileIsMissingOrMalformed) {
  struct Case {
    std::string what;
    std::string file;
    std::optional<std::string> content;  // nullopt: removed
    std::string error;                   // part of the message
  };
  // Both variants start from a good record: one differs only in its first byte and is refused as
  // invalid, the other decodes but has no bulletin name and gets a message of its own.
  std::string wrong_version = setup::EncodeConfigRecord(config);
  wrong_version[0] = 1;
  setup::DoorConfig unnamed = config;
  unnamed.BulletinBaseName.clear();
  const Case cases[] = {
      {"no configuration", "DEZEVOZ.CFG", std::nullopt, "DEZEVOZ.CFG"},
      {"short configuration", "DEZEVOZ.CFG", setup::EncodeConfigRecord(config).substr(0, 254),
       "not a valid configuration"},
      {"wrong version", "DEZEVOZ.CFG", wrong_version, "not a valid configuration"},
      {"no bulletin name", "DEZEVOZ.CFG", setup::EncodeConfigRecord(unnamed), "no bulletin"},
      {"no note file", "DEZEVOZ.DAT", std::nullopt, "DEZEVOZ.DAT"},
      {"empty note file", "DEZEVOZ.DAT", "", "no note"},
      {"no header", "DEZEVOZ.HDR", std::nullopt, "DEZEVOZ.HDR"},
      {"no footer", "DEZEVOZ.FTR", std::nullopt, "DEZEVOZ.FTR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a complete directory of its own and then loses or changes exactly one file,
    // so the error can come from that file alone.
    test::TempDir other;
    config.BulletinBaseName = other.File("NOTE");
    other.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
    other.Write("DEZEVOZ.DAT", Bytes(app::EncodeNoteRecord(note)));
    other.Write("DEZEVOZ.HDR", "H");
    other.Write("DEZEVOZ.FTR", "F");
    other.Write("NOTE.ASC", "previous");
    // A missing file and an empty one are different cases: nullopt removes the file, while ""
    // leaves it with no content.
    if (c.content)
      other.Write(c.file, *c.content);
    else
      std::filesystem::remove(other.File(c.file));
    const ToolRun r = RunTool({"bulletin", other.path()}, other.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // Checked together, these two show that the tool writes neither file on an error: the absent
    // bulletin isn't created and the existing one isn't overwritten.
    EXPECT_FALSE(other.Exists("NOTE.ANS"));
    EXPECT_EQ(other.Read("NOTE.ASC"), "previous");
  }
}

// --- note-clear --------------------------------------------------------------

TEST_F(MaintenanceTest, NoteClearEmptiesTheNoteAndTakesDownTheBulletins) {
  // Publishes through the tool first, so that there are two real bulletins to take down.
  ASSERT_EQ(Run({"bulletin", dir.path()}).exit_code, 0);
  const ToolRun r = Run({"note-clear", dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(dir.Exists("DEZEVOZ.DAT"));
  // The note file is emptied and not deleted. That way note-show reports that no note was written,
  // with exit code 0, instead of failing on a missing file.
  EXPECT_EQ(dir.Read("DEZEVOZ.DAT"), "");
  EXPECT_FALSE(dir.Exists("NOTE.ANS"));
  EXPECT_FALSE(dir.Exists("NOTE.ASC"));
  EXPECT_EQ(Run({"note-show", dir.path()}).out, "No note has been written yet.\n");
}

TEST_F(MaintenanceTest, NoteClearChangesNothingWithoutItsFiles) {
  dir.Write("NOTE.ANS", "published");
  const std::string stored = dir.Read("DEZEVOZ.DAT");

  // Ten bytes are too few for a configuration. The note file is intact at this point, so an
  // unchanged note shows that the configuration is checked before anything is cleared.
  dir.Write("DEZEVOZ.CFG", std::string(10, '\0'));
  ToolRun r = Run({"note-clear", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("DEZEVOZ.CFG"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("DEZEVOZ.DAT"), stored);
  EXPECT_EQ(dir.Read("NOTE.ANS"), "published");

  // The configuration is made good again so that the missing note file is the only thing wrong in
  // the second half.
  dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  std::filesystem::remove(dir.File("DEZEVOZ.DAT"));
  r = Run({"note-clear", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("DEZEVOZ.DAT"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.Exists("DEZEVOZ.DAT"));
  EXPECT_EQ(dir.Read("NOTE.ANS"), "published");
}

TEST_F(MaintenanceTest, NoteClearWaitsForTheCallerInsideUnlessForced) {
  // Two days ahead keeps the flag in force even if midnight passes while the test runs.
  dir.Write("INUSE.FLG", FlagBytes(Today() + 2, 600));
  const std::string stored = dir.Read("DEZEVOZ.DAT");
  ToolRun r = Run({"note-clear", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("DEZEVOZ.DAT"), stored);

  r = Run({"note-clear", dir.path(), "--force"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.Read("DEZEVOZ.DAT"), "");
  // --force only overrides the flag here; removing it stays the job of unlock.
  EXPECT_TRUE(dir.Exists("INUSE.FLG"));
}

// --- unlock ------------------------------------------------------------------

TEST_F(MaintenanceTest, UnlockRemovesAFlagThatHasRunOut) {
  // Minute 1440 is the end of a day, so yesterday's flag ran out as today began. The empty and the
  // three-byte flags are too short to hold a time and count as run out as well.
  const std::string expired[] = {FlagBytes(app::DateToDayNumber(1996, 3, 5), 1440),
                                 FlagBytes(Today() - 1, 1440), "", std::string(3, '\x7f')};
  for (const std::string& flag : expired) {
    dir.Write("INUSE.FLG", flag);
    const ToolRun r = Run({"unlock", dir.path()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(dir.Exists("INUSE.FLG")) << testing::PrintToString(flag);
  }
}

TEST_F(MaintenanceTest, UnlockRefusesAFlagInForceUnlessForced) {
  dir.Write("INUSE.FLG", FlagBytes(Today() + 2, 20));
  ToolRun r = Run({"unlock", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  // Minute 20 has to be shown as 00:20, with both parts padded to two digits.
  EXPECT_NE(r.err.find("in force until " + app::DayNumberToText(Today() + 2) + " 00:20"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(dir.Exists("INUSE.FLG"));

  r = Run({"unlock", dir.path(), "--force"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(dir.Exists("INUSE.FLG"));
}

TEST_F(MaintenanceTest, UnlockLeavesAFlagThatADoorIsChecking) {
  // The flag has long run out and --force is given, so nothing but the lock can make the tool
  // refuse.
  dir.Write("INUSE.FLG", FlagBytes(app::DateToDayNumber(1996, 3, 5), 0));
  const int fd = ::open(dir.File("INUSE.FLG").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file, so the tool's own open of the flag conflicts with it. The
  // descriptor must stay open until Run returns, because closing it releases the lock.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const ToolRun r = Run({"unlock", dir.path(), "--force"});
  ::close(fd);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("try again"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.Exists("INUSE.FLG"));
}

// Something planted under the flag's name is no flag for unlock to take,
// forced or not; the command it names instead takes it away.
TEST_F(MaintenanceTest, UnlockNamesTheCommandForSomethingPlantedUnderTheFlagsName) {
  const std::function<void()> plants[] = {
      [&] { ASSERT_EQ(::mkfifo(dir.File("INUSE.FLG").c_str(), 0644), 0); },
      [&] { std::filesystem::create_symlink(dir.File("DEZEVOZ.HDR"), dir.File("INUSE.FLG")); },
      [&] {
        std::filesystem::create_directory(dir.File("INUSE.FLG"));
        dir.Write("INUSE.FLG/inside", "x");
      },
  };
  for (const auto& plant : plants) {
    plant();
    const ToolRun r = Run({"unlock", dir.path(), "--force"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string with = "remove it with: ";
    const size_t at = r.err.find(with);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string command = r.err.substr(at + with.size(), r.err.size() - at - with.size() - 1);
    EXPECT_EQ(std::system(("bash -c " + platform::ShellWord(command)).c_str()), 0) << command;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("INUSE.FLG"))))
        << command;
    EXPECT_EQ(dir.Read("DEZEVOZ.HDR"), "\x1b[1;34mHEADER\r\n");
  }
}

// A configuration anybody may have made names the bulletin files: the lines
// that name them reach the SysOp's terminal shown, never acted on.
TEST_F(MaintenanceTest, BulletinNamesItsFilesWithoutTheirControlBytes) {
  config.BulletinBaseName = dir.File("N\x1b]0;x\x07");
  dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  const ToolRun r = Run({"bulletin", dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(dir.Exists("N\x1b]0;x\x07.ANS"));
  EXPECT_EQ(r.out, "Wrote " + dir.File("N\\x1b]0;x\\x07.ANS") + "\nWrote " +
                       dir.File("N\\x1b]0;x\\x07.ASC") + "\n");
}

TEST_F(MaintenanceTest, UnlockWithoutAFlag) {
  const ToolRun r = Run({"unlock", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("INUSE.FLG"), std::string::npos);
  // A missing flag is reported as an error, and looking for it must not create one.
  EXPECT_FALSE(dir.Exists("INUSE.FLG"));
}

TEST_F(MaintenanceTest, UnexpectedArgumentsShowTheUsage) {
  // One kind of mistake each: an option the command doesn't take, a directory too many, and a
  // misspelt option that must not pass for a directory. Exit code 2 sets these apart from the 1 of
  // a command that failed.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"note-show", "--force"},
                                               std::vector<std::string>{"bulletin", "a", "b"},
                                               std::vector<std::string>{"unlock", "--forc"}}) {
    const ToolRun r = Run(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_NE(r.err.find("note-clear [DIR] [--force]"), std::string::npos) << r.err;
  }
}

}  // namespace
