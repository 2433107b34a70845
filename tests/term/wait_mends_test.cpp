// Waits that must notice a lost line, and display files in a door directory
// whose name holds a dot.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "term/display.h"
#include "term/input.h"
#include "tests/support/harness.h"

namespace test {
namespace {

TEST(WaitMends, APausePromptEndsTheVisitWhenTheCallerHangsUp) {
  TermHarness h;
  h.term.settings.InactivityTimeout = 0;
  h.driver.DropCarrierAt(500);
  EXPECT_THROW(term::PausePrompt(h.term), platform::ProgramExit);
  ASSERT_EQ(h.hooks.log.size(), 1u);
  EXPECT_EQ(h.hooks.log[0], "Lost carrier.");
  // Noticed within the step the carrier went in, not at some later timeout.
  EXPECT_LT(h.clock.MonotonicMs(), 700);
}

TEST(WaitMends, DisplayFilesAreFoundInADirectoryWithADotInItsName) {
  TempDir dir;
  const std::string door_dir = dir.path() + "dezevoz-0.05/";
  std::filesystem::create_directory(door_dir);
  TempDir inner(door_dir);
  inner.Write("LOGO.ANS", "\x1b[1;33mhello\x1b[0m");
  TermHarness h;
  EXPECT_TRUE(term::ShowDisplayFile(h.term, door_dir + "LOGO"));
  EXPECT_NE(h.Sent().find("hello"), std::string::npos);
  // A name with its own extension is still used unchanged.
  EXPECT_TRUE(term::ShowDisplayFile(h.term, door_dir + "LOGO.ANS"));
}

}  // namespace
}  // namespace test

namespace test {
namespace {

TEST(WaitMends, AFifoUnderADisplayFilesNameIsNotOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("LOGO.ANS").c_str(), 0600), 0);
  TermHarness h;
  EXPECT_FALSE(term::FileExists(dir.File("LOGO.ANS")));
  EXPECT_FALSE(term::ShowDisplayFile(h.term, dir.path() + "LOGO"));
  EXPECT_EQ(h.Sent(), "");
}

}  // namespace
}  // namespace test
