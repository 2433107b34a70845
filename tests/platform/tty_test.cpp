// SPDX-License-Identifier: MIT
#include "platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/signals.h"
#include "tests/support/fakes.h"
#include "tests/support/vt_screen.h"

namespace {

using platform::Console;
using platform::TtyPresenter;
using namespace platform::literals;

// Owns both ends. The read end is non-blocking, so ReadAll stops when the pipe is empty instead of
// waiting for the writer to close. Nothing reads while Paint is writing, so a whole paint has to
// fit into the pipe's buffer.
struct Pipe {
  Pipe() {
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    CloseWrite();
    close(fds[0]);
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    // Marks the end as closed, so that the destructor does not close a number that may by then
    // belong to another descriptor.
    fds[1] = -1;
  }
  std::string ReadAll() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int fds[2] = {-1, -1};
};

TEST(TtyPresenterTest, FirstPaintDrawsEverythingThenOnlyChanges) {
  Pipe pipe;
  Console con;
  TtyPresenter tty(pipe.fds[1]);
  con.Write("░ Hi"_cp);
  tty.Paint(con);
  std::string first = pipe.ReadAll();
  EXPECT_EQ(first.rfind("\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;37;40m", 0), 0u) << first;
  EXPECT_NE(first.find("\xe2\x96\x91 Hi   "), std::string::npos);
  // All 2000 cells, one line at a time, then the cursor where the console has it.
  EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 12), "\x1b[1;5H\x1b[?25h");

  tty.Paint(con);
  EXPECT_EQ(pipe.ReadAll(), "");
  // A change that shows nothing sends nothing either.
  con.TextColor(3);
  con.TextColor(7);
  tty.Paint(con);
  EXPECT_EQ(pipe.ReadAll(), "");

  con.GotoXY(5, 3);
  con.Write('X');
  tty.Paint(con);
  EXPECT_EQ(pipe.ReadAll(), "\x1b[?25l\x1b[3;5HX\x1b[?25h");
}

TEST(TtyPresenterTest, ColoursBlinkAndGlyphs) {
  Console con;
  TtyPresenter tty(-1);
  con.GotoXY(3, 3);
  tty.Update(con);
  struct Case {
    int fg, bg;
    const char* sgr;
  } cases[] = {
      {12, 1, "\x1b[0;91;44m"}, {4, 0, "\x1b[0;31;40m"},    {1, 6, "\x1b[0;34;43m"},
      {8, 7, "\x1b[0;90;47m"},  {30, 2, "\x1b[0;5;93;42m"}, {16, 0, "\x1b[0;5;30;40m"},
      {15, 5, "\x1b[0;97;45m"},
  };
  for (const Case& c : cases) {
    con.GotoXY(1, 1);
    con.TextColor(c.fg);
    con.TextBackground(c.bg);
    con.Write('\x01');
    con.GotoXY(3, 3);
    EXPECT_EQ(tty.Update(con),
              std::string("\x1b[?25l\x1b[1;1H") + c.sgr + "\xe2\x98\xba\x1b[3;3H\x1b[?25h")
        << c.fg << " on " << c.bg;
  }
}

TEST(TtyPresenterTest, CursorBellsAndTheLastColumn) {
  Console con;
  TtyPresenter tty(-1);
  tty.Update(con);
  con.SetCursorVisible(false);
  EXPECT_EQ(tty.Update(con), "\x1b[?25l");
  con.GotoXY(10, 10);
  EXPECT_EQ(tty.Update(con), "");  // a hidden cursor is not followed
  con.SetCursorVisible(true);
  EXPECT_EQ(tty.Update(con), "\x1b[10;10H\x1b[?25h");
  con.Write("\a\a");
  EXPECT_EQ(tty.Update(con), "\a\a");
  // Past the last column the terminal's cursor position is not trusted.
  con.GotoXY(80, 4);
  con.Write("ab");
  EXPECT_EQ(tty.Update(con), "\x1b[?25l\x1b[4;80Ha\x1b[5;1Hb\x1b[?25h");
}

TEST(TtyPresenterTest, ForcedRepaintAndRestore) {
  Pipe pipe;
  Console con;
  TtyPresenter tty(pipe.fds[1]);
  tty.Restore();
  EXPECT_EQ(pipe.ReadAll(), "");  // nothing was painted, nothing to restore
  tty.Paint(con);
  pipe.ReadAll();
  tty.ForceFullRepaint();
  tty.Paint(con);
  EXPECT_NE(pipe.ReadAll().find("\x1b[2J"), std::string::npos);
  tty.Restore();
  EXPECT_EQ(pipe.ReadAll(), "\x1b[0m\x1b[?25h\x1b[25;1H\r\n");
  tty.Restore();
  EXPECT_EQ(pipe.ReadAll(), "");
  // Painting after a restore starts afresh.
  tty.Paint(con);
  EXPECT_NE(pipe.ReadAll().find("\x1b[2J"), std::string::npos);
}

// A terminal the presenter paints on: the slave as the door has it (blocking,
// shared with whoever started the door), the master read by the test.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  std::string ReadAll() {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) return out;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  int master = -1;
  int slave = -1;
};

