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

}  // namespace
