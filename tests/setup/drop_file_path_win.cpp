// SPDX-License-Identifier: MIT
// The /P path as Windows writes a directory: every "/" a "\", ending in one
// "\" however the BBS wrote it, so that the drop file's path and the line
// that names it read as the system's own.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "setup/config.h"

namespace {

TEST(CommandLineTest, ThePathEndsInOneBackslashAndHasNoSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"/PC:\\bbs\\drop\\", "C:\\bbs\\drop\\"},
      {"/PC:\\bbs\\drop", "C:\\bbs\\drop\\"},
      {"/PC:/bbs/drop", "C:\\bbs\\drop\\"},
      {"/pC:/bbs/Drop/", "C:\\bbs\\Drop\\"},
      {"/PNode1\\", "Node1\\"},
      {"/P\\\\server\\share\\drop", "\\\\server\\share\\drop\\"},
      // A drive alone, and nothing at all, are roots.
      {"/PC:", "C:\\"},
      {"/P", "\\"},
  };
  for (const auto& [arg, path] : cases) {
    const setup::CommandLineSwitches c = setup::ParseCommandLine({arg});
    EXPECT_EQ(c.DropFilePath, path) << arg;
  }
}

}  // namespace
