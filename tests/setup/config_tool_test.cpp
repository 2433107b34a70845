// SPDX-License-Identifier: MIT
// The configuration tool as a SysOp runs it: the real binary in a scratch
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "setup/config.h"
#include "tests/support/session_harness.h"

namespace {

// An rc of -1 stands for a run that did not end by a normal exit, for instance one killed by a
// signal.
struct Result {
  int rc = -1;
  std::string out;
  std::string err;
};

class ConfigToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a tool that isn't built gives
    // this one message instead of a string of odd exit codes.
    ASSERT_TRUE(std::filesystem::exists(tool_)) << "build dezevoz-config first: " << tool_;
  }

  // Starts the tool with args in the scratch directory, its standard output
  // and error into those files, without waiting for it.
  pid_t Start(std::vector<std::string> args, const std::string& out_path = "/dev/null",
              const std::string& err_path = "/dev/null") {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(tool_.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tool_.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }
  static int ExitOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs the tool with args in the scratch directory.
  Result Run(std::vector<std::string> args) {
    Result r;
    r.rc = ExitOf(Start(std::move(args), scratch_.File("stdout"), scratch_.File("stderr")));
    r.out = scratch_.Read("stdout");
    r.err = scratch_.Read("stderr");
    return r;
  }

  setup::DoorConfig Decoded(std::string_view name = "DEZEVOZ.CFG") {
    setup::DoorConfig c;
    // ASSERT_TRUE can't be used in a function that returns a value. After a refused record the
    // test is marked as failed, but goes on with a default configuration.
    EXPECT_TRUE(setup::DecodeConfigRecord(dir_.Read(name), c));
    return c;
  }

  std::string tool_ = std::string(DEZEVOZ_BINARY_DIR) + "/dezevoz-config";
  test::TempDir dir_;
  test::TempDir scratch_;
};

TEST_F(ConfigToolTest, InitWritesARecordTheDoorAccepts) {
  Result r = Run({"init"});
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(dir_.Read("DEZEVOZ.CFG").size(), 255u);
  setup::DoorConfig c = Decoded();
  EXPECT_FALSE(c.SysopName.empty());
  EXPECT_FALSE(c.BbsName.empty());
  EXPECT_TRUE(c.StatusLineEnabled);
  EXPECT_EQ(c.ClassColours, (std::array<uint8_t, 5>{15, 7, 14, 9, 11}));
  EXPECT_EQ(c.LockedBaudRate, 0);
}

