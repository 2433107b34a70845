// SPDX-License-Identifier: MIT
#include "platform/program.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::ExitChain;
using platform::ExitState;

TEST(ExitChainTest, RunsNewestFirstAndOnlyOnce) {
  ExitChain chain;
  std::string order;
  chain.Install([&](ExitState&) { order += "a"; });
  chain.Install([&](ExitState&) { order += "b"; });
  chain.Install([&](ExitState& st) {
    order += "c";
    st.exit_code = 7;
    // Installed while running: not run.
    chain.Install([&](ExitState&) { order += "late"; });
  });
  ExitState st;
  chain.Run(st);
  EXPECT_EQ(order, "cba");
  EXPECT_EQ(st.exit_code, 7);
  chain.Run(st);
  EXPECT_EQ(order, "cba");
}

TEST(ExitChainTest, ARoutineThatEndsTheProgramDoesNotCutTheChainShort) {
  ExitChain chain;
  std::string order;
  chain.Install([&](ExitState& st) {
    order += "handler";
    EXPECT_EQ(st.exit_code, 3);
    ASSERT_TRUE(st.error.has_value());
    EXPECT_EQ(st.error->code, 101);
  });
  chain.Install([&](ExitState&) { platform::RaiseFatal(101); });
  chain.Install([&](ExitState&) { platform::EndProgram(3); });
  ExitState st;
  chain.Run(st);
  EXPECT_EQ(order, "handler");
}

// However the work ends, RunToExit says how, and nothing escapes it.
TEST(RunToExitTest, TellsHowTheWorkEnded) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int exit_code;
    int error_code;  // 0: no error
    std::string where;
  };
  const std::vector<Case> cases = {
      {"returns", [] {}, 0, 0, ""},
      {"ends the program", [] { platform::EndProgram(3); }, 3, 0, ""},
      {"fatal error", [] { platform::RaiseFatal(101); }, 0, 101, ""},
      {"out of memory", [] { throw std::bad_alloc(); }, 0, 203, "out of memory"},
      {"standard exception", [] { throw std::runtime_error("boom"); }, 0, 216, "boom"},
      {"anything else", [] { throw 42; }, 0, 216, "unexpected exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExitState st = platform::RunToExit(c.body);
    EXPECT_EQ(st.exit_code, c.exit_code);
    ASSERT_EQ(st.error.has_value(), c.error_code != 0);
    if (!st.error) continue;
    EXPECT_EQ(st.error->code, c.error_code);
    if (!c.where.empty()) {
      EXPECT_EQ(st.error->where, c.where);
    }
  }
}

TEST(ExitChainTest, ARoutineThatThrowsAnythingDoesNotCutTheChainShort) {
  ExitChain chain;
  std::string order;
  chain.Install([&](ExitState& st) {
    order += "restore";
    ASSERT_TRUE(st.error.has_value());
    EXPECT_EQ(st.error->code, 216);
  });
  chain.Install([&](ExitState&) { throw "not a standard exception"; });
  ExitState st;
  chain.Run(st);
  EXPECT_EQ(order, "restore");
}

TEST(ProgramTest, EndProgramAndRaiseFatalThrow) {
  try {
    platform::EndProgram(1);
    FAIL();
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  int line = 0;
  platform::RuntimeError first, again;
  for (int i = 0; i < 2; ++i) {
    try {
      line = __LINE__ + 1;
      platform::RaiseFatal(2);
    } catch (const platform::FatalError& e) {
      (i == 0 ? first : again) = e.error;
    }
  }
  EXPECT_EQ(first.code, 2);
  EXPECT_EQ(first.offset, line);
  EXPECT_EQ(first.where, "program_test.cpp:" + std::to_string(line));
  // The same place names the same address.
  EXPECT_EQ(first.segment, again.segment);
  EXPECT_EQ(first.offset, again.offset);
}

TEST(ProgramTest, RuntimeCodeFromErrno) {
  struct Case {
    int err;
    bool writing;
    int code;
  } cases[] = {
      {ENOENT, false, 2}, {ENOTDIR, false, 3},  {EMFILE, false, 4},  {ENFILE, true, 4},
      {EACCES, true, 5},  {EPERM, false, 5},    {EISDIR, true, 5},   {EBADF, true, 6},
      {EROFS, true, 150}, {ENOSPC, true, 101},  {EIO, true, 101},    {EIO, false, 100},
      {EXDEV, true, 17},  {EINVAL, false, 100}, {EINVAL, true, 101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::RuntimeCodeFromErrno(c.err, c.writing), c.code)
        << c.err << (c.writing ? " writing" : " reading");
}

TEST(ProgramTest, PathsOfTheRunningProgram) {
  std::string self = platform::RunningProgramPath("ignored-bare-name");
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_EQ(access(self.c_str(), X_OK), 0);
  EXPECT_EQ(platform::DirectoryOf("/door/bin/dezevoz"), "/door/bin/");
  EXPECT_EQ(platform::DirectoryOf("/dezevoz"), "/");
  EXPECT_EQ(platform::DirectoryOf("dezevoz"), "");
  EXPECT_EQ(platform::DirectoryOf("door/"), "door/");
}

// A path is taken as given, links and all; only a bare name asks the system
// where the program file is.
TEST(ProgramTest, ProgramStartedThroughAPathKeepsThatPath) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string self = platform::RunningProgramPath("bare-name-not-on-path");
  const std::pair<const char*, std::string> cases[] = {
      {"/var/bbs/doors/note/dezevoz", "/var/bbs/doors/note/dezevoz"},
      {"/var/bbs/./doors/note/./dezevoz", "/var/bbs/doors/note/dezevoz"},
      {"/var/bbs/../lib/dezevoz", "/var/bbs/../lib/dezevoz"},
      {"doors/note/dezevoz", cwd + "/doors/note/dezevoz"},
      {"./dezevoz", cwd + "/dezevoz"},
      {"././dezevoz", cwd + "/dezevoz"},
      {"bare-name-not-on-path", self},
  };
  for (const auto& [argv0, path] : cases)
    EXPECT_EQ(platform::RunningProgramPath(argv0), path) << argv0;
  // The bare name is the file the system runs, found without the name.
  std::error_code ec;
  EXPECT_EQ(self, std::filesystem::read_symlink("/proc/self/exe", ec).string());
}

}  // namespace
