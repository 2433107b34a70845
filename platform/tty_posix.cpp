#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/syscall.h"
#include "platform/tty.h"

namespace platform {

namespace {

int SetAttributes(int fd, const termios& t) {
  int rc;
  do {
    rc = ::tcsetattr(fd, TCSADRAIN, &t);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI colour index.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

bool TtySession::IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool TtySession::EnterRaw() {
  if (raw_) return true;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  saved_ = t;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | INPCK);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // Output processing stays as it was, so that anything else printed on the
  // terminal still starts its lines at the left.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (SetAttributes(fd_, t) != 0) return false;
  raw_ = true;
  return true;
}

void TtySession::Restore() {
  if (!raw_) return;
  raw_ = false;
  SetAttributes(fd_, saved_);
}

void TtyPresenter::MoveTo(std::string& out, int col, int row) {
  if (term_col_ == col && term_row_ == row) return;
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
  term_col_ = col;
  term_row_ = row;
}

// Every colour is given explicitly, never the terminal's defaults, so the
// picture looks the same whatever colours the SysOp's terminal uses.
void TtyPresenter::SetAttr(std::string& out, uint8_t attr) {
  if (term_attr_ == attr) return;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  AppendNumber(out, fg < 8 ? 30 + kAnsiOfPc[fg] : 90 + kAnsiOfPc[fg - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiOfPc[bg]);
  out += 'm';
  term_attr_ = attr;
}

std::string TtyPresenter::Update(const Console& console) {
  std::string out;
  if (valid_ && console.Generation() == generation_ && console.BellCount() == bells_) return out;

  std::string cells;
  if (!valid_) {
    // The terminal's picture is unknown: start from a clean one.
    cells += "\x1b[0m\x1b[2J";
    term_attr_ = -1;
    term_col_ = term_row_ = 0;
  }
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int col = 1; col <= Console::kColumns; ++col) {
      const Cell& cell = console.At(col, row);
      Cell& seen = shadow_[static_cast<size_t>((row - 1) * Console::kColumns + (col - 1))];
      if (valid_ && seen == cell) continue;
      MoveTo(cells, col, row);
      SetAttr(cells, cell.attr);
      AppendUtf8(cells, Cp437Glyph(cell.ch));
      seen = cell;
      // After the last column the terminal's cursor waits to wrap; where it
      // goes next depends on the terminal, so it is placed afresh.
      if (col == Console::kColumns) {
        term_col_ = term_row_ = 0;
      } else {
        ++term_col_;
      }
    }
  }
  valid_ = true;

  if (!cells.empty()) {
    // Hidden while drawing, so it does not flicker across the screen.
    if (term_cursor_visible_) {
      out += "\x1b[?25l";
      term_cursor_visible_ = false;
    }
    out += cells;
  }
  if (console.CursorVisible()) {
    MoveTo(out, console.CursorColumn(), console.CursorRow());
    if (!term_cursor_visible_) {
      out += "\x1b[?25h";
      term_cursor_visible_ = true;
    }
  } else if (term_cursor_visible_) {
    out += "\x1b[?25l";
    term_cursor_visible_ = false;
  }
  if (console.BellCount() > bells_) out.append(console.BellCount() - bells_, '\a');

  bells_ = console.BellCount();
  generation_ = console.Generation();
  if (!out.empty()) painted_ = true;
  return out;
}

void TtyPresenter::Paint(const Console& console) {
  std::string out = Update(console);
  // A terminal that has gone away cannot be painted; the door goes on.
  if (!out.empty()) sys::WriteAll(fd_, out);
}

void TtyPresenter::Restore() {
  if (!painted_) return;
  painted_ = false;
  valid_ = false;
  std::string out = "\x1b[0m\x1b[?25h\x1b[";
  AppendNumber(out, Console::kRows);
  out += ";1H\r\n";
  term_attr_ = -1;
  term_col_ = term_row_ = 0;
  term_cursor_visible_ = true;
  sys::WriteAll(fd_, out);
}

void TtyKeyboard::Pump() {
  if (closed_) return;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return;
  if (p.revents & POLLNVAL) {
    closed_ = true;
    return;
  }
  // Readable or hung up: read() tells which, and it cannot block now.
  if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  uint8_t buf[256];
  ssize_t n = sys::Read(fd_, buf, sizeof buf);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
    return;
  }
  int64_t now = clock_.MonotonicMs();
  for (ssize_t i = 0; i < n; ++i) decoder_.Add(buf[i], now);
}

bool TtyKeyboard::KeyPressed() {
  if (!decoder_.HasKey()) Pump();
  decoder_.Timeout(clock_.MonotonicMs());
  return decoder_.HasKey();
}

uint8_t TtyKeyboard::ReadKey() {
  return decoder_.TakeKey();
}

int TtyKeyboard::DeadlineMs() const {
  auto at = decoder_.Deadline();
  if (!at) return -1;
  int64_t left = *at - clock_.MonotonicMs();
  if (left < 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

PollWaiter::Source TtyKeyboard::WaitSource() {
  return PollWaiter::Source{
      [this] { return PollFd(); },
      [this] { return Pending(); },
      [this] { return DeadlineMs(); },
  };
}

}  // namespace platform