TEST_F(ConfigToolTest, InitKeepsAnExistingFileUnlessForced) {
  ASSERT_EQ(Run({"init", "MY.CFG"}).rc, 0);
  ASSERT_EQ(Run({"set", "MY.CFG", "SysopName=Kept"}).rc, 0);
  Result again = Run({"init", "MY.CFG"});
  EXPECT_EQ(again.rc, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_EQ(Decoded("MY.CFG").SysopName, "Kept");
  EXPECT_EQ(Run({"init", "--force", "MY.CFG"}).rc, 0);
  EXPECT_NE(Decoded("MY.CFG").SysopName, "Kept");
}

TEST_F(ConfigToolTest, ShowPrintsEveryFieldByName) {
  setup::DoorConfig c;
  c.SysopName = "Zo\x89";  // CP437 e-diaeresis
  c.BbsName = "Board";
  c.MinWriteSecurity = 20;
  c.NoteTextColour = 3;
  c.AllowAnonymous = true;
  c.BulletinBaseName = "/srv/NOTE";
  c.FilterEnabled = false;
  c.FilterChar = '@';
  c.LogFileName = "";
  c.ClassColours = {1, 2, 3, 4, 5};
  c.NameColour = 12;
  c.LockedBaudRate = 38400;
  c.InactivityTimeout = 600;
  c.StatusLineEnabled = false;
  c.CentreBulletin = true;
  c.HangupAllowed = false;
  dir_.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(c));
  Result r = Run({"show"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out,
            "SysopName=Zoë\n"
            "BbsName=Board\n"
            "MinWriteSecurity=20\n"
            "NoteTextColour=3\n"
            "AllowAnonymous=yes\n"
            "BulletinBaseName=/srv/NOTE\n"
            "FilterEnabled=no\n"
            "FilterChar=@\n"
            "LogFileName=\n"
            "ClassColours=1,2,3,4,5\n"
            "NameColour=12\n"
            "LockedBaudRate=38400\n"
            "InactivityTimeout=600\n"
            "StatusLineEnabled=no\n"
            "CentreBulletin=yes\n"
            "HangupAllowed=no\n");
}

TEST_F(ConfigToolTest, SetChangesFieldsAndShowReadsThemBack) {
  ASSERT_EQ(Run({"init"}).rc, 0);
  Result r = Run({"set", "SysopName=Zoë Ω", "bbsname=The Board", "MinWriteSecurity=65535",
                  "ClassColours=0,15,1,2,3", "FilterChar=∙", "HangupAllowed=TRUE",
                  "AllowAnonymous=0", "LockedBaudRate=115200", "InactivityTimeout=0",
                  "LogFileName=/var/log/dezevoz.log", "NameColour=15"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Each field once, by its own name, as show prints it.
  EXPECT_EQ(r.out,
            "Wrote DEZEVOZ.CFG\n"
            "SysopName=Zoë Ω\n"
            "BbsName=The Board\n"
            "MinWriteSecurity=65535\n"
            "ClassColours=0,15,1,2,3\n"
            "FilterChar=∙\n"
            "HangupAllowed=yes\n"
            "AllowAnonymous=no\n"
            "LockedBaudRate=115200\n"
            "InactivityTimeout=0\n"
            "LogFileName=/var/log/dezevoz.log\n"
            "NameColour=15\n");
  setup::DoorConfig c = Decoded();
  EXPECT_EQ(c.SysopName, "Zo\x89 \xEA");
  EXPECT_EQ(c.BbsName, "The Board");
  EXPECT_EQ(c.MinWriteSecurity, 65535);
  EXPECT_EQ(c.ClassColours, (std::array<uint8_t, 5>{0, 15, 1, 2, 3}));
  EXPECT_EQ(c.FilterChar, 0xF9);
  EXPECT_TRUE(c.HangupAllowed);
  EXPECT_FALSE(c.AllowAnonymous);
  EXPECT_EQ(c.LockedBaudRate, 115200);
  EXPECT_EQ(c.InactivityTimeout, 0);
  EXPECT_EQ(c.LogFileName, "/var/log/dezevoz.log");
  Result shown = Run({"show"});
  EXPECT_NE(shown.out.find("SysopName=Zoë Ω\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("FilterChar=∙\n"), std::string::npos) << shown.out;
}

TEST_F(ConfigToolTest, ABadValueNamesTheFieldAndWritesNothing) {
  ASSERT_EQ(Run({"init"}).rc, 0);
  const std::string before = dir_.Read("DEZEVOZ.CFG");
  const std::pair<std::string, std::string> cases[] = {
      {"SysopName=" + std::string(27, 'x'), "SysopName"},
      {"BbsName=" + std::string(29, 'x'), "BbsName"},
      {"LogFileName=/" + std::string(60, 'x'), "LogFileName"},
      {"BulletinBaseName=" + std::string(61, 'x'), "BulletinBaseName"},
      {"SysopName=日本", "SysopName"},
      // An overlong form of 'A' and one of e-acute, and a lone surrogate.
      {"SysopName=\xC1\x81", "SysopName"},
      {"SysopName=\xE0\x83\xA9", "SysopName"},
      {"BbsName=\xED\xA0\x80", "BbsName"},
      {"SysopName=a\tb", "SysopName"},
      {"NoteTextColour=16", "NoteTextColour"},
      {"NameColour=-1", "NameColour"},
      {"ClassColours=1,2,3,4", "ClassColours"},
      {"ClassColours=1,2,3,4,5,6", "ClassColours"},
      {"ClassColours=1,2,,4,5", "ClassColours"},
      {"MinWriteSecurity=65536", "MinWriteSecurity"},
      {"InactivityTimeout=ten", "InactivityTimeout"},
      {"LockedBaudRate=-300", "LockedBaudRate"},
      {"LockedBaudRate=2147483648", "LockedBaudRate"},
      {"AllowAnonymous=maybe", "AllowAnonymous"},
      {"FilterChar=ab", "FilterChar"},
      {"FilterChar=", "FilterChar"},
      {"NoSuchField=1", "NoSuchField"},
  };
  for (const auto& [assignment, field] : cases) {
    // The bad value comes last, after a good one that must not be written either.
    Result r = Run({"set", "SysopName=Changed", assignment});
    EXPECT_EQ(r.rc, 1) << assignment;
    EXPECT_NE(r.err.find(field), std::string::npos) << assignment << ": " << r.err;
    EXPECT_EQ(dir_.Read("DEZEVOZ.CFG"), before) << assignment;
  }
  // Values at the edge of their range are fine.
  EXPECT_EQ(Run({"set", "SysopName=" + std::string(26, 'x'), "NoteTextColour=15",
                 "LogFileName=/" + std::string(59, 'x'), "LockedBaudRate=2147483647"})
                .rc,
            0);
}

// Two SysOps, or a script, setting fields at the same moment: every change
// lands, none is lost to the other's write.
TEST_F(ConfigToolTest, SetsAtTheSameTimeAllLand) {
  ASSERT_EQ(Run({"init"}).rc, 0);
  for (int round = 0; round < 30; ++round) {
    const std::string sysop = "S" + std::to_string(round);
    const std::string bbs = "B" + std::to_string(round);
    const pid_t a = Start({"set", "SysopName=" + sysop});
    const pid_t b = Start({"set", "BbsName=" + bbs});
    EXPECT_EQ(ExitOf(a), 0);
    EXPECT_EQ(ExitOf(b), 0);
    const setup::DoorConfig c = Decoded();
    EXPECT_EQ(c.SysopName, sysop) << "round " << round;
    EXPECT_EQ(c.BbsName, bbs) << "round " << round;
  }
  // The lock goes with its last holder.
  EXPECT_FALSE(dir_.Exists("DEZEVOZ.CFG.LCK"));
}

// The lock beside the configuration is opened as the door opens its files:
// something planted under its name is never written through.
TEST_F(ConfigToolTest, SetRefusesALockThatIsNoFile) {
  ASSERT_EQ(Run({"init"}).rc, 0);
  const std::string before = dir_.Read("DEZEVOZ.CFG");
  dir_.Write("victim", "keep");
  std::filesystem::create_symlink(dir_.File("victim"), dir_.File("DEZEVOZ.CFG.LCK"));
  const Result r = Run({"set", "SysopName=x"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "dezevoz-config set: cannot lock the configuration: DEZEVOZ.CFG.LCK is a symbolic "
            "link; nothing was changed\n");
  EXPECT_EQ(dir_.Read("DEZEVOZ.CFG"), before);
  EXPECT_EQ(dir_.Read("victim"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("DEZEVOZ.CFG.LCK")));
}

TEST_F(ConfigToolTest, UnreadableFilesAreReported) {
  Result missing = Run({"show"});
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.err.find("DEZEVOZ.CFG"), std::string::npos) << missing.err;
  EXPECT_EQ(Run({"set", "SysopName=x"}).rc, 1);
  EXPECT_FALSE(dir_.Exists("DEZEVOZ.CFG"));

  std::string r = setup::EncodeConfigRecord({});
  dir_.Write("SHORT.CFG", r.substr(0, 254));
  dir_.Write("MARKED.CFG", "\x01" + r.substr(1));
  for (const char* name : {"SHORT.CFG", "MARKED.CFG"}) {
    const std::string bytes = dir_.Read(name);
    Result shown = Run({"show", name});
    EXPECT_EQ(shown.rc, 1) << name;
    EXPECT_NE(shown.err.find("version"), std::string::npos) << shown.err;
    EXPECT_EQ(Run({"set", name, "SysopName=x"}).rc, 1);
    EXPECT_EQ(dir_.Read(name), bytes);
  }
}

TEST_F(ConfigToolTest, TheDefaultFileIsFoundWhateverItsCase) {
  dir_.Write("dezevoz.cfg", setup::EncodeConfigRecord({}));
  ASSERT_EQ(Run({"set", "SysopName=Lower"}).rc, 0);
  EXPECT_EQ(Decoded("dezevoz.cfg").SysopName, "Lower");
  EXPECT_FALSE(dir_.Exists("DEZEVOZ.CFG"));
}

TEST_F(ConfigToolTest, ALongerFileKeepsWorking) {
  dir_.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord({}) + "extra");
  ASSERT_EQ(Run({"set", "BbsName=B"}).rc, 0);
  EXPECT_EQ(Decoded().BbsName, "B");
}

TEST_F(ConfigToolTest, HelpAndVersion) {
  Result v = Run({"--version"});
  EXPECT_EQ(v.rc, 0);
  EXPECT_EQ(v.out, "dezevoz-config 0.05\n");
  Result h = Run({"--help"});
  EXPECT_EQ(h.rc, 0);
  EXPECT_NE(h.out.find("0.05"), std::string::npos);
  for (const char* word : {"init", "show", "set", "SysopName", "ClassColours", "HangupAllowed"})
    EXPECT_NE(h.out.find(word), std::string::npos) << word;
  Result none = Run({});
  EXPECT_EQ(none.rc, 2);
  EXPECT_NE(none.err.find("usage"), std::string::npos);
  EXPECT_EQ(Run({"frobnicate"}).rc, 2);
  EXPECT_EQ(Run({"set"}).rc, 2);
}

// Each field once, in record order, with what may be typed for it, in the
// columns the SysOp reads them in.
TEST_F(ConfigToolTest, HelpListsEveryFieldWithWhatItTakes) {
  const Result h = Run({"--help"});
  ASSERT_EQ(h.rc, 0);
  const size_t at = h.out.find("\nfields:\n");
  ASSERT_NE(at, std::string::npos) << h.out;
  EXPECT_EQ(h.out.substr(at + 1),
            "fields:\n"
            "  SysopName          text, up to 26    the SysOp's name\n"
            "  BbsName            text, up to 28    the BBS's name\n"
            "  MinWriteSecurity   0-65535           lowest security that may leave a note\n"
            "  NoteTextColour     colour 0-15       note lines in the .ANS bulletin\n"
            "  AllowAnonymous     yes/no            callers may leave a note anonymously\n"
            "  BulletinBaseName   text, up to 60    bulletin files, without .ANS / .ASC\n"
            "  FilterEnabled      yes/no            mask the words of DEZEVOZ.FLT in notes\n"
            "  FilterChar         one character     mask; @ = one of !@#$^&* at random\n"
            "  LogFileName        text, up to 60    activity log; empty = no log\n"
            "  ClassColours       c,c,c,c,c         upper, lower, digit, punctuation, other\n"
            "  NameColour         colour 0-15       author's name in the .ANS bulletin\n"
            "  LockedBaudRate     bps               port speed; 0 = the caller's\n"
            "  InactivityTimeout  0-65535           idle seconds before ejection; 0 = never\n"
            "  StatusLineEnabled  yes/no            status and help line on the local screen\n"
            "  CentreBulletin     yes/no            centre the bulletin's title and note\n"
            "  HangupAllowed      yes/no            offer the hang-up item in the main menu\n");
}

// What set says of a refused value names the field by its own spelling,
// whatever case it was typed in, and says what the field takes.
TEST_F(ConfigToolTest, ARefusalSaysWhatTheFieldTakes) {
  ASSERT_EQ(Run({"init"}).rc, 0);
  const std::pair<std::string, std::string> cases[] = {
      {"sysopname=" + std::string(27, 'x'), "SysopName is 27 characters long; at most 26 fit"},
      {"BbsName=\xED\xA0\x80", "BbsName has a character the door's screens cannot show"},
      {"LogFileName=a\x1b"
       "b",
       "LogFileName must not hold control characters"},
      {"MINWRITESECURITY=65536", "MinWriteSecurity must be a whole number from 0 to 65535"},
      {"LockedBaudRate=2147483648", "LockedBaudRate must be a whole number from 0 to 2147483647"},
      {"NameColour=16", "NameColour must be a colour number from 0 to 15"},
      {"ClassColours=1,2,3,4",
       "ClassColours must be 5 colour numbers from 0 to 15, like 15,7,14,9,11"},
      {"CentreBulletin=maybe", "CentreBulletin must be yes or no (also true/false, 1/0)"},
      {"FilterChar=ab", "FilterChar must be exactly one printable character"},
  };
  for (const auto& [assignment, said] : cases) {
    const Result r = Run({"set", assignment});
    EXPECT_EQ(r.rc, 1) << assignment;
    EXPECT_EQ(r.err, "dezevoz-config set: " + said + "; nothing was changed\n") << assignment;
  }
  const Result unknown = Run({"set", "NoSuchField=1"});
  EXPECT_EQ(unknown.rc, 1);
  EXPECT_EQ(unknown.err, "dezevoz-config set: no field named 'NoSuchField' (see --help)\n");
}

}  // namespace
