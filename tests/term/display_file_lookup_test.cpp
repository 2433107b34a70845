// SPDX-License-Identifier: MIT
// A display file in a door directory whose name holds a dot, written as this
// system writes a directory (on Windows with backslashes): the directory's
// dot is no extension, so the caller's extension is still looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/program.h"
#include "term/display.h"
#include "tests/support/term_harness.h"

namespace test {
namespace {

TEST(DisplayFileLookupTest, ADotInTheSystemsFormOfTheDirectoryIsNoExtension) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "dezevoz-0.05");
  const std::string door_dir = platform::DirectoryPrefix(dir.path() + "dezevoz-0.05");
  TempDir inner(door_dir);
  inner.Write("LOGO.ANS", "\x1b[1;33mhello\x1b[0m");
  TermHarness h;
  h.Remote(3);
  EXPECT_EQ(term::ChooseDisplayFile(h.term, door_dir + "LOGO").path, door_dir + "LOGO.ANS");
  EXPECT_TRUE(term::ShowDisplayFile(h.term, door_dir + "LOGO"));
  EXPECT_NE(h.Sent().find("hello"), std::string::npos);
  // A name with its own extension is still used unchanged.
  EXPECT_EQ(term::ChooseDisplayFile(h.term, door_dir + "NEWS.TXT").path, door_dir + "NEWS.TXT");
}

}  // namespace
}  // namespace test
