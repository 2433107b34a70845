// SPDX-License-Identifier: MIT
#include "setup/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/program.h"
#include "tests/support/session_harness.h"

namespace {

using namespace platform::literals;

// The 33 seconds do not appear in the expected prefix; the single-digit day, month, hour and
// minute show that each is padded to two digits.
const platform::DateTime kMarch5{1996, 3, 5, 9, 5, 33, 0};

std::string Prefix() {
  return "05/03/1996 09:05 " + std::string("∙"_cp);
}
std::string Blanks() {
  return std::string(18, ' ');
}

TEST(LogEntryTest, PrefixIsDateTimeAndDot) {
  EXPECT_EQ(Prefix().size(), 18u);
  EXPECT_EQ(setup::FormatLogEntry("Hello.", kMarch5),
            std::vector<std::string>{Prefix() + "Hello."});
  const platform::DateTime late{2024, 12, 31, 23, 59, 0, 0};
  EXPECT_EQ(setup::FormatLogEntry("x", late)[0], "31/12/2024 23:59 " + std::string("∙"_cp) + "x");
}

TEST(LogEntryTest, EmptyMessageIsOneEmptyLine) {
  EXPECT_EQ(setup::FormatLogEntry("", kMarch5), std::vector<std::string>{""});
}

struct WrapCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  std::string name;
  std::string message;
  std::vector<std::string> pieces;  // the text after the prefix or the 18 blanks
};

class WrappingTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrappingTest, BreaksWhereTheRuleSays) {
  const WrapCase& w = GetParam();
  std::vector<std::string> want;
  for (size_t i = 0; i < w.pieces.size(); ++i)
    want.push_back((i == 0 ? Prefix() : Blanks()) + w.pieces[i]);
  EXPECT_EQ(setup::FormatLogEntry(w.message, kMarch5), want);
}

std::string A(size_t n) {
  return std::string(n, 'a');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrappingTest,
    testing::Values(
        WrapCase{"Exactly61", A(61), {A(61)}},
        WrapCase{"SixtyTwoWithoutABreak", A(62), {A(61), "a"}},
        WrapCase{"BlankAt61", A(60) + " " + "tail", {A(60) + " ", "tail"}},
        WrapCase{"BlankOnlyAt10", A(9) + " " + A(70), {A(9) + " ", A(70).substr(0, 61), A(9)}},
        WrapCase{"Dash", A(30) + "-" + A(40), {A(30) + "-", A(40)}},
        WrapCase{"Dot", A(30) + "." + A(40), {A(30) + ".", A(40)}},
        WrapCase{"Slash", A(30) + "/" + A(40), {A(30) + "/", A(40)}},
        WrapCase{"LastBreakWins", "a b " + A(70), {"a b ", A(61), A(9)}},
        WrapCase{"BreakAt62IsTooLate", A(61) + " b", {A(61), " b"}},
        WrapCase{"HardBreaks", A(130), {A(61), A(61), A(8)}},
        WrapCase{"Words",
                 "User ejected from DezEvoz by SysOp because the caller typed too many rude "
                 "words.",
                 {"User ejected from DezEvoz by SysOp because the caller typed ",
                  "too many rude words."}}),
    [](const testing::TestParamInfo<WrapCase>& p) { return p.param.name; });

TEST(LogBannerTest, Text) {
  EXPECT_EQ(setup::LogBanner(kMarch5),
            "            ***  DezEvoz Log File was created on 05/03/1996.  ***");
}

class AppendLogTest : public testing::Test {
 protected:
  test::TempDir dir;
  // Initialised from dir, so dir has to be declared first.
  std::string path = dir.File("DEZEVOZ.LOG");
};

// The banner and a blank line are written once, when the file is created. The empty message adds
// just a CR LF, and the 62 letters wrap to a second line.
TEST_F(AppendLogTest, FirstMessageCreatesTheFileWithTheBanner) {
  setup::AppendLog(path, "Jane Doe entered DezEvoz.", kMarch5);
  setup::AppendLog(path, "", kMarch5);
  setup::AppendLog(path, A(62), kMarch5);
  EXPECT_EQ(dir.Read("DEZEVOZ.LOG"), setup::LogBanner(kMarch5) + "\r\n\r\n" + Prefix() +
                                         "Jane Doe entered DezEvoz.\r\n\r\n" + Prefix() + A(61) +
                                         "\r\n" + Blanks() + "a\r\n");
}

TEST_F(AppendLogTest, AnExistingFileIsAppendedToWithoutABanner) {
  dir.Write("DEZEVOZ.LOG", "old line\r\n");
  setup::AppendLog(path, "new", kMarch5);
  EXPECT_EQ(dir.Read("DEZEVOZ.LOG"), "old line\r\n" + Prefix() + "new\r\n");
}

TEST_F(AppendLogTest, NoNameMeansNoLog) {
  setup::AppendLog("", "message", kMarch5);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Neither failure may reach the door, and the missing directories of the second path are not
// created.
TEST_F(AppendLogTest, AFileThatCannotBeOpenedOrCreatedLosesTheMessageSilently) {
  std::filesystem::create_directory(path);  // a directory cannot be opened for writing
  EXPECT_NO_THROW(setup::AppendLog(path, "lost", kMarch5));
  EXPECT_NO_THROW(setup::AppendLog(dir.File("no/such/dir/LOG"), "lost", kMarch5));
  EXPECT_FALSE(dir.Exists("no"));
}

// Lets a file grow to at most bytes while it lives: a write beyond that
// fails part-way with EFBIG, as one on a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(AppendLogTest, AWriteErrorOnAnOpenedLogIsFatal) {
  dir.Write("DEZEVOZ.LOG", "old line\r\n");
  FileSizeLimit full(10);  // the file is at its limit already
  try {
    setup::AppendLog(path, "message", kMarch5);
    FAIL() << "no fatal error";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.error.code, 101);
  }
}

