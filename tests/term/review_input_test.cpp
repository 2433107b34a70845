/*
 * Checks that waits which end early leave the 40 ms silence after an ESC intact. The fixture runs
 * GetKey on a fake clock, and each test schedules the caller's bytes before it asks for a key.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"
#include "platform/program.h"
#include "term/input.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace {

// A waiter that wakes a few times early with nothing to read, as poll() does
// for a telnet negotiation, a signal or the SysOp console's socket.
class RestlessWaiter : public test::FakeWaiter {
 public:
  RestlessWaiter(test::FakeClock& clock, int early_wakes)
      : FakeWaiter(clock), clock_(clock), early_wakes_(early_wakes) {}
  void WaitForInput(int timeout_ms) override {
    // A 1 ms wait is passed on, since advancing 1 ms would complete it, not cut it short.
    if (early_wakes_ > 0 && timeout_ms > 1) {
      --early_wakes_;
      clock_.Advance(1);
      return;
    }
    FakeWaiter::WaitForInput(timeout_ms);
  }

 private:
  test::FakeClock& clock_;
  int early_wakes_;
};

class RestlessInputTest : public ::testing::Test {
 protected:
  RestlessInputTest() {
    waiter.Watch(h.keyboard);
    waiter.Watch(h.driver);
    t.hooks = &h.hooks;
    t.settings = h.term.settings;
    t.status = h.term.status;
    t.in = h.term.in;
    t.settings.StatusLineEnabled = false;
  }

  int64_t Now() const { return h.clock.MonotonicMs(); }

  test::TermHarness h;
  // Declared after the harness and before the terminal, because each takes references to what
  // stands above it.
  RestlessWaiter waiter{h.clock, 3};
  term::Terminal t{h.console, h.keyboard, h.clock, waiter, h.presenter, h.port, h.random};
};

// The early wakes use up 3 ms in all, and the key must still come at 30 ms.
TEST_F(RestlessInputTest, AnEarlyWakeDoesNotCutTheEscapeSilenceShort) {
  h.driver.Receive("\x1b", 0);
  h.driver.Receive("[A", 30);
  EXPECT_EQ(term::GetKey(t), 5);
  EXPECT_EQ(Now(), 30);
}

TEST_F(RestlessInputTest, ALoneEscStillWaitsTheWholeSilence) {
  h.driver.Receive("\x1b", 0);
  h.driver.Receive("x", 1000);
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 40);
  EXPECT_EQ(term::GetKey(t), 'x');
}

}  // namespace
