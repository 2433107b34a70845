// SPDX-License-Identifier: MIT
#include "term/vt_mend.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace term {

namespace {

constexpr unsigned Digit(char c) {
  return static_cast<unsigned>(static_cast<uint8_t>(c) - '0');
}

// How both kinds of terminal read a sequence, in one pass over it.
struct Reading {
  // "[" and numbers: a sequence both read alike.
  bool plain = false;
  // And its numbers are the plain colour numbers, which both read alike,
  // each of at most two digits, none left empty.
  bool plain_colours = false;

  explicit Reading(std::string_view sequence) {
    if (sequence.empty() || sequence[0] != '[') return;
    bool colours = sequence.size() >= 2;
    unsigned v = 0;
    int digits = 0;
    for (size_t i = 1; i <= sequence.size(); ++i) {
      const char ch = i < sequence.size() ? sequence[i] : ';';
      if (Digit(ch) <= 9) {
        if (++digits <= 2) v = v * 10 + Digit(ch);
        continue;
      }
      if (ch != ';') return;
      colours = colours && digits >= 1 && digits <= 2 && IsPlainColourNumber(v);
      v = 0;
      digits = 0;
    }
    plain = true;
    plain_colours = colours;
  }
};

// The first two numbers of a plain sequence as a VT terminal reads them,
// every digit counted; an empty one is 0.
struct VtNumbers {
  int first = 0;
  int second = 0;
  bool has_second = false;

  explicit VtNumbers(std::string_view sequence) {
    int* n = &first;
    for (size_t i = 1; i < sequence.size(); ++i) {
      if (sequence[i] == ';') {
        if (has_second) break;
        has_second = true;
        n = &second;
      } else if (*n < 10000) {
        *n = *n * 10 + (sequence[i] - '0');
      }
    }
  }
};

}  // namespace

void VtMend::Mend(std::string_view taken, const Effect& e, Cursor before) {
  if (e.kind == Effect::Kind::kTab && !e.wrapped) {
    Tab(taken, e, before);
    return;
  }
  Pass(taken);
  if (Erased(e)) return;
  if (e.wrapped) {
    if (before.row == mirror_.WindowBottom()) {
      // The local screen scrolled at once; a VT terminal scrolls when the
      // next glyph comes, here a blank taken back at once.
      Out() += " \b";
    } else {
      Position();
    }
    return;
  }
  switch (e.kind) {
    case Effect::Kind::kPairDropped:
      // The local screen shows the ESC's glyph and drops the byte, a VT
      // terminal takes the pair as a command.
    case Effect::Kind::kControlGlyph:
      // A VT terminal draws nothing for it and moves nowhere.
      Position();
      return;
    case Effect::Kind::kSequence:
      Sequence(e, before);
      return;
    default:
      return;
  }
}

// The local screen draws blanks up to a column one short of a VT terminal's
// tab stop, which moves over the cells and leaves them. Outside a sequence
// the tab is sent, then the cursor is brought back and the blanks drawn;
// inside one, only the blanks keep it whole.
void VtMend::Tab(std::string_view taken, const Effect& e, Cursor before) {
  if (!e.in_escape) {
    Pass(taken);
    Out() += "\x1b[";
    Number(before.row - mirror_.WindowTop() + 1);
    out_ += ';';
    Number(before.col);
    out_ += 'H';
  }
  Out().append(e.blanks, ' ');
}

// A clear, or an erase the two terminals read otherwise; true when it was one.
bool VtMend::Erased(const Effect& e) {
  const bool sequence = e.kind == Effect::Kind::kSequence;
  if (e.cleared) {
    // ESC[2J clears a VT screen but leaves the cursor where it was; a form
    // feed, or another sequence the local screen takes for a clear, does not
    // clear it at all. Only a lone 2 clears the whole of a VT screen.
    if (sequence && e.final == 'J' && e.sequence == "[2") {
      Out() += "\x1b[H";
    } else {
      Out() += "\x1b[2J\x1b[H";
      Colours(e.bold);
    }
    return true;
  }
  if (sequence && e.final == 'J') {
    // The local screen took the numbers for colours; a VT terminal erased
    // part of the screen, which is drawn again.
    Repaint(1, mirror_.WindowBottom() - mirror_.WindowTop() + 1, e.bold);
    return true;
  }
  if (sequence && e.final == 'K' && Reading(e.sequence).plain && VtNumbers(e.sequence).first != 0) {
    // The local screen clears to the end of the row whatever the number; a
    // VT terminal clears the start or the whole of it.
    Repaint(mirror_.WhereY(), mirror_.WhereY(), e.bold);
    return true;
  }
  return false;
}

