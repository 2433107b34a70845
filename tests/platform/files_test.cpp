// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <sys/stat.h>

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/program.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::LineReader;

// One string is reused for every call, so the result is right only if Next replaces the old
// content instead of appending to it.
std::vector<std::string> Lines(std::string text, size_t max_len = 255) {
  LineReader r(std::move(text), max_len);
  std::vector<std::string> out;
  std::string line;
  while (r.Next(line)) out.push_back(line);
  return out;
}

using V = std::vector<std::string>;

TEST(LineReaderTest, LineEnds) {
  struct Case {
    const char* name;
    std::string text;
    size_t max_len;
    V lines;
  } cases[] = {
      {"empty", "", 255, {}},
      {"no end", "abc", 255, {"abc"}},
      {"CR LF", "ab\r\ncd\r\n", 255, {"ab", "cd"}},
      {"LF", "ab\ncd\n", 255, {"ab", "cd"}},
      {"CR", "ab\rcd\r", 255, {"ab", "cd"}},
      {"mixed", "a\rb\nc\r\nd", 255, {"a", "b", "c", "d"}},
      {"LF CR is two ends", "a\n\rb", 255, {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", 255, {"a", "", "b"}},
      {"empty lines", "\r\n\r\nx", 255, {"", "", "x"}},
      {"lone end", "\n", 255, {""}},
      {"Ctrl-Z ends the text",
       "ab\r\ncd\x1A"
       "ef\r\n",
       255,
       {"ab", "cd"}},
      {"Ctrl-Z at the start",
       "\x1A"
       "abc",
       255,
       {}},
      {"Ctrl-Z after CR", "ab\r\x1A\n", 255, {"ab"}},
      {"long line is cut, not split", "abcdefgh\r\nij", 3, {"abc", "ij"}},
      {"exactly max", "abc\ndef", 3, {"abc", "def"}},
      {"long last line", "abcdefgh", 5, {"abcde"}},
      {"CP437 bytes kept", std::string("\xB0\xFF\x00z", 4), 255, {std::string("\xB0\xFF\x00z", 4)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.max_len), c.lines) << c.name;
}

TEST(LineReaderTest, PastTheEndGivesEmptyLines) {
  LineReader r("one\r\ntwo");
  EXPECT_FALSE(r.AtEnd());
  EXPECT_EQ(r.NextOrEmpty(), "one");
  EXPECT_EQ(r.NextOrEmpty(), "two");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.NextOrEmpty(), "");
  std::string line = "stale";
  EXPECT_FALSE(r.Next(line));
  EXPECT_EQ(r.NextOrEmpty(), "");
}

class FilesTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

// The result carries the name as it is stored on disk, not as it was asked for, and the whole name
// has to match: "DEZEVOZ.HD" does not find "DezEvoz.Hdr". Where the find gives nullopt, the
// resolve hands back the path it was given, so a caller has a name to use in both cases.
TEST_F(FilesTest, FindCaseInsensitive) {
  dir.Write("DezEvoz.Hdr", "h");
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("DezEvoz.Hdr")), dir.File("DezEvoz.Hdr"));
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("DEZEVOZ.HDR")), dir.File("DezEvoz.Hdr"));
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("dezevoz.hdr")), dir.File("DezEvoz.Hdr"));
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("DEZEVOZ.FTR")), std::nullopt);
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("DEZEVOZ.HD")), std::nullopt);
  EXPECT_EQ(platform::FindCaseInsensitive(dir.path() + "nodir/X"), std::nullopt);
  EXPECT_EQ(platform::ResolveCaseInsensitive(dir.File("LOGO.ANS")), dir.File("LOGO.ANS"));
  EXPECT_EQ(platform::ResolveCaseInsensitive(dir.File("DEZEVOZ.hdr")), dir.File("DezEvoz.Hdr"));
}

// Neither stored name equals the requested one, and a directory lists its entries in no fixed
// order, so a first match could vary. The expected "Logo.Ans" is the smaller name in byte order
// ('L' is 76, 'l' is 108). The test needs a file system that keeps both names apart.
TEST_F(FilesTest, FindCaseInsensitiveChoosesTheSameNameEveryTime) {
  dir.Write("logo.ans", "a");
  dir.Write("Logo.Ans", "b");
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("LOGO.ANS")), dir.File("Logo.Ans"));
}

