// SPDX-License-Identifier: MIT
#include "tests/support/caller_screen_check.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "term/terminal_state.h"

namespace test {

CallerScreenCheck::CallerScreenCheck(FakeDriver& driver, FakeWaiter& waiter, term::Terminal& term)
    : term_(term) {
  driver.on_send = [this](std::string_view bytes) { pending_.append(bytes); };
  waiter.on_wait = [this] { Step(); };
}

void CallerScreenCheck::Step() {
  if (!VtermScreen::Available()) return;
  // Until the door first clears the caller's screen, that screen holds what
  // the BBS left there; there is nothing to compare yet.
  if (!cleared_ && pending_.find("\x1b[2J") != std::string::npos) cleared_ = true;
  const bool sent = !pending_.empty();
  screen_.Feed(pending_);
  pending_.clear();
  if (!cleared_ || reported_ || term_.settings.LocalMode || !term_.IsAnsi()) return;
  const platform::Console& local = term_.settings.LocalScreenOff ? term_.offscreen : term_.console;
  // A wait with nothing new on either side (a pause ticking over) shows
  // the screens compared at the last one.
  if (!sent && compared_ != 0 && local.Generation() == compared_generation_) return;
  compared_generation_ = local.Generation();
  // The rows that agreed last time and changed on neither side since still
  // agree: only the others are looked at.
  uint64_t rows = screen_.TakeChangedRows();
  for (int row = 1; row <= screen_.rows(); ++row) {
    for (int col = 1; col <= platform::Console::kColumns; ++col) {
      platform::Cell& seen =
          last_local_[static_cast<size_t>((row - 1) * platform::Console::kColumns + col - 1)];
      const platform::Cell& now = local.At(col, row);
      if (seen == now) continue;
      seen = now;
      rows |= uint64_t{1} << (row - 1);
    }
  }
  if (compared_ == 0) rows = ~uint64_t{0};
  ++compared_;
  const std::string differences = ScreenDifferences(screen_, local, true, rows);
  if (differences.empty()) return;
  reported_ = true;
  ADD_FAILURE() << "the caller's screen parts from the local screen at wait " << compared_ << ":\n"
                << differences << "caller:\n"
                << screen_.Text() << "\nlocal:\n"
                << platform::Cp437ToUtf8(local.Text(1, 24));
}

}  // namespace test
