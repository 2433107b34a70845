// SPDX-License-Identifier: MIT
// A line whose caller turns out to speak UTF-8 only after it was opened: the
// door asked the terminal, read its answer and keys typed meanwhile, and
// tells the driver. What the door took but did not use, and what is still
// held, must come back decoded the new way and in order; output queued before
// the change went out as it was.
#include <poll.h>

#include <gtest/gtest.h>

#include <string>

#include "comm/stdio_driver.h"
#include "tests/comm/fd_helpers.h"

namespace {

using test::Eventually;

bool DataReady(comm::LineDriver& d) {
  return d.Status().data_ready;
}

// Exactly n bytes as the door takes them, or fewer when the time is up.
std::string ReceiveBytes(comm::LineDriver& d, size_t n) {
  std::string got;
  Eventually([&] {
    while (got.size() < n && DataReady(d)) got.push_back(static_cast<char>(d.Receive()));
    return got.size() >= n;
  });
  return got;
}

struct ChangeCase {
  const char* name;
  bool utf8;
  // What the caller typed before the change (raw bytes on the line).
  std::string typed;
  // How many of those the door took before the change (it hands them back).
  size_t taken;
  std::string typed_after;
  std::string expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class EncodingChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(EncodingChangeTest, BytesTakenAndHeldComeBackInOrderTheNewWay) {
  const ChangeCase& c = GetParam();
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  test::WriteAllTo(caller.get(), c.typed);
  // Everything typed has reached the driver before the door takes some.
  const std::string taken = ReceiveBytes(d, c.taken);
  ASSERT_EQ(taken, c.typed.substr(0, c.taken));
  const int door_fd = door.get();
  if (c.taken < c.typed.size()) {
    ASSERT_TRUE(Eventually([&] {
      DataReady(d);
      pollfd p{door_fd, POLLIN, 0};
      return poll(&p, 1, 0) == 0;
    }));
  }
  d.SetEncoding(c.utf8, taken);
  test::WriteAllTo(caller.get(), c.typed_after);
  EXPECT_EQ(ReceiveBytes(d, c.expected.size()), c.expected);
  EXPECT_FALSE(DataReady(d));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingChangeTest,
    ::testing::Values(
        // é (C3 A9) typed, its first byte taken: the whole é comes back as
        // CP437 82h, then what was held and what comes later.
        ChangeCase{"ToUtf8CharacterSplitByTheChange", true, "\xC3\xA9x", 1, "\xC2\xBD",
                   "\x82x\xAB"},
        // A character cut by the end of what was typed is finished later.
        ChangeCase{"ToUtf8CharacterFinishedAfterTheChange", true, "a\xE2\x94", 3, "\x80z",
                   "a\xC4z"},
        // Taken bytes that are not UTF-8 become one '?' each, as any input.
        ChangeCase{"ToUtf8RawBytesThatAreNotUtf8", true, "\x82\x1B[B", 2, "", "?\x1B[B"},
        // Staying single-byte: every byte as it came.
        ChangeCase{"StayingSingleByte", false, "\xC3\xA9x", 2, "\xC4", "\xC3\xA9x\xC4"},
        ChangeCase{"NothingTaken", true, "\xC3\xA9", 0, "q", "\x82q"}),
    [](const ::testing::TestParamInfo<ChangeCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(EncodingChangeOutputTest, QueuedBeforeGoesAsItWasAndAfterAsUtf8) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  d.SendBlock("\xE2\xA3\xBF\xC4");
  d.SetEncoding(true, "");
  d.SendBlock("\xC4\xFF");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 9), "\xE2\xA3\xBF\xC4\xE2\x94\x80\xC2\xA0");
}

}  // namespace