// A disk that fills part-way through an entry: the entry lands whole or not
// at all, so the next one does not continue a torn line.
TEST_F(AppendLogTest, AnEntryCutShortByAFullDiskIsTakenBackWhole) {
  const std::string old = "old line\r\n";
  dir.Write("DEZEVOZ.LOG", old);
  {
    FileSizeLimit full(old.size() + 30);  // room for part of the entry only
    EXPECT_THROW(setup::AppendLog(path, std::string(100, 'x'), kMarch5), platform::FatalError);
  }
  EXPECT_EQ(dir.Read("DEZEVOZ.LOG"), old);
  setup::AppendLog(path, "next", kMarch5);
  EXPECT_EQ(dir.Read("DEZEVOZ.LOG"), old + Prefix() + "next\r\n");
}

// A new log that cannot be written whole never appears at all.
TEST_F(AppendLogTest, ANewLogCutShortByAFullDiskLeavesNoFile) {
  {
    FileSizeLimit full(20);  // less than the banner
    EXPECT_THROW(setup::AppendLog(path, "first", kMarch5), platform::FatalError);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Several nodes append to one log at once; each message must arrive whole,
// its continuation lines right after its first line.
TEST_F(AppendLogTest, MessagesFromSeveralProcessesNeverInterleave) {
  constexpr int kWriters = 4;
  constexpr int kMessages = 150;
  auto message = [](int writer, int n) {
    // Three lines: 61 + 61 + a tail, each piece naming its writer.
    const char c = static_cast<char>('A' + writer);
    return std::string(61, c) + std::string(61, c) + std::to_string(n);
  };
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int n = 0; n < kMessages; ++n) setup::AppendLog(path, message(w, n), kMarch5);
      // _exit leaves without running destructors, so a child does not remove the temporary
      // directory that the others still use.
      _exit(0);
    }
    children.push_back(pid);
  }
  // Waits for all writers before reading, so the file is complete.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::istringstream in(dir.Read("DEZEVOZ.LOG"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, setup::LogBanner(kMarch5) + "\r");
  std::getline(in, line);
  EXPECT_EQ(line, "\r");
  // Holds the next message number expected from each writer, starting at 0. Writers may alternate
  // freely, but the messages of one writer must stay in order.
  std::map<char, int> next;
  int total = 0;
  while (std::getline(in, line)) {
    // The length is checked before line[18], the first character after the prefix, is used to
    // identify the writer.
    ASSERT_GE(line.size(), 18u + 61u);
    const char c = line[18];
    ASSERT_EQ(line, Prefix() + std::string(61, c) + "\r");
    std::string second, third;
    ASSERT_TRUE(std::getline(in, second));
    ASSERT_EQ(second, Blanks() + std::string(61, c) + "\r");
    ASSERT_TRUE(std::getline(in, third));
    ASSERT_EQ(third, Blanks() + std::to_string(next[c]++) + "\r");
    ++total;
  }
  // 4 x 150 = 600 messages; a lost one at the end of a writer's run would show up only here.
  EXPECT_EQ(total, kWriters * kMessages);
}

}  // namespace

// A message cut to its capacity, and a new log started by several nodes.
namespace {

// A message is a 255-character string: whatever lies beyond its capacity is
// not logged, so an over-long text still gives at most five lines.
TEST(LogEntryTest, MessageIsCutTo255Characters) {
  const std::string message = std::string(255, 'a') + std::string(45, 'b');
  const std::vector<std::string> lines = setup::FormatLogEntry(message, kMarch5);
  ASSERT_EQ(lines.size(), 5u);
  const std::string blanks(18, ' ');
  EXPECT_EQ(lines[1], blanks + std::string(61, 'a'));
  EXPECT_EQ(lines[3], blanks + std::string(61, 'a'));
  EXPECT_EQ(lines[4], blanks + std::string(11, 'a'));
}

// Several nodes write the very first entries of a new log at the same moment:
// whoever creates the file, its banner is the file's first line, and no
// temporary file stays behind.
TEST(SharedLogTest, BannerComesFirstWhenNodesStartANewLogTogether) {
  constexpr int kRounds = 40;
  constexpr int kWriters = 6;
  test::TempDir dir;
  const std::string path = dir.File("DEZEVOZ.LOG");
  const std::string banner = setup::LogBanner(kMarch5) + "\r\n\r\n";
  for (int round = 0; round < kRounds; ++round) {
    std::remove(path.c_str());
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(gate[1]);
        char c = 0;
        // Every writer is released at once, when the parent closes the gate.
        if (read(gate[0], &c, 1) < 0) _exit(1);
        setup::AppendLog(path, "Node " + std::to_string(w) + " entered DezEvoz.", kMarch5);
        _exit(0);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string log = dir.Read("DEZEVOZ.LOG");
    ASSERT_EQ(log.substr(0, banner.size()), banner) << "round " << round << ":\n" << log;
    ASSERT_EQ(log.find("***", banner.size()), std::string::npos) << "round " << round;
  }
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
