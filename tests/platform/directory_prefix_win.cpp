// SPDX-License-Identifier: MIT
// A directory that a file name follows, as Windows writes it: every "/" a
// "\", ending in one, so that a path joined from a directory the user typed
// with either slash prints as Windows' own.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/program.h"

namespace {

TEST(DirectoryPrefixTest, EndsInOneBackslashAndHasNoSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\door", "C:\\door\\"},
      {"C:\\door\\", "C:\\door\\"},
      {"C:/door", "C:\\door\\"},
      {"C:/bbs/doors\\note/", "C:\\bbs\\doors\\note\\"},
      {"C:\\", "C:\\"},
      // The current directory of drive C: takes no separator.
      {"C:", "C:"},
      {"\\\\server\\share/door", "\\\\server\\share\\door\\"},
      {"note", "note\\"},
      {".", ".\\"},
      {"", ""},
  };
  for (const auto& [dir, prefix] : cases) EXPECT_EQ(platform::DirectoryPrefix(dir), prefix) << dir;
}

// A directory on its own, as a message or a command names it: a final "\"
// before a closing quote would escape it. A drive's root keeps its "\", since
// "C:" alone is that drive's current directory.
TEST(DirectoryWithoutSeparatorTest, DropsTheFinalSeparatorsButNotARoot) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\door\\", "C:\\door"},
      {"C:\\door\\\\", "C:\\door"},
      {"C:\\door/", "C:\\door"},
      {"C:/door", "C:/door"},
      {"C:\\", "C:\\"},
      {"C:/", "C:/"},
      {"C:", "C:"},
      {"\\", "\\"},
      {"\\\\server\\share\\door\\", "\\\\server\\share\\door"},
      {"note\\", "note"},
      {"", ""},
  };
  for (const auto& [dir, alone] : cases)
    EXPECT_EQ(platform::DirectoryWithoutSeparator(dir), alone) << dir;
}

}  // namespace
