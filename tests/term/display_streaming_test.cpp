// SPDX-License-Identifier: MIT
// Display files of any size, and display names someone else has planted: the
// file is chosen among those that can be opened, then shown a piece at a
// time, so its size never becomes the door's memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "term/display.h"
#include "term/input.h"
#include "term/status.h"
#include "tests/support/term_harness.h"

namespace {

// The process's peak resident memory (VmHWM) in KiB, nullopt where the
// system does not tell.
std::optional<long> PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return std::nullopt;
}

// Starts the peak over from the memory held now; false where it cannot.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

std::string Letters(size_t n, char first = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 26);
  return s;
}

class DisplayStreamingTest : public ::testing::Test {
 protected:
  DisplayStreamingTest() {
    h.console.SetWindow(1, 24);
    t.status.StartMs = t.clock.MonotonicMs();
    t.in.LastActivityMs = t.clock.MonotonicMs();
    h.Remote(1);  // no extension, no colour: what is sent is the file's text
  }

  test::TempDir dir;
  test::TermHarness h;
  term::Terminal& t = h.term;
};

TEST_F(DisplayStreamingTest, AFileLargerThanAPieceIsSentWholeAndRewindsAtAPausePoint) {
  // Far more than one piece, with the pause point in a later piece.
  const std::string before = Letters(20000);
  const std::string after = Letters(30000, 'A');
  dir.Write("BIG", before + "\x01" + after);
  h.driver.Receive("\x03", 100);  // Ctrl-C at the pause point: the file again
  h.driver.Receive(" ", 200);
  EXPECT_TRUE(term::ShowDisplayFile(t, dir.File("BIG")));
  const std::string sent = h.Sent();
  EXPECT_EQ(sent.size(), 2 * before.size() + after.size());
  EXPECT_TRUE(sent == before + before + after);
}

TEST_F(DisplayStreamingTest, AHugeFileIsReadOnlyUpToItsCtrlZ) {
  // A quarter of a gigabyte after the Ctrl-Z, all of it a hole on disk: the
  // door once read every byte of it into memory before showing the first.
  const std::string text = Letters(1000) + "\x1a";
  dir.Write("HUGE", text);
  const int fd = ::open(dir.File("HUGE").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{256} << 20), 0);
  ::close(fd);

  const bool reset = ResetPeak();
  const std::optional<long> start = PeakKb();
  EXPECT_TRUE(term::ShowDisplayFile(t, dir.File("HUGE")));
  EXPECT_EQ(h.Sent(), Letters(1000));
  const std::optional<long> peak = PeakKb();
  if (!reset || !start || !peak) GTEST_SKIP() << "no peak memory figures here";
  EXPECT_LT(*peak - *start, 16 * 1024) << "peak memory grew by " << (*peak - *start) << " KiB";
}

TEST_F(DisplayStreamingTest, APlantedFifoOrLinkIsNeverChosenNorShown) {
  test::TempDir outside;
  outside.Write("secret", "private text");
  h.Remote(3);
  // LOGO.ANS is a FIFO: the ASCII file is the one that can be shown.
  ASSERT_EQ(::mkfifo(dir.File("LOGO.ANS").c_str(), 0666), 0);
  dir.Write("LOGO.ASC", "plain logo");
  const term::DisplayChoice logo = term::ChooseDisplayFile(t, dir.File("LOGO"));
  EXPECT_EQ(logo.path, dir.File("LOGO.ASC"));
  EXPECT_FALSE(logo.paging);
  EXPECT_FALSE(term::FileExists(dir.File("LOGO.ANS")));
  EXPECT_FALSE(term::CanOpenFile(dir.File("LOGO.ANS")));

  // A link to a private file is no display file at all.
  ASSERT_EQ(::symlink(outside.File("secret").c_str(), dir.File("VIEW.ANS").c_str()), 0);
  EXPECT_FALSE(term::FileExists(dir.File("VIEW.ANS")));
  EXPECT_FALSE(term::ShowDisplayFile(t, dir.File("VIEW.ANS")));
  EXPECT_EQ(term::ChooseDisplayFile(t, dir.File("VIEW")).path, "ERROR");
  EXPECT_FALSE(term::StreamDisplayFile(t, dir.File("LOGO.ANS"), false));
  EXPECT_EQ(h.Sent().find("private"), std::string::npos);
}

TEST_F(DisplayStreamingTest, ANameWithAnExtensionIsTakenAsItIsWithPaging) {
  h.Remote(3);
  const term::DisplayChoice given = term::ChooseDisplayFile(t, dir.File("NEWS.TXT"));
  EXPECT_EQ(given.path, dir.File("NEWS.TXT"));
  EXPECT_TRUE(given.paging);
  dir.Write("MENU.ANS", "x");
  const term::DisplayChoice best = term::ChooseDisplayFile(t, dir.File("MENU"));
  EXPECT_EQ(best.path, dir.File("MENU.ANS"));
  EXPECT_FALSE(best.paging);
}

}  // namespace
