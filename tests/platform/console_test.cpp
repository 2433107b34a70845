// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/random.h"

namespace {

using platform::Console;
using namespace platform::literals;

TEST(ConsoleTest, StartsBlankGreyOnBlackWithTheCursorHome) {
  Console con;
  EXPECT_EQ(con.Text(), std::string(24, '\n'));
  EXPECT_EQ(con.At(1, 1), (platform::Cell{' ', 0x07}));
  EXPECT_EQ(con.At(80, 25), (platform::Cell{' ', 0x07}));
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 1);
  EXPECT_TRUE(con.CursorVisible());
  EXPECT_EQ(con.VideoMode(), Console::kDefaultVideoMode);
}

TEST(ConsoleTest, WritesGlyphsWithTheCurrentAttribute) {
  Console con;
  con.TextColor(14);
  con.TextBackground(1);
  con.Write("»  L∙eave"_cp);
  EXPECT_EQ(con.RowText(1).substr(0, 9), std::string("»  L∙eave"_cp));
  EXPECT_EQ(con.At(1, 1), (platform::Cell{0xAF, 0x1E}));
  EXPECT_EQ(con.At(5, 1).ch, 0xF9);
  EXPECT_EQ(con.WhereX(), 10);
}

TEST(ConsoleTest, ControlBytesActAndDrawNothing) {
  Console con;
  con.Write("abc\rX");
  EXPECT_EQ(con.Text(1, 1), "Xbc");
  // A line feed moves down only; the column stays.
  con.Write("\nY");
  EXPECT_EQ(con.Text(1, 2), "Xbc\n Y");
  // Backspace moves left without erasing, and never past column 1.
  con.Write("\r\b\bZ");
  EXPECT_EQ(con.Text(2, 2), "ZY");
  con.Write("\b\b");
  EXPECT_EQ(con.WhereX(), 1);
  con.Write("\a\a");
  EXPECT_EQ(con.BellCount(), 2u);
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.Text(2, 2), "ZY");
}

TEST(ConsoleTest, OtherControlBytesAreGlyphs) {
  Console con;
  con.Write(std::string_view("\x1b\x00\x0c\x09", 4));
  EXPECT_EQ(con.At(1, 1).ch, 0x1B);
  EXPECT_EQ(con.At(2, 1).ch, 0x00);
  EXPECT_EQ(con.At(3, 1).ch, 0x0C);
  EXPECT_EQ(con.At(4, 1).ch, 0x09);
  EXPECT_EQ(con.WhereX(), 5);
}

TEST(ConsoleTest, WritingColumn80WrapsAtOnce) {
  Console con;
  con.GotoXY(79, 3);
  con.Write("ab");
  EXPECT_EQ(con.At(79, 3).ch, 'a');
  EXPECT_EQ(con.At(80, 3).ch, 'b');
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 4);
}

TEST(ConsoleTest, ScrollsOnlyTheWindowAtItsBottom) {
  Console con;
  con.SetWindow(25, 25);
  con.Write("status");
  con.SetWindow(1, 24);
  for (int r = 1; r <= 24; ++r) {
    con.GotoXY(1, r);
    con.Write("row" + std::to_string(r));
  }
  con.TextBackground(1);
  con.GotoXY(1, 24);
  con.Write("\r\n");
  EXPECT_EQ(con.RowText(1).substr(0, 4), "row2");
  EXPECT_EQ(con.Text(23, 25), "row24\n\nstatus");
  // The new bottom row takes the current attribute.
  EXPECT_EQ(con.At(1, 24).attr, 0x17);
  EXPECT_EQ(con.WhereY(), 24);
  EXPECT_EQ(con.CursorRow(), 24);
}

TEST(ConsoleTest, WrapOnTheLastRowScrolls) {
  Console con;
  con.SetWindow(1, 24);
  con.GotoXY(80, 24);
  con.Write("x");
  EXPECT_EQ(con.At(80, 23).ch, 'x');
  EXPECT_EQ(con.CursorRow(), 24);
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.RowText(25), std::string(80, ' '));
}

TEST(ConsoleTest, GotoXYIsWindowRelativeAndIgnoresPositionsOutside) {
  Console con;
  con.SetWindow(5, 10);
  EXPECT_EQ(con.CursorRow(), 5);  // setting the window homes the cursor
  con.GotoXY(3, 2);
  EXPECT_EQ(con.CursorColumn(), 3);
  EXPECT_EQ(con.CursorRow(), 6);
  EXPECT_EQ(con.WhereY(), 2);
  for (auto [col, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 7}, {-5, -5}}) {
    con.GotoXY(col, row);
    EXPECT_EQ(con.WhereX(), 3) << col << "," << row;
    EXPECT_EQ(con.WhereY(), 2) << col << "," << row;
  }
  con.GotoXY(80, 6);
  EXPECT_EQ(con.CursorRow(), 10);
}

