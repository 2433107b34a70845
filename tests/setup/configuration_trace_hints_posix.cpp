// SPDX-License-Identifier: MIT
// What the SysOp's line says to do about the configuration: a configuration
// that could not be read is not a missing one (writing one anew would throw
// the SysOp's settings away), and a command it names works pasted into a
// shell whatever the door directory is called.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/config.h"
#include "setup/session.h"
#include "setup/startup.h"
#include "tests/support/session_harness.h"

namespace {

class UnreadableConfigurationTraceTest : public ::testing::Test {
 protected:
  UnreadableConfigurationTraceTest() {
    h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(test::BeforeStartup(h)));
  }
  int Start() { return StartIn(h); }
  static int StartIn(test::SessionHarness& harness) {
    harness.session.AdoptSwitches({});
    return harness.Run([&harness] { setup::DoorStartup(harness.session); });
  }
  test::SessionHarness h{test::kBeforeStartup};
};

TEST_F(UnreadableConfigurationTraceTest, APathTooLongForTheSystemIsSaid) {
  // A current directory deeper than any path the system takes.
  const std::string deep = "/" + std::string(5000, 'd') + "/";
  std::filesystem::remove(h.dir.File("DEZEVOZ.CFG"));
  h.session.SetWorkingDirectory(deep);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(h.traces,
            std::vector<std::string>{"node 1: cannot read DEZEVOZ.CFG (" + deep +
                                     "DEZEVOZ.CFG: " + std::strerror(ENAMETOOLONG) + ", " +
                                     h.dir.File("DEZEVOZ.CFG") + ": No such file or directory)"});
}

TEST_F(UnreadableConfigurationTraceTest, RunningOutOfDescriptorsIsSaid) {
  // The sanitizers' type checks need a descriptor the first time they meet
  // a type: the same way through start-up once with descriptors to spare.
  {
    test::SessionHarness warm;
    StartIn(warm);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::dup(1)) >= 0;) filler.push_back(fd);
  const int err = errno;
  const int code = StartIn(h);
  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(err, EMFILE);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(h.traces,
            std::vector<std::string>{"node 1: cannot read DEZEVOZ.CFG (" +
                                     h.dir.File("DEZEVOZ.CFG") + ": Too many open files)"});
}

TEST(MissingConfigurationTraceTest, NamesADirectoryTheShellWouldReadOtherwiseQuoted) {
  test::TempDir root;
  const std::string dir = root.File("my doors $(x)/");
  std::filesystem::create_directory(dir);
  test::SessionHarness h(dir);
  h.session.AdoptSwitches({});
  EXPECT_EQ(h.Run([&h] { setup::DoorStartup(h.session); }), 0);
  EXPECT_EQ(h.traces, std::vector<std::string>{"node 1: no DEZEVOZ.CFG (" + dir +
                                               "DEZEVOZ.CFG: No such file or directory); create "
                                               "one with: dezevoz-config init '" +
                                               root.File("my doors $(x)") + "'"});
}

}  // namespace
