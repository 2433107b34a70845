// SPDX-License-Identifier: MIT
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/syscall.h"
#include "platform/tty.h"
#include "platform/waiter.h"

namespace platform {

namespace {

// How often a final wait for a stalled terminal looks at the clock.
constexpr int kFinalWaitSliceMs = 250;

// At once, not once the output has drained: a terminal stopped with Ctrl-S
// never drains, and the output settings are never changed anyway.
int SetAttributes(int fd, const termios& t) {
  int rc;
  do {
    rc = ::tcsetattr(fd, TCSANOW, &t);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

struct TtySession::Saved {
  termios settings{};
};

TtySession::TtySession(int fd) : fd_(fd), saved_(std::make_unique<Saved>()) {}

TtySession::~TtySession() {
  Restore();
}

bool TtySession::IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool TtySession::EnterRaw() {
  if (raw_) return true;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return false;
  saved_->settings = t;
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
  SetAttributes(fd_, saved_->settings);
}

bool TtyPresenter::SendUnsent() {
  while (!unsent_.empty()) {
    const ssize_t n = sys::WriteNow(fd_, unsent_);
    if (n > 0) {
      unsent_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // A terminal that has gone away cannot be painted; the door goes on.
    unsent_.clear();
  }
  return true;
}

void TtyPresenter::Paint(const Console& console) {
  if (!SendUnsent()) return;
  unsent_ = Update(console);
  SendUnsent();
}

bool TtyPresenter::WaitUntilSent(int64_t& last_progress) {
  size_t left = unsent_.size();
  while (!SendUnsent()) {
    const int64_t now = MonotonicNowMs();
    if (unsent_.size() < left) {
      left = unsent_.size();
      last_progress = now;
    }
    const int64_t wait = kFinalStallMs - (now - last_progress);
    if (wait <= 0) return false;
    const WriteReadiness r =
        WaitWritable(fd_, static_cast<int>(std::min<int64_t>(wait, kFinalWaitSliceMs)));
    if (r == WriteReadiness::kInterrupted || r == WriteReadiness::kHungUp) return false;
  }
  return true;
}

void TtyPresenter::LeaveUsable(int64_t& last_progress) {
  if (!painted_) return;
  painted_ = false;
  valid_ = false;
  unsent_ += "\x1b[0m\x1b[?25h\x1b[" + std::to_string(Console::kRows) + ";1H\r\n";
  term_attr_ = -1;
  term_col_ = term_row_ = 0;
  term_cursor_visible_ = true;
  WaitUntilSent(last_progress);
  unsent_.clear();
}

void TtyPresenter::Restore() {
  int64_t last_progress = MonotonicNowMs();
  LeaveUsable(last_progress);
}

void TtyPresenter::Finish(const Console& console) {
  int64_t last_progress = MonotonicNowMs();
  if (WaitUntilSent(last_progress)) Paint(console);
  LeaveUsable(last_progress);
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

int TtyKeyboard::PollFd() const {
  return closed_ ? -1 : fd_;
}

bool TtyKeyboard::KeyPressed() {
  if (!decoder_.HasKey()) Pump();
  decoder_.Timeout(clock_.MonotonicMs());
  return decoder_.HasKey();
}

uint8_t TtyKeyboard::ReadKey() {
  return decoder_.TakeKey();
}

}  // namespace platform
