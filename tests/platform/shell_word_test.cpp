// SPDX-License-Identifier: MIT
// A path in a printed fix is one shell word: pasted into bash (or sh, for
// text without control bytes) it gives back the path byte for byte, runs
// nothing, and puts nothing on the terminal for it to act on.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/program.h"
#include "tests/support/temp_dir.h"

namespace {

// What shell prints for printf %s WORD, run in dir.
std::string PrintedBy(const std::string& shell, const std::string& word, const std::string& dir) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const std::string command = "printf %s " + word;
    execlp(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got;
}

TEST(ShellWordTest, GivesTheTextBackToTheShellAndRunsNothing) {
  test::TempDir dir;
  const std::vector<std::string> texts = {
      "/var/bbs/doors/note",
      "/srv/my doors/note",
      "it's",
      "$(touch ran)",
      "`touch ran`",
      "a\"b;touch ran",
      "back\\slash",
      "*",
      "~",
      "=ls",
      "",
      "LogFileName=/srv/x y/DEZEVOZ.LOG",
      "Zo\xC3\xAB",
      "tab\there",
      "esc\x1b]0;title\x07",
      "line\nok: forged",
      "latin1 \xE9",
      "it's \x7f and \\",
  };
  for (const std::string& text : texts) {
    const std::string word = platform::ShellWord(text);
    EXPECT_EQ(platform::EscapedText(word), word) << "raw control bytes in " << word;
    EXPECT_EQ(PrintedBy("bash", word, dir.path()), text) << word;
    if (platform::EscapedText(text) == text) {
      EXPECT_EQ(PrintedBy("sh", word, dir.path()), text) << word;
    }
  }
  EXPECT_FALSE(dir.Exists("ran"));
  // A word that means nothing to the shell is left as it is.
  EXPECT_EQ(platform::ShellWord("/var/bbs/doors/note"), "/var/bbs/doors/note");
}

}  // namespace
