// SPDX-License-Identifier: MIT
// A directory that a file name follows, as Linux writes it: ending in "/",
// and nothing else changed.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/program.h"

namespace {

TEST(DirectoryPrefixTest, EndsInOneSlashAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"/var/bbs/doors/note", "/var/bbs/doors/note/"},
      {"/var/bbs/doors/note/", "/var/bbs/doors/note/"},
      {"/", "/"},
      {"note", "note/"},
      {".", "./"},
      // A backslash is a character of a Linux file name, not a separator.
      {"odd\\name", "odd\\name/"},
      {"", ""},
  };
  for (const auto& [dir, prefix] : cases) EXPECT_EQ(platform::DirectoryPrefix(dir), prefix) << dir;
}

// A directory on its own, as a message or a command names it.
TEST(DirectoryWithoutSeparatorTest, DropsTheFinalSlashesButNotTheRoot) {
  const std::pair<std::string, std::string> cases[] = {
      {"/var/bbs/doors/note/", "/var/bbs/doors/note"},
      {"/var/bbs/doors/note//", "/var/bbs/doors/note"},
      {"/var/bbs/doors/note", "/var/bbs/doors/note"},
      {"/", "/"},
      {"//", "/"},
      {"note/", "note"},
      {"odd\\", "odd\\"},
      {"a:/", "a:"},
      {"", ""},
  };
  for (const auto& [dir, alone] : cases)
    EXPECT_EQ(platform::DirectoryWithoutSeparator(dir), alone) << dir;
}

}  // namespace