void VtMend::Sequence(const Effect& e, Cursor before) {
  const Reading reading(e.sequence);
  if (!reading.plain) {
    // More than numbers: the local screen read the sequence as a whole, a
    // VT terminal ended it sooner or acted on what was in it.
    Position();
    if (e.final == 'm') Colours(e.bold);
    return;
  }
  if (e.final == 'm' && !reading.plain_colours) {
    // Numbers the two read differently (none, 2, 22, 39, ...).
    Colours(e.bold);
    return;
  }
  if (e.final == 'k') {
    // The local screen takes a lower-case k for ESC[K; a VT terminal moves
    // up a row on it, if it knows it at all.
    Position();
    Out() += "\x1b[K";
    return;
  }
  if (CursorParted(e, before)) Position();
}

// Where a cursor sequence leaves the cursor apart from the local screen: a
// VT terminal moves at least one step, clamps a move past the edge (which
// the local screen ignores), reads every digit of a number, and may not know
// the restore of a saved position.
bool VtMend::CursorParted(const Effect& e, Cursor before) const {
  if (e.final == 'u') return true;
  if (std::string_view("ABCDHf").find(static_cast<char>(e.final)) == std::string_view::npos)
    return false;
  const VtNumbers n(e.sequence);
  const int step = std::max(1, n.first);
  const int rows = mirror_.WindowBottom() - mirror_.WindowTop() + 1;
  int col = before.col;
  int row = before.row - mirror_.WindowTop() + 1;
  switch (e.final) {
    case 'A':
      row = std::max(1, row - step);
      break;
    case 'B':
      row = std::min(rows, row + step);
      break;
    case 'C':
      col = std::min(platform::Console::kColumns, col + step);
      break;
    case 'D':
      col = std::max(1, col - step);
      break;
    default:
      row = std::clamp(n.first, 1, rows);
      col = std::clamp(n.has_second ? n.second : 1, 1, platform::Console::kColumns);
      break;
  }
  return col != mirror_.CursorColumn() || row != mirror_.WhereY();
}

// The caller's rows are the rows of the window the door draws in.
void VtMend::Position() {
  Out() += "\x1b[";
  Number(mirror_.WhereY());
  out_ += ';';
  Number(mirror_.WhereX());
  out_ += 'H';
}

// Rows from..to of the window as the local screen holds them, then its
// cursor and colours. A cell holding a control byte's glyph is stepped over:
// a VT terminal has no glyph for it.
void VtMend::Repaint(int from, int to, bool bold) {
  int shown_attr = -1;
  for (int row = from; row <= to; ++row) {
    Out() += "\x1b[";
    Number(row);
    out_ += ";1H";
    for (int col = 1; col <= platform::Console::kColumns; ++col) {
      const platform::Cell& cell = mirror_.At(col, mirror_.WindowTop() + row - 1);
      if (cell.attr != shown_attr) {
        ColoursOf(cell.attr, true);
        shown_attr = cell.attr;
      }
      if (cell.ch < 0x20 || cell.ch == 0x7F) {
        out_ += "\x1b[C";
      } else {
        out_.push_back(static_cast<char>(cell.ch));
      }
    }
  }
  Position();
  Colours(bold);
}

// The local screen's colours, stated in full. The terminal's bold is what
// the local screen calls bold, so that the colour sequences after this one
// brighten alike; a bright colour the local screen reached otherwise is sent
// as a bright colour of its own.
void VtMend::Colours(bool bold) {
  ColoursOf(mirror_.TextAttr(), bold);
}

void VtMend::ColoursOf(uint8_t attr, bool bold) {
  const bool bright = (attr & 0x08) != 0;
  Out() += "\x1b[0";
  if (bright && bold) out_ += ";1";
  if ((attr & 0x80) != 0) out_ += ";5";
  out_ += ';';
  Number(AnsiForegroundCode(attr & 7) + (bright && !bold ? 60 : 0));
  out_ += ';';
  Number(AnsiBackgroundCode((attr >> 4) & 7));
  out_ += 'm';
}

void VtMend::Number(int n) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, n);
  out_.append(digits, result.ptr);
}

}  // namespace term
