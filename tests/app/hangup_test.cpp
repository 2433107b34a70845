// SPDX-License-Identifier: MIT
#include "app/hangup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "term/input.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace {

using namespace platform::literals;

constexpr const char* kFailureLine = "Unable to hang up modem, returning to BBS...";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class HangUpTest : public ::testing::Test {
 protected:
  HangUpTest() {
    h.console.SetWindow(1, 24);
    // The visit began just now, so the key reads of the discard loop find
    // time left and the status line does not end the visit.
    h.term.status.StartMs = h.term.clock.MonotonicMs();
    h.term.in.LastActivityMs = h.term.clock.MonotonicMs();
    h.driver.on_dtr = [this](bool on) {
      dtr_at.push_back(h.clock.MonotonicMs());
      if (!on && modem_drops_carrier) h.driver.SetCarrier(false);
    };
  }
  int Run() {
    return h.Run([this] { app::HangUpCaller(h.door); });
  }
  bool InputLeft() { return h.driver.Status().data_ready; }

  test::DoorHarness h;
  bool modem_drops_carrier = false;
  std::vector<int64_t> dtr_at;
};

TEST_F(HangUpTest, LocalModeOnlySaysSoAndReturnsToTheBbs) {
  h.Local();
  EXPECT_EQ(Run(), 0);
  const std::string log = h.Log();
  EXPECT_NE(log.find("Disconnecting user..."), std::string::npos);
  EXPECT_EQ(log.find(kFailureLine), std::string::npos);
  EXPECT_NE(log.find("exited DezEvoz."), std::string::npos);
  EXPECT_TRUE(h.driver.calls.empty());  // no DTR change, no close
  EXPECT_EQ(h.Sent(), "");
  constexpr std::string_view text =
      "·∙≈ Cannot Disconnect In Local Mode!  Returning To BBS... ≈∙·"_cp;
  EXPECT_EQ(h.console.RowText(23).substr(9, text.size()), text);
}

TEST_F(HangUpTest, ModemThatDropsCarrierGetsNoCommands) {
  modem_drops_carrier = true;
  h.driver.Receive("junk");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"SetDtr 0", "SetDtr 1", "Release"}));
  EXPECT_EQ(dtr_at, (std::vector<int64_t>{10, 1010}));
  const std::string sent = test::WithoutColours(h.Sent());
  EXPECT_TRUE(EndsWith(sent, std::string("·∙≈ Hang Up Now! ≈∙·\r\n"_cp))) << sent;
  EXPECT_EQ(sent.find("+++"), std::string::npos);
  EXPECT_TRUE(InputLeft());  // nothing was discarded either
  const std::string log = h.Log();
  EXPECT_NE(log.find("Disconnecting user..."), std::string::npos);
  EXPECT_EQ(log.find(kFailureLine), std::string::npos);
}

TEST_F(HangUpTest, ModemThatKeepsCarrierGetsTheHayesCommands) {
  h.driver.Receive("OK\r\n");  // the modem's chatter, discarded after +++
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"SetDtr 0", "SetDtr 1", "Release"}));
  EXPECT_EQ(dtr_at, (std::vector<int64_t>{10, 1010}));
  const std::string sent = test::WithoutColours(h.Sent());
  EXPECT_TRUE(EndsWith(sent, std::string("·∙≈ Hang Up Now! ≈∙·\r\n"_cp) + "+++ATH0\rATO\r\r"))
      << sent;
  EXPECT_FALSE(InputLeft());
  // 10 + 1000 before the commands; 3 x 5, 1000, 5 x 40, 500, 5 x 40 for them.
  EXPECT_EQ(h.clock.MonotonicMs(), 10 + 1000 + 15 + 1000 + 200 + 500 + 200);
  EXPECT_EQ(h.waiter.slept_ms, 2925);
  const std::string log = h.Log();
  const size_t disconnecting = log.find("Disconnecting user...");
  const size_t failure = log.find(kFailureLine);
  const size_t exited = log.find("exited DezEvoz.");
  ASSERT_NE(failure, std::string::npos);
  EXPECT_LT(disconnecting, failure);
  EXPECT_LT(failure, exited);
}

TEST_F(HangUpTest, CommandsAreEchoedOnTheLocalConsole) {
  EXPECT_EQ(Run(), 0);
  // "+++ATH0", a CR, then "ATO" over the start of the same row.
  EXPECT_EQ(h.console.RowText(24).substr(0, 8), "ATOATH0 ");
}

TEST_F(HangUpTest, AsciiCallerGetsAFormFeedAndTheTextOnItsOwnLine) {
  modem_drops_carrier = true;
  h.Remote(1);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(h.Sent(), "\x0CHang up now!\r\n");
}

TEST_F(HangUpTest, AnsiCallerGetsTheFramedTextAtRow23Column31) {
  modem_drops_carrier = true;
  h.Remote(3);
  EXPECT_EQ(Run(), 0);
  const std::string sent = test::WithoutColours(h.Sent());
  EXPECT_EQ(sent, "\x1b[23;31f" + std::string("·∙≈ Hang Up Now! ≈∙·\r\n"_cp)) << sent;
  constexpr std::string_view text = "·∙≈ Hang Up Now! ≈∙·"_cp;
  EXPECT_EQ(h.console.RowText(23).substr(30, text.size()), text);
}

TEST_F(HangUpTest, GoodbyeScreenComesFirst) {
  modem_drops_carrier = true;
  h.Remote(3);
  h.dir.Write("GOODBYE.ANS", "See you soon!");
  EXPECT_EQ(Run(), 0);
  const std::string sent = test::WithoutColours(h.Sent());
  const size_t goodbye = sent.find("See you soon!");
  ASSERT_NE(goodbye, std::string::npos) << sent;
  EXPECT_LT(goodbye, sent.find("Hang Up Now!"_cp));
}

}  // namespace
