// SPDX-License-Identifier: MIT
// Local mode draws the caller's screen on the terminal it was started from
// and reads the keys there. Started with standard output or input not a
// terminal (`make demo | tee demo.log`, a redirection), the real door says so
// in one line on standard error and ends at once, as when a line does not
// open, without touching the terminal or the door directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

struct Redirection {
  const char* name;
  // A shell on the terminal runs the door ("$0") with its standard error
  // into "$2" and its exit code into "$3", output ("$1") as the case has
  // it; empty: no shell, both streams pipes.
  std::string shell;
  const char* stream;  // the one the door names
};

const Redirection kRedirections[] = {
    {"output_into_a_file", R"("$0" /L >"$1" 2>"$2"; echo $? >"$3")", "standard output"},
    {"output_into_a_pipe", R"({ "$0" /L 2>"$2"; echo $? >"$3"; } | cat >"$1")",
     "standard output"},
    {"input_from_nowhere", R"("$0" /L </dev/null 2>"$2"; echo $? >"$3")", "standard input"},
    {"both_pipes", "", "standard output"},
};

class LocalModeWithoutATerminalTest : public ::testing::TestWithParam<Redirection> {};

TEST_P(LocalModeWithoutATerminalTest, RefusesInOneLineAndEndsAtOnce) {
  const Redirection& r = GetParam();
  StagedDoor staged;
  const std::string out = staged.dir.File("out.txt");
  const std::string err = staged.dir.File("err.txt");
  const std::string rc = staged.dir.File("rc.txt");
  PtyProcess::Options o = staged.Options({"/L"});
  if (r.shell.empty()) {
    o.use_pty = false;
    o.stderr_file = err;
  } else {
    o.program = "/bin/sh";
    o.args = {"-c", r.shell, staged.door(), out, err, rc};
  }
  PtyProcess door(o);
  const auto ended = door.Wait();
  ASSERT_TRUE(ended.has_value()) << "the door did not end";
  EXPECT_EQ(r.shell.empty() ? *ended : std::stoi(staged.dir.Read("rc.txt")), 1);
  EXPECT_EQ(staged.dir.Read("err.txt"),
            std::string("dezevoz: local mode (/L) needs a terminal, and ") + r.stream +
                " is not one; start it on a terminal, without a pipe or redirection\n");
  // Nothing was drawn anywhere, and no visit began.
  EXPECT_EQ(door.output(), "");
  if (staged.dir.Exists("out.txt")) {
    EXPECT_EQ(staged.dir.Read("out.txt"), "");
  }
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.LOG"));
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

INSTANTIATE_TEST_SUITE_P(Redirections, LocalModeWithoutATerminalTest,
                         ::testing::ValuesIn(kRedirections),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace test
