// SPDX-License-Identifier: MIT
// The caller's line and the SysOp's terminal read escape sequences by one
// rule: the same bytes belong to a sequence, end it, or break it off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "term/input.h"
#include "tests/support/term_harness.h"

namespace {

// The SysOp's terminal: every byte at once, then silence.
std::vector<int> SysopKeys(std::string_view bytes) {
  platform::KeyDecoder d;
  for (char c : bytes) d.Add(static_cast<uint8_t>(c), 0);
  d.Timeout(1000);
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  return keys;
}

// The caller's line: the keys up to the closing 'q'.
std::vector<int> CallerKeys(std::string_view bytes) {
  test::TermHarness h;
  h.driver.Receive(std::string(bytes) + "q", 0);
  std::vector<int> keys;
  for (uint8_t k = term::GetKey(h.term); k != 'q'; k = term::GetKey(h.term)) keys.push_back(k);
  keys.push_back('q');
  return keys;
}

struct ShapeCase {
  const char* bytes;      // a sequence neither line knows as a key, and after it
  std::vector<int> keys;  // the keys both lines make of it, up to the closing 'q'
};

class SequenceShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SequenceShapeTest, BothLinesMakeTheSameKeysOfIt) {
  const std::string bytes = std::string(GetParam().bytes) + "q";
  EXPECT_EQ(SysopKeys(bytes), GetParam().keys);
  EXPECT_EQ(CallerKeys(GetParam().bytes), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceShapeTest,
                         ::testing::Values(
                             // Swallowed whole, parameters, intermediates and all.
                             ShapeCase{"\x1b[2J", {'q'}}, ShapeCase{"\x1b[1;31m", {'q'}},
                             ShapeCase{"\x1b[?25h", {'q'}}, ShapeCase{"\x1b[?2004;2$y", {'q'}},
                             ShapeCase{"\x1b[<0;12;5M", {'q'}},
                             ShapeCase{"\x1b[1;2;3;4;5;6;7;8;9;10J", {'q'}},
                             // Broken off by a byte no sequence holds, which is a key of its own.
                             ShapeCase{"\x1b[24\r", {13, 'q'}}, ShapeCase{"\x1b[\t", {9, 'q'}},
                             ShapeCase{"\x1b[1;\x08", {8, 'q'}}));

}  // namespace