TEST(ConsoleTest, AWindowThatDoesNotFitIsIgnored) {
  Console con;
  con.SetWindow(1, 24);
  con.GotoXY(4, 4);
  con.SetWindow(0, 10);
  con.SetWindow(10, 26);
  con.SetWindow(12, 11);
  EXPECT_EQ(con.WindowTop(), 1);
  EXPECT_EQ(con.WindowBottom(), 24);
  EXPECT_EQ(con.WhereX(), 4);
}

TEST(ConsoleTest, ClrScrFillsTheWindowOnlyAndHomes) {
  Console con;
  con.Write("top");
  con.SetWindow(25, 25);
  con.Write("status");
  con.SetWindow(2, 24);
  con.GotoXY(1, 1);
  con.Write("second");
  con.TextColor(15);
  con.TextBackground(1);
  con.ClrScr();
  EXPECT_EQ(con.Text(1, 1), "top");
  EXPECT_EQ(con.Text(2, 24), std::string(22, '\n'));
  EXPECT_EQ(con.Text(25, 25), "status");
  EXPECT_EQ(con.At(40, 2), (platform::Cell{' ', 0x1F}));
  EXPECT_EQ(con.At(40, 1).attr, 0x07);
  EXPECT_EQ(con.CursorRow(), 2);
  EXPECT_EQ(con.WhereX(), 1);
}

TEST(ConsoleTest, ClrEolClearsToTheRightEdgeAndKeepsTheCursor) {
  Console con;
  con.Write(std::string(80, 'x'));
  con.GotoXY(20, 1);
  con.TextBackground(4);
  con.ClrEol();
  EXPECT_EQ(con.Text(1, 1), std::string(19, 'x'));
  EXPECT_EQ(con.At(20, 1).attr, 0x47);
  EXPECT_EQ(con.At(80, 1).attr, 0x47);
  EXPECT_EQ(con.At(19, 1).attr, 0x07);
  EXPECT_EQ(con.WhereX(), 20);
  EXPECT_EQ(con.Text(2, 2), "");
}

TEST(ConsoleTest, ColoursAndBlink) {
  struct Case {
    int fg, bg;
    uint8_t attr;
  } cases[] = {
      {7, 0, 0x07},  {15, 1, 0x1F},      {16, 0, 0x80}, {28, 1, 0x9C},
      {31, 7, 0xFF}, {128 + 4, 0, 0x84}, {4, 9, 0x14},  {12, 15, 0x7C},
  };
  for (const Case& c : cases) {
    Console con;
    con.TextColor(c.fg);
    con.TextBackground(c.bg);
    EXPECT_EQ(con.TextAttr(), c.attr) << c.fg << " on " << c.bg;
  }
  // A later colour without blink clears the blink; the background stays.
  Console con;
  con.TextBackground(2);
  con.TextColor(20);
  con.TextColor(3);
  EXPECT_EQ(con.TextAttr(), 0x23);
}

TEST(ConsoleTest, GenerationMovesWithEveryChange) {
  Console con;
  uint64_t g = con.Generation();
  auto changed = [&] {
    bool moved = con.Generation() != g;
    g = con.Generation();
    return moved;
  };
  con.Write('a');
  EXPECT_TRUE(changed());
  con.GotoXY(5, 5);
  EXPECT_TRUE(changed());
  con.SetCursorVisible(false);
  EXPECT_TRUE(changed());
  con.ClrEol();
  EXPECT_TRUE(changed());
  con.Write('\a');
  EXPECT_TRUE(changed());
  EXPECT_FALSE(changed());
}

TEST(ConsoleTest, VideoModeSwitchResetsTheScreen) {
  Console con;
  con.SetWindow(1, 24);
  con.TextBackground(1);
  con.Write("text");
  con.SetVideoMode(1);
  EXPECT_EQ(con.VideoMode(), 1);
  EXPECT_EQ(con.WindowBottom(), 25);
  EXPECT_EQ(con.TextAttr(), 0x07);
  EXPECT_EQ(con.Text(1, 1), "");
}

TEST(ConsoleTest, ReadBackOutsideTheScreenIsBlank) {
  Console con;
  EXPECT_EQ(con.At(0, 1), platform::Cell{});
  EXPECT_EQ(con.At(81, 25), platform::Cell{});
  EXPECT_EQ(con.At(1, 26), platform::Cell{});
  EXPECT_EQ(con.RowText(0), "");
}