TEST_F(FilesTest, ReadWholeAndPrefix) {
  // The length is explicit because the NUL at index 1 would otherwise end the string. The 0x1A
  // after it ends the text for a LineReader, but must not stop a read of bytes.
  std::string bytes(
      "a\x00\x1A\xFF"
      "tail",
      8);
  dir.Write("F.BIN", bytes);
  EXPECT_EQ(platform::ReadFileBytes(dir.File("F.BIN")), bytes);
  EXPECT_EQ(platform::ReadFilePrefix(dir.File("F.BIN"), 3), bytes.substr(0, 3));
  // The count is an upper limit: asking for 100 bytes of an 8-byte file gives the 8 bytes, not a
  // failure.
  EXPECT_EQ(platform::ReadFilePrefix(dir.File("F.BIN"), 100), bytes);
  EXPECT_EQ(platform::ReadFileBytes(dir.File("NONE")), std::nullopt);
  // A directory is not a file that can be read.
  EXPECT_EQ(platform::ReadFileBytes(dir.path()), std::nullopt);
  dir.Write("EMPTY", "");
  // An empty file gives an optional that holds "", which is distinct from the nullopt of a missing
  // one.
  EXPECT_EQ(platform::ReadFileBytes(dir.File("EMPTY")), "");
}

TEST_F(FilesTest, WriteCreateDelete) {
  EXPECT_TRUE(platform::WriteFileBytes(dir.File("W"), "first version"));
  // Shorter than the 13 bytes written before, so a missing truncation would leave a visible tail.
  EXPECT_TRUE(platform::WriteFileBytes(dir.File("W"), "2nd"));
  EXPECT_EQ(dir.Read("W"), "2nd");
  // Cleared so that the ENOENT checked below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_FALSE(platform::WriteFileBytes(dir.path() + "nodir/W", "x"));
  EXPECT_EQ(errno, ENOENT);

  EXPECT_TRUE(platform::CreateEmptyFile(dir.File("E")));
  EXPECT_EQ(dir.Read("E"), "");
  EXPECT_TRUE(platform::CreateEmptyFile(dir.File("W")));
  EXPECT_EQ(dir.Read("W"), "2nd");  // an existing file is left as it is
  EXPECT_FALSE(platform::CreateEmptyFile(dir.path() + "nodir/E"));

  EXPECT_TRUE(platform::PathExists(dir.File("E")));
  EXPECT_EQ(platform::DeleteFile(dir.File("E")), 0);
  EXPECT_FALSE(platform::PathExists(dir.File("E")));
  EXPECT_EQ(platform::DeleteFile(dir.File("E")), ENOENT);
}

// The path must name a directory that can be opened, as the handle is used without a check. The
// order of the names is not defined, so callers compare a single name or the count.
std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> out;
  DIR* d = opendir(path.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  closedir(d);
  return out;
}

TEST_F(FilesTest, ReplaceFileAtomically) {
  dir.Write("DEZEVOZ.DAT", "old note");
  // With the common umask of 022 a new file would get 0644, so 0640 afterwards shows that the old
  // mode was copied.
  chmod(dir.File("DEZEVOZ.DAT").c_str(), 0640);
  EXPECT_EQ(platform::ReplaceFileAtomically(dir.File("DEZEVOZ.DAT"), "new note"), 0);
  EXPECT_EQ(dir.Read("DEZEVOZ.DAT"), "new note");
  // No temporary file is left behind, and the permissions carry over.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"DEZEVOZ.DAT"});
  struct stat st {};
  stat(dir.File("DEZEVOZ.DAT").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  EXPECT_EQ(platform::ReplaceFileAtomically(dir.File("NEW.DAT"), std::string(100000, 'x')), 0);
  EXPECT_EQ(dir.Read("NEW.DAT"), std::string(100000, 'x'));
}

TEST_F(FilesTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
  dir.Write("NOTE", "old");
  // Renaming a file over a non-empty directory fails after the temporary file
  // was written: the path of the failure that matters.
  mkdir(dir.File("BUSY").c_str(), 0755);
  dir.Write("BUSY/inside", "x");
  EXPECT_NE(platform::ReplaceFileAtomically(dir.File("BUSY"), "new"), 0);
  EXPECT_EQ(dir.Read("BUSY/inside"), "x");
  // NOTE and BUSY make two; a forgotten temporary would be the third.
  EXPECT_EQ(Entries(dir.path()).size(), 2u);

  EXPECT_EQ(platform::ReplaceFileAtomically(dir.path() + "nodir/NOTE", "new"), ENOENT);
  EXPECT_EQ(dir.Read("NOTE"), "old");
}

}  // namespace
