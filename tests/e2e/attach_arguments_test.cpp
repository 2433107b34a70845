// SPDX-License-Identifier: MIT
// What dezevoz-config attach takes for the node and the door directory: the
// nodes the door itself takes with /N, and a directory for anything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> args;  // after "attach"
  int exit_code;
  std::string says;  // "DIR" stands for the door directory
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  *os << c.name;
}

class AttachArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(AttachArgumentsTest, NameTheNodeTheDoorWouldRunAs) {
  const ArgumentsCase& c = GetParam();
  TempDir dir;
  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"attach"};
  for (const std::string& a : c.args) o.args.push_back(a == "DIR" ? dir.path() : a);
  o.cwd = dir.path();
  PtyProcess attach(o);
  std::string says = c.says;
  if (const size_t at = says.find("DIR"); at != std::string::npos) says.replace(at, 3, dir.path());
  EXPECT_TRUE(attach.ReadUntilContains(says)) << attach.output();
  EXPECT_EQ(attach.Wait(), c.exit_code) << attach.output();
  // A number that is no node is never taken for the directory.
  if (c.exit_code == 2) {
    EXPECT_EQ(attach.output().find("No door is running"), std::string::npos) << attach.output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, AttachArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"Zero", {"0"}, 2, "there is no node 0; nodes are 1 to 255."},
        ArgumentsCase{"OneAbove", {"256", "DIR"}, 2, "there is no node 256; nodes are 1 to 255."},
        ArgumentsCase{"Far", {"300"}, 2, "there is no node 300; nodes are 1 to 255."},
        ArgumentsCase{
            "Huge", {"4294967297"}, 2, "there is no node 4294967297; nodes are 1 to 255."},
        ArgumentsCase{
            "First", {"1", "DIR"}, 1, "No door is running on node 1 (no DEZEVOZ.N1.SCK in DIR)."},
        ArgumentsCase{"Last",
                      {"255", "DIR"},
                      1,
                      "No door is running on node 255 (no DEZEVOZ.N255.SCK in DIR)."},
        ArgumentsCase{"DirectoryOnly",
                      {"DIR"},
                      1,
                      "No door is running on node 1 (no DEZEVOZ.N1.SCK in DIR)."},
        ArgumentsCase{"DigitsDirectory",
                      {"./300"},
                      1,
                      "No door is running on node 1 (no DEZEVOZ.N1.SCK in ./300/)."}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace test
