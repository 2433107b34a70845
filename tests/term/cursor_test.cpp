// SPDX-License-Identifier: MIT
// The cursor helpers: moves along the line for both kinds of caller, and
// the local cursor's visibility.
#include "term/cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/term_harness.h"

namespace {

TEST(CursorLeftTest, AnsiGetsASequenceAsciiBackspaces) {
  struct Case {
    uint8_t emulation;
    int n;
    std::string sent;
  };
  for (const Case& c : {Case{3, 24, "\x1b[24D"}, Case{5, 9, "\x1b[9D"}, Case{1, 3, "\x08\x08\x08"},
                        Case{2, 0, ""}}) {
    test::TermHarness h;
    h.Remote(c.emulation);
    term::CursorLeft(h.term, c.n);
    EXPECT_EQ(c.sent, h.Sent()) << int(c.emulation) << " " << c.n;
  }
}

TEST(CursorRightTest, AnsiSendsOneSequenceAsciiSendsBlanks) {
  test::TermHarness h;
  term::CursorRight(h.term, 35);
  term::CursorRight(h.term, 0);
  // A VT terminal moves one column on ESC[0C, the local screen none: the
  // position after it puts the caller's cursor back in step.
  EXPECT_EQ(h.Sent(), "\x1b[35C\x1b[0C\x1b[1;36H");
  h.Remote(1);
  term::CursorRight(h.term, 3);
  term::CursorRight(h.term, 0);
  EXPECT_EQ(h.Sent(), "   ");
}

TEST(CursorTest, HideAndShowCursor) {
  test::TermHarness h;
  term::Terminal& t = h.term;
  term::HideCursor(t);
  EXPECT_FALSE(h.console.CursorVisible());
  term::ShowCursor(t);
  EXPECT_TRUE(h.console.CursorVisible());
}

}  // namespace
