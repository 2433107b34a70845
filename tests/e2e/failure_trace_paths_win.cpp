// SPDX-License-Identifier: MIT
// The line the real dezevoz.exe leaves on standard error when a visit cannot
// start or ends in a fatal error names every path as Windows writes it, with
// backslashes only: joined to the current directory, to the door's own
// directory and to the /P path however the BBS wrote it, and a directory in a
// command without its final backslash (which would escape a closing quote).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/e2e/windows_door.h"

namespace test {
namespace {

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A TempDir's path as Windows writes a directory on its own: C:\...\x.
std::string Native(const TempDir& dir) {
  std::string p = Backslashed(dir.path());
  p.pop_back();
  return p;
}

// text as one argument of a command line: quoted only when it holds a blank,
// and then with its final backslashes doubled, so that none of them escapes
// the closing quote.
std::string Argument(const std::string& text) {
  if (text.find_first_of(" \t") == std::string::npos) return text;
  size_t backslashes = 0;
  while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') ++backslashes;
  return "\"" + text + std::string(backslashes, '\\') + "\"";
}

// The door's lines on standard error, each "dezevoz: node " and the rest,
// from what it wrote (the local screen may come before them).
std::string TraceLines(const std::string& output) {
  std::string lines;
  for (size_t at = output.find("dezevoz: node "); at != std::string::npos;
       at = output.find("dezevoz: node ", at + 1)) {
    const size_t end = output.find('\n', at);
    lines += output.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return lines;
}

TEST(WindowsFailureTraceTest, NoConfigurationNamesBothPlacesWithBackslashes) {
  TempDir door_dir, here;
  std::filesystem::copy_file(Program("dezevoz.exe"), door_dir.File("dezevoz.exe"));
  const Finished run = RunCaptured(door_dir.File("dezevoz.exe"), "", here.path());
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(TraceLines(run.output),
            "dezevoz: node 1: no DEZEVOZ.CFG (" + Native(here) +
                "\\DEZEVOZ.CFG: No such file or directory, " + Native(door_dir) +
                "\\DEZEVOZ.CFG: No such file or directory); create one with: dezevoz-config "
                "init " +
                Native(door_dir) + "\r\n")
      << run.output;
}

// However /P was written, the directory looked in ends in one backslash and
// has no slash.
TEST(WindowsFailureTraceTest, NoDropFileNamesTheSlashPathAsWindowsWritesIt) {
  StagedDoor staged;
  std::filesystem::create_directory(staged.dir.File("drop"));
  const std::string drop = Native(staged.dir) + "\\drop\\";
  const struct {
    std::string p_switch;
    std::string named;
  } cases[] = {
      {"/P" + drop, drop},
      {"/P" + Native(staged.dir) + "\\drop", drop},
      {"/P" + staged.dir.File("drop"), drop},
      {"/P" + staged.dir.File("drop/"), drop},
      {"/Pdrop", drop},
      {"/Pdrop\\", drop},
      // The root of the current drive.
      {"/P", "\\"},
  };
  for (const auto& c : cases) {
    const Finished run = RunCaptured(staged.door(), Argument(c.p_switch), staged.dir.path());
    EXPECT_EQ(run.code, 0) << c.p_switch << "\n" << run.output;
    EXPECT_EQ(TraceLines(run.output),
              "dezevoz: node 1: no drop file in " + c.named +
                  " (DOOR.SYS, DORINFO1.DEF, DOOR32.SYS: No such file or directory); have the "
                  "BBS write one there, or name its directory with /P\r\n")
        << c.p_switch << "\n"
        << run.output;
  }
}

// A note file that cannot be read (another program holds it open, sharing
// nothing) ends the visit: the trace names the file and the door directory
// in the command that checks it, and the log the file.
TEST(WindowsFailureTraceTest, AFatalFileErrorNamesTheFileAndTheDoorDirectoryWithBackslashes) {
  StagedDoor staged;
  staged.dir.Write("DEZEVOZ.DAT", "");
  const HANDLE held = CreateFileA(staged.dir.File("DEZEVOZ.DAT").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Connection line;
  ASSERT_TRUE(line.Valid());
  staged.dir.Write("DOOR32.SYS", "2\r\n" + std::to_string(line.DoorHandle()) +
                                     "\r\n38400\r\nTest BBS\r\n1\r\nZaphod Beeblebrox\r\n"
                                     "zaphod\r\n50\r\n59\r\n1\r\n1\r\n");
  const Finished run = RunCaptured(staged.door(), "", staged.dir.path());
  CloseHandle(held);
  EXPECT_EQ(run.code, 0) << run.output;
  const std::string trace = TraceLines(run.output);
  const std::string dir = Native(staged.dir);
  EXPECT_TRUE(Contains(trace, "]: could not read " + dir +
                                  "\\DEZEVOZ.DAT: Permission denied; let the user the BBS runs "
                                  "the door as read and write " +
                                  dir + "\\DEZEVOZ.DAT and " + dir +
                                  " (check with: dezevoz-config check " + dir +
                                  " --user NAME)\r\n"))
      << trace;
  EXPECT_FALSE(Contains(trace, "/")) << trace;
  // The log wraps long lines: blanks and line breaks are left out.
  auto squeezed = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    return text;
  };
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(squeezed(log),
                       squeezed("Could not read " + dir + "\\DEZEVOZ.DAT: Permission denied.")))
      << log;
}

}  // namespace
}  // namespace test
