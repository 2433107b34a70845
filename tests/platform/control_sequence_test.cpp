// SPDX-License-Identifier: MIT
#include "platform/control_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ControlSequence;
using Step = ControlSequence::Step;

// The bytes after ESC [ up to the first that does not go on; that byte's step.
Step Read(ControlSequence& s, std::string_view bytes) {
  for (char c : bytes) {
    const Step step = s.Add(static_cast<uint8_t>(c));
    if (step != Step::kGoesOn) return step;
  }
  return Step::kGoesOn;
}

TEST(ControlSequenceTest, EndsAtItsFinalByteOrBreaksOffAtAByteNoSequenceHolds) {
  struct Case {
    const char* after_introducer;
    Step step;
    const char* parameters;
    uint8_t final_byte;
  } cases[] = {
      {"A", Step::kEnded, "", 'A'},
      {"1;5A", Step::kEnded, "1;5", 'A'},
      {"?25h", Step::kEnded, "?25", 'h'},
      {"24;80R", Step::kEnded, "24;80", 'R'},
      {"?2004;2$y", Step::kEnded, "?2004;2$", 'y'},  // '$' is an intermediate byte
      {"@", Step::kEnded, "", '@'},                  // the lowest final byte
      {"~", Step::kEnded, "", '~'},                  // the highest
      {"24\r", Step::kBrokenOff, "24", 0},
      {"\x1b", Step::kBrokenOff, "", 0},
      {"1\x7f", Step::kBrokenOff, "1", 0},  // DEL is no final byte
      {"\x80", Step::kBrokenOff, "", 0},
      {"12", Step::kGoesOn, "12", 0},
  };
  for (const Case& c : cases) {
    ControlSequence s('[');
    EXPECT_EQ(Read(s, c.after_introducer), c.step) << c.after_introducer;
    EXPECT_EQ(s.Parameters(), c.parameters) << c.after_introducer;
    EXPECT_EQ(s.Length(), std::string_view(c.parameters).size()) << c.after_introducer;
    if (c.step == Step::kEnded) {
      EXPECT_EQ(s.Final(), c.final_byte) << c.after_introducer;
    }
  }
}

TEST(ControlSequenceTest, KeepsFourteenParameterBytesAndFollowsALongerRunToItsEnd) {
  ControlSequence s('[');
  const std::string fourteen(ControlSequence::kLongestKept, '1');
  EXPECT_EQ(Read(s, fourteen), Step::kGoesOn);
  EXPECT_FALSE(s.Overflowed());
  EXPECT_EQ(Read(s, "2;3;4A"), Step::kEnded);
  EXPECT_TRUE(s.Overflowed());
  EXPECT_EQ(s.Length(), fourteen.size() + 5);
  EXPECT_EQ(s.Parameters(), fourteen);
  EXPECT_EQ(s.Final(), 'A');
}

TEST(ControlSequenceTest, FirstNumberIsTheLeadingNumberUpTo9999) {
  struct Case {
    const char* parameters;
    int number;
  } cases[] = {{"", -1},    {"5", 5},       {"1;5", 1},    {"24~", 24}, {";5", -1},
               {"?25", -1}, {"9999", 9999}, {"10000", -1}, {"007", 7}};
  for (const Case& c : cases) {
    ControlSequence s('[');
    Read(s, c.parameters);
    EXPECT_EQ(s.FirstNumber(), c.number) << c.parameters;
  }
}

TEST(ControlSequenceTest, TheIntroducerIsKept) {
  EXPECT_EQ(ControlSequence('O').Introducer(), 'O');
  EXPECT_EQ(ControlSequence('[').Introducer(), '[');
}

}  // namespace
