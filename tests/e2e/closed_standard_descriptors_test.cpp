// SPDX-License-Identifier: MIT
// A BBS that starts the door with standard input, output or error closed:
// the next file the door opened would get that number and be taken for the
// caller's line (or receive the SysOp's lines). The door gives the closed
// numbers the null device first, so the line reads as gone, the visit ends
// as a lost carrier would end it, and no file of the door directory is read
// as keys or written as screens.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"

namespace test {
namespace {

using namespace std::chrono_literals;

struct ClosedCase {
  const char* name;
  const char* redirect;  // what the shell does before starting the door
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosedStandardDescriptorTest : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardDescriptorTest, TheVisitEndsAsALostLineAndNoFileIsTouched) {
  StagedDoor staged;
  staged.dir.Write("door.sys", DoorSys("COM0:"));
  const std::string cfg_before = staged.dir.Read("DEZEVOZ.CFG");
  const std::string shell = std::string("exec \"$0\" \"$@\" ") + GetParam().redirect;
  DoorOnLine d = StartOnLine(LineKind::kStdioPty, staged.door(), staged.dir.path(), {}, false,
                             {"/bin/sh", "-c", shell});
  // With standard input gone the door has no caller: it must end by itself.
  const std::optional<int> code = d.door->Wait(60s, d.Ends());
  ASSERT_TRUE(code.has_value()) << "the door kept running; caller saw:\n"
                                << ScreenOf(d.caller.data(), false).Text();
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  EXPECT_EQ(staged.dir.Read("DEZEVOZ.CFG"), cfg_before);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  // Nothing meant for a screen landed in the log.
  EXPECT_FALSE(Contains(log, "\x1b")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedStandardDescriptorTest,
    ::testing::Values(ClosedCase{"Input", "0<&-"}, ClosedCase{"InputAndError", "0<&- 2>&-"},
                      ClosedCase{"All", "0<&- 1>&- 2>&-"}),
    [](const ::testing::TestParamInfo<ClosedCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace test