// Stopped as Ctrl-S stops it, the terminal takes nothing: the paint returns
// at once and keeps what it made, makes nothing new meanwhile, and once the
// terminal runs again the next paints bring it up to date with the console
// as it is by then.
TEST(TtyPresenterTest, AStoppedTerminalHoldsUpNoPaintAndCatchesUpOnceStarted) {
  Pty pty;
  Console con;
  TtyPresenter tty(pty.slave);
  con.Write("first");
  ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
  tty.Paint(con);
  EXPECT_EQ(pty.ReadAll(), "");
  const size_t unsent = tty.Unsent();
  EXPECT_GT(unsent, 0u);
  con.GotoXY(1, 2);
  con.Write("second");
  tty.Paint(con);
  EXPECT_EQ(tty.Unsent(), unsent);
  // The door's own descriptor flags are the terminal's, left as they were.
  EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);

  ASSERT_EQ(tcflow(pty.slave, TCOON), 0);
  std::string seen;
  for (int i = 0; i < 100 && (tty.Unsent() > 0 || i < 2); ++i) {
    tty.Paint(con);
    seen += pty.ReadAll();
  }
  EXPECT_EQ(tty.Unsent(), 0u);
  test::VtScreen screen;
  screen.Feed(seen);
  EXPECT_EQ(screen.Row(1), "first");
  EXPECT_EQ(screen.Row(2), "second");
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_col(), 7);
}

// The end of the run waits for a terminal that takes nothing only so long,
// and not at all once a signal has come: what it did not take is dropped.
TEST(TtyPresenterTest, TheEndGivesUpOnAStoppedTerminalAtOnceOnASignal) {
  Pty pty;
  Console con;
  TtyPresenter tty(pty.slave);
  ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
  con.Write("never seen");
  tty.Paint(con);
  ASSERT_GT(tty.Unsent(), 0u);
  platform::SignalWatch::Raise(SIGTERM);
  const int64_t t0 = platform::MonotonicNowMs();
  tty.Finish(con);
  EXPECT_LT(platform::MonotonicNowMs() - t0, TtyPresenter::kFinalStallMs);
  EXPECT_EQ(tty.Unsent(), 0u);
  platform::SignalWatch watch;
  EXPECT_EQ(watch.Take(), SIGTERM);

  // Without a signal: the full wait, then the same.
  tty.Paint(con);
  ASSERT_GT(tty.Unsent(), 0u);
  tty.Restore();
  EXPECT_EQ(tty.Unsent(), 0u);
  ASSERT_EQ(tcflow(pty.slave, TCOON), 0);
  EXPECT_EQ(pty.ReadAll(), "");
}

TEST(TtyKeyboardTest, DecodesWhatTheTerminalSends) {
  Pipe pipe;
  test::FakeClock clock;
  platform::TtyKeyboard kb(pipe.fds[0], clock);
  EXPECT_FALSE(kb.KeyPressed());
  EXPECT_EQ(kb.PollFd(), pipe.fds[0]);
  pipe.Send("\x1b[Aq");
  ASSERT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), 0);
  ASSERT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), platform::scan::kUp);
  ASSERT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), 'q');
  EXPECT_FALSE(kb.KeyPressed());
  EXPECT_EQ(kb.DeadlineMs(), -1);

  pipe.Send("\x1b");
  EXPECT_FALSE(kb.KeyPressed());
  EXPECT_EQ(kb.DeadlineMs(), 50);
  clock.Advance(49);
  EXPECT_FALSE(kb.KeyPressed());
  EXPECT_EQ(kb.DeadlineMs(), 1);
  clock.Advance(1);
  ASSERT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), 27);
}

TEST(TtyKeyboardTest, AGoneTerminalGivesNoKeysAndNoDescriptor) {
  Pipe pipe;
  test::FakeClock clock;
  platform::TtyKeyboard kb(pipe.fds[0], clock);
  pipe.Send("z");
  pipe.CloseWrite();
  ASSERT_TRUE(kb.KeyPressed());
  EXPECT_EQ(kb.ReadKey(), 'z');
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(kb.KeyPressed());
  EXPECT_EQ(kb.PollFd(), -1);
}

TEST(TtySessionTest, RawModeAndRestore) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios before{};
  tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    platform::TtySession session(slave);
    EXPECT_TRUE(platform::TtySession::IsTerminal(slave));
    ASSERT_TRUE(session.EnterRaw());
    termios raw{};
    tcgetattr(slave, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | ISTRIP));
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Ctrl-C arrives as a byte, not as a signal.
    ASSERT_EQ(write(master, "\x03\r", 2), 2);
    char got[2] = {};
    ASSERT_EQ(read(slave, got, 2), 2);
    EXPECT_EQ(got[0], '\x03');
    EXPECT_EQ(got[1], '\r');
    session.Restore();
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    session.Restore();  // the destructor restores once more: harmless
  }
  termios end{};
  tcgetattr(slave, &end);
  EXPECT_EQ(end.c_lflag, before.c_lflag);

  Pipe pipe;
  platform::TtySession not_a_tty(pipe.fds[0]);
  EXPECT_FALSE(platform::TtySession::IsTerminal(pipe.fds[0]));
  EXPECT_FALSE(not_a_tty.EnterRaw());
  EXPECT_FALSE(not_a_tty.IsRaw());
  close(slave);
  close(master);
}

}  // namespace
