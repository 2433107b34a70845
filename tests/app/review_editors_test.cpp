// Random editing of one ANSI field: whatever keys the caller presses, the
// characters left on the caller's screen are the field's text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/editors.h"
#include "term/status.h"
#include "tests/support/harness.h"
#include "tests/support/vt_screen.h"

namespace {

std::string Printable(const std::string& keys) {
  std::string s;
  for (unsigned char c : keys)
    s += c < 32 || c > 126 ? "<" + std::to_string(c) + ">" : std::string(1, static_cast<char>(c));
  return s;
}

TEST(EditFieldScreenTest, RandomKeysLeaveTheTextOnScreen) {
  // Typing, Backspace, Delete, Left, Right, Home, End and the chat's key 3.
  static const std::vector<std::string> kKeys = {"a",      "b",    "Z",      " ",      "-",
                                                 "\b",     "\x7f", "\x1b[D", "\x1b[C", "\x1b[H",
                                                 "\x1b[K", "\x03", "q",      "r",      "/"};
  for (unsigned seed = 0; seed < 1000; ++seed) {
    std::mt19937 rng(seed);
    test::DoorHarness h;
    h.Remote(3);
    h.term.status.StartTime = term::CurrentTimeOfDay(h.term);
    const int row = seed % 2 ? 10 : 16;  // a wrapping line and line 8
    std::string text;
    const size_t start_length = rng() % 61;
    for (size_t i = 0; i < start_length; ++i) text += static_cast<char>('k' + rng() % 5);
    const int start = 1 + static_cast<int>(rng() % 62);
    std::string keys;
    int64_t at = 1000;
    const auto count = rng() % 40;
    for (size_t i = 0; i < count; ++i) {
      const std::string& key = kKeys[rng() % kKeys.size()];
      keys += key;
      h.driver.Receive(key, at);
      at += 100;
    }
    h.driver.Receive("\r", at);
    const std::string before = text;
    app::LineExit exit;
    ASSERT_EQ(-1, h.Run([&] {
      exit = app::EditField(h.door, text, {.row = row, .wrap = row != 16, .start_cursor = start});
    })) << seed;
    if (!exit.carry.empty()) continue;  // wrapped: the rest went to the next line

    test::VtScreen screen(false);
    screen.Feed(h.Sent());
    std::string shown = screen.Row(row);
    shown = shown.size() > 11 ? shown.substr(11, 60) : std::string();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // A break character typed as the 61st is never shown; the editor cuts it.
    std::string expected = text.substr(0, 60);
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    ASSERT_EQ(expected, shown) << "seed " << seed << ", row " << row << ", start " << start
                               << ", text [" << before << "], keys " << Printable(keys);
  }
}

}  // namespace
