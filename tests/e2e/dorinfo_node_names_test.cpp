// SPDX-License-Identifier: MIT
// Which DORINFO file the real door reads for nodes 10 to 36, with every
// node's file in one directory: hosts name them with one character, either
// letters from A for node 10 or 0 for node 10 and lower-case letters from a
// for node 11, and each node must get its own caller, never its neighbour's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// A DORINFO for a remote ANSI caller named after the node it was written
// for and the way it was named ("Node12 Second").
std::string Dorinfo(int node, const char* way) {
  return "Test BBS\r\nSys\r\nOp\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nNode" + std::to_string(node) +
         "\r\n" + way + "\r\nHere\r\n1\r\n100\r\n60\r\n";
}

struct Layout {
  const char* name;
  const char* way;  // the callers' last name
  int first_node;
  int last_node;
  std::string (*file_name)(int node);
};

std::string FirstWay(int node) {
  return "DORINFO" + std::string(1, static_cast<char>('A' + node - 10)) + ".DEF";
}
std::string FirstWayLowerCase(int node) {
  return "dorinfo" + std::string(1, static_cast<char>('a' + node - 10)) + ".def";
}
std::string SecondWay(int node) {
  if (node == 10) return "DORINFO0.DEF";
  return "DORINFO" + std::string(1, static_cast<char>('a' + node - 11)) + ".DEF";
}

class DorinfoNodeNamesTest : public ::testing::TestWithParam<Layout> {};

TEST_P(DorinfoNodeNamesTest, EveryNodeReadsItsOwnFile) {
  const Layout& l = GetParam();
  StagedDoor staged;
  TempDir drop;
  for (int node = l.first_node; node <= l.last_node; ++node)
    drop.Write(l.file_name(node), Dorinfo(node, l.way));
  for (int node = l.first_node; node <= l.last_node; ++node) {
    std::filesystem::remove(staged.dir.File("DEZEVOZ.LOG"));
    // The caller's line is /dev/null: the visit ends at once with a lost
    // carrier, and the log names whose drop file it read.
    Launch launch;
    launch.program = staged.door();
    launch.cwd = staged.dir.path();
    launch.args = {"/X", "/P" + drop.path(), "/N" + std::to_string(node)};
    DoorProcess door(launch);
    ASSERT_EQ(door.Wait(30s, {}), 0) << "node " << node;
    const std::string log = staged.dir.Read("DEZEVOZ.LOG");
    EXPECT_TRUE(Contains(log, "Node" + std::to_string(node) + " " + l.way + " exited DezEvoz."))
        << "node " << node << " read " << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, DorinfoNodeNamesTest,
    ::testing::Values(Layout{"LettersFromAForNode10", "First", 10, 35, FirstWay},
                      Layout{"LowerCaseLettersFromAForNode10", "First", 10, 35, FirstWayLowerCase},
                      Layout{"ZeroForNode10ThenLettersFromAForNode11", "Second", 10, 36,
                             SecondWay}),
    [](const ::testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace test
