// Corners of the set-up layer found in review.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "setup/log.h"
#include "tests/support/harness.h"

namespace {

const platform::DateTime kMarch5{1996, 3, 5, 9, 5, 33, 0};

// A message is a 255-character string: whatever lies beyond its capacity is
// not logged, so an over-long text still gives at most five lines.
TEST(LogEntryReview, MessageIsCutTo255Characters) {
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
TEST(AppendLogReview, BannerComesFirstWhenNodesStartANewLogTogether) {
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
        (void)read(gate[0], &c, 1);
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
