// SPDX-License-Identifier: MIT
// A caller who types without pause: every byte arrives once and in order,
// and the input held in memory stays near the input limit however long the
// flood goes on, on every kind of line the driver decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "comm/fd_driver.h"
#include "comm/socket_driver.h"
#include "comm/stdio_driver.h"
#include "tests/comm/fd_helpers.h"

namespace {

// Reads after the last compaction, the unread part, and one read more.
constexpr size_t kHeldBound = 2 * comm::FdDriver::kInputLimit + comm::FdDriver::kReadChunk;

struct FloodCase {
  const char* name;
  bool telnet;
  bool utf8;
};

void PrintTo(const FloodCase& c, std::ostream* os) {
  *os << c.name;
}

class InputFloodTest : public ::testing::TestWithParam<FloodCase> {};

TEST_P(InputFloodTest, EveryByteArrivesInOrderAndTheHeldInputStaysBounded) {
  const FloodCase& c = GetParam();
  auto [door, caller] = test::SocketPair();
  std::unique_ptr<comm::FdDriver> d;
  if (c.telnet) {
    d = std::make_unique<comm::SocketDriver>(::dup(door.get()), c.utf8);
  } else {
    d = std::make_unique<comm::StdioDriver>(c.utf8, door.get(), door.get());
  }
  ASSERT_TRUE(d->Open());

  // 4 MB of a pattern that shows a lost, doubled or reordered byte; on a
  // telnet line each 255 goes doubled, for UTF-8 "é" stands for CP437 130.
  constexpr size_t kBytes = 4 * 1024 * 1024;
  std::string expected;
  std::string wire;
  for (size_t i = 0; i < kBytes; ++i) {
    const char ch = static_cast<char>('a' + i % 26);
    if (i % 1000 == 999) {
      expected.push_back(c.utf8 ? '\x82' : '\xFF');
      wire += c.utf8 ? "\xC3\xA9" : (c.telnet ? "\xFF\xFF" : "\xFF");
    } else {
      expected.push_back(ch);
      wire.push_back(ch);
    }
  }
  std::thread typist([&, fd = caller.get()] { test::WriteAllTo(fd, wire); });

  std::string got;
  got.reserve(expected.size());
  size_t most_held = 0;
  test::Eventually(
      [&] {
        while (d->Status().data_ready) {
          got.push_back(static_cast<char>(d->Receive()));
          most_held = std::max(most_held, d->InputHeld());
        }
        return got.size() >= expected.size();
      },
      std::chrono::seconds(120));
  typist.join();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "first difference at "
                               << std::mismatch(got.begin(), got.end(), expected.begin()).first -
                                      got.begin();
  EXPECT_LE(most_held, kHeldBound);
  EXPECT_FALSE(d->CarrierLost());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InputFloodTest,
    ::testing::Values(FloodCase{"Stdio", false, false}, FloodCase{"Telnet", true, false},
                      FloodCase{"StdioUtf8", false, true}, FloodCase{"TelnetUtf8", true, true}),
    [](const ::testing::TestParamInfo<FloodCase>& p) { return std::string(p.param.name); });

}  // namespace