// Whatever the door does, the cursor stays inside the window and the screen
// outside the window is never touched.
TEST(ConsoleTest, CursorStaysInsideTheWindow) {
  platform::Random random;
  random.Seed(25);
  Console con;
  for (int i = 0; i < 20000; ++i) {
    auto n = [&](int lo, int hi) {
      return lo + static_cast<int>(random.Next(static_cast<uint32_t>(hi - lo + 1)));
    };
    switch (random.Next(6)) {
      case 0: {
        int top = n(1, 25);
        con.SetWindow(top, n(top, 25));
        break;
      }
      case 1:
        con.GotoXY(n(-2, 82), n(-2, 27));
        break;
      case 2:
        con.ClrEol();
        break;
      case 3:
        con.ClrScr();
        break;
      default:
        con.Write(static_cast<uint8_t>(random.Next(256)));
        break;
    }
    ASSERT_GE(con.CursorColumn(), 1);
    ASSERT_LE(con.CursorColumn(), 80);
    ASSERT_GE(con.CursorRow(), con.WindowTop());
    ASSERT_LE(con.CursorRow(), con.WindowBottom());
  }
  con.SetWindow(3, 5);
  con.ClrScr();
  std::string outside = con.Text(1, 2) + con.Text(6, 25);
  for (int i = 0; i < 5000; ++i) con.Write(static_cast<uint8_t>(random.Next(256)));
  EXPECT_EQ(con.Text(1, 2) + con.Text(6, 25), outside);
}

// A string goes through the same steps as its bytes one at a time: glyphs,
// wraps at column 80, scrolling of the window, and the control bytes.
TEST(ConsoleTest, AStringIsWrittenExactlyAsItsBytesOneByOne) {
  platform::Random random;
  random.Seed(7);
  const std::string alphabet("ab \r\n\b\a\x1b\xdb\x00\x7f", 11);
  for (int round = 0; round < 300; ++round) {
    Console whole;
    Console bytes;
    const int top = 1 + static_cast<int>(random.Next(25));
    const int bottom = top + static_cast<int>(random.Next(static_cast<uint32_t>(26 - top)));
    const auto colour = static_cast<int>(random.Next(32));
    const int column = 1 + static_cast<int>(random.Next(80));
    for (Console* c : {&whole, &bytes}) {
      c->SetWindow(top, bottom);
      c->TextColor(colour);
      c->GotoXY(column, 1);
    }
    // Long runs of glyphs, so that rows fill, wrap and scroll.
    std::string s;
    const size_t length = random.Next(600);
    for (size_t i = 0; i < length; ++i)
      s.push_back(random.Next(4) == 0 ? alphabet[random.Next(11)]
                                      : static_cast<char>('A' + i % 26));
    whole.Write(s);
    for (char ch : s) bytes.Write(static_cast<uint8_t>(ch));
    // Glyphs in runs up to each byte below 32 or DEL, that byte on its own,
    // and up to the end of each row.
    Console glyphs;
    glyphs.SetWindow(top, bottom);
    glyphs.TextColor(colour);
    glyphs.GotoXY(column, 1);
    for (size_t at = 0; at < s.size();) {
      const auto room = static_cast<size_t>(Console::kColumns + 1 - glyphs.CursorColumn());
      const size_t n = glyphs.WriteGlyphs(std::string_view(s).substr(at));
      const size_t stop =
          std::min(s.size(), s.find_first_of(std::string_view("\0\a\b\n\r\x1b\x7f", 7), at));
      ASSERT_EQ(n, std::min(stop - at, room));
      at += n;
      if (at == stop && at < s.size()) glyphs.Write(static_cast<uint8_t>(s[at++]));
    }
    for (int r = 1; r <= Console::kRows; ++r)
      for (int col = 1; col <= Console::kColumns; ++col)
        ASSERT_EQ(glyphs.At(col, r), bytes.At(col, r)) << round << " at " << col << "," << r;
    ASSERT_EQ(glyphs.CursorColumn(), bytes.CursorColumn()) << round;
    ASSERT_EQ(glyphs.CursorRow(), bytes.CursorRow()) << round;
    ASSERT_EQ(whole.CursorColumn(), bytes.CursorColumn()) << round;
    ASSERT_EQ(whole.CursorRow(), bytes.CursorRow()) << round;
    ASSERT_EQ(whole.BellCount(), bytes.BellCount()) << round;
    for (int r = 1; r <= Console::kRows; ++r)
      for (int col = 1; col <= Console::kColumns; ++col)
        ASSERT_EQ(whole.At(col, r), bytes.At(col, r)) << round << " at " << col << "," << r;
  }
}

}  // namespace
