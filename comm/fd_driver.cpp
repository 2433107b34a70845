// SPDX-License-Identifier: MIT
#include "comm/fd_driver.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/waiter.h"

#include <errno.h>

#include <algorithm>

namespace comm {

namespace {

// A slice of a stalled write; short enough that a signal or a hang-up is
// not kept waiting behind it.
constexpr int kPollSliceMs = 250;
// How often a settling line's queue is looked at.
constexpr int kSettlePollMs = 5;

}  // namespace

bool FdDriver::Open() {
  return !closed_ && OpenTransport();
}

void FdDriver::Release() {
  if (closed_) return;
  WriteOut(stall_limit_ms_);
  ReleaseTransport();
}

void FdDriver::SetSpeed(int32_t) {}

void FdDriver::Queue(std::string_view cp437) {
  if (lost_ || closed_) return;  // nobody is listening any more
  if (utf8_) {
    scratch_.clear();
    AppendCp437AsUtf8(cp437, scratch_);
    Wrap(scratch_, out_);
  } else {
    Wrap(cp437, out_);
  }
  if (BufferedOutput() > kOutputHighWater) WriteOut(stall_limit_ms_);
}

void FdDriver::QueueRaw(std::string_view bytes) {
  if (lost_ || closed_) return;
  out_.append(bytes);
}

void FdDriver::Send(uint8_t byte) {
  const char c = static_cast<char>(byte);
  Queue(std::string_view(&c, 1));
}

void FdDriver::SendBlock(std::string_view bytes) {
  Queue(bytes);
}

void FdDriver::Push() {
  WriteOut(stall_limit_ms_);
}

void FdDriver::EndQuickly() {
  if (end_by_ms_ < 0) end_by_ms_ = platform::MonotonicNowMs() + CloseStallLimitMs();
}

void FdDriver::WriteOut(int limit_ms) {
  int64_t last_progress = -1;
  while (BufferedOutput() > 0 && !lost_ && out_fd_ >= 0) {
    // A quick end gives up what a slow reader has not taken by its time,
    // as a stall would.
    if (QuickEndLeftMs(platform::MonotonicNowMs()) <= 0) {
      MarkLost();
      break;
    }
    ++write_calls_;
    const ssize_t n = WriteSome(out_.data() + out_head_, BufferedOutput());
    if (n > 0) {
      out_head_ += static_cast<size_t>(n);
      last_progress = -1;
      last_write_ms_ = platform::MonotonicNowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int64_t now = platform::MonotonicNowMs();
      if (last_progress < 0) last_progress = now;
      const int64_t left = StallLeftMs(last_progress, now, limit_ms);
      if (left <= 0) {
        MarkLost();
        break;
      }
      const platform::WriteReadiness r =
          platform::WaitWritable(out_fd_, static_cast<int>(std::min<int64_t>(left, kPollSliceMs)));
      // A signal ends the wait so the door can act on it; the rest stays
      // buffered for the next push.
      if (r == platform::WriteReadiness::kInterrupted) break;
      if (r == platform::WriteReadiness::kHungUp) MarkLost();
      continue;
    }
    // EPIPE, EIO, ECONNRESET, or a write that took nothing: the line is gone.
    MarkLost();
  }
  if (out_head_ == out_.size()) {
    out_.clear();
    out_head_ = 0;
  } else if (out_head_ > out_.size() / 2) {
    out_.erase(0, out_head_);
    out_head_ = 0;
  }
}

void FdDriver::Fill() {
  if (lost_ || closed_ || !reads_safe_ || in_fd_ < 0) return;
  if (in_.size() - in_head_ >= kInputLimit) return;
  char buf[kReadChunk];
  ssize_t n;
  do {
    n = ReadSome(buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n == 0) {
    MarkLost();  // end of input, a hang-up or the peer closing
    return;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) MarkLost();
    return;
  }
  // What was taken already is dropped before more is added, so under a
  // steady flood the buffer stays near the limit instead of growing with
  // everything ever typed; each byte is moved at most once on the way.
  if (in_head_ > 0 && (in_head_ == in_.size() || in_head_ >= kInputLimit)) {
    in_.erase(0, in_head_);
    in_head_ = 0;
  }
  data_.clear();
  replies_.clear();
  Unwrap(std::string_view(buf, static_cast<size_t>(n)), data_, replies_);
  if (utf8_) {
    decoder_.Feed(data_, in_);
  } else {
    in_.append(data_);
  }
  // Answers go out with the next push, between whole characters.
  QueueRaw(replies_);
}

LineStatus FdDriver::Status() {
  Fill();
  LineStatus st;
  st.data_ready = InputBuffered();
  st.carrier = !lost_ && !closed_ && LineCarrier();
  return st;
}

uint8_t FdDriver::Receive() {
  if (!InputBuffered()) Fill();
  if (!InputBuffered()) return 0;
  const auto b = static_cast<uint8_t>(in_[in_head_++]);
  if (in_head_ == in_.size()) {
    in_.clear();
    in_head_ = 0;
  }
  return b;
}

void FdDriver::SetDtr(bool on) {
  if (closed_) return;
  if (on) {
    RaiseDtr();
  } else {
    LowerDtr();
  }
}

void FdDriver::Drain() {
  if (closed_) return;
  WriteOut(stall_limit_ms_);
  if (!lost_) DrainDevice();
}

void FdDriver::PurgeOutput() {
  const std::string_view unsent = std::string_view(out_).substr(out_head_);
  size_t keep = UnitRest(unsent);
  if (keep == 0 && utf8_) {
    while (keep < unsent.size() && (static_cast<uint8_t>(unsent[keep]) & 0xC0) == 0x80) ++keep;
  }
  out_.erase(0, out_head_);
  out_.resize(keep);
  out_head_ = 0;
  if (!lost_ && !closed_) PurgeDevice();
}

void FdDriver::SetEncoding(bool utf8, std::string_view unread) {
  std::string again(unread);
  again.append(in_, in_head_, std::string::npos);
  in_.clear();
  in_head_ = 0;
  if (utf8 && !utf8_) {
    // Until now bytes went through as they came; the same bytes are UTF-8.
    decoder_ = Utf8Decoder();
    decoder_.Feed(again, in_);
  } else {
    // Already CP437 (or staying raw): delivered as they are. Half a UTF-8
    // character held when the change is away from UTF-8 is dropped.
    if (!utf8) decoder_ = Utf8Decoder();
    in_ = std::move(again);
  }
  utf8_ = utf8;
}

void FdDriver::PurgeInput() {
  in_.clear();
  in_head_ = 0;
}

int FdDriver::PollFd() const {
  // A lost line would poll readable for ever; the door notices the loss at
  // its next carrier check and must not spin until then.
  if (lost_ || closed_ || !reads_safe_) return -1;
  return in_fd_;
}

void FdDriver::Unwrap(std::string_view raw, std::string& data, std::string&) {
  data.append(raw);
}

void FdDriver::Wrap(std::string_view data, std::string& out) {
  out.append(data);
}

void FdDriver::MarkLost() {
  lost_ = true;
  out_.clear();
  out_head_ = 0;
}

void FdDriver::Settle() {
  int last = -1;
  int64_t last_progress = platform::MonotonicNowMs();
  while (!lost_ && out_fd_ >= 0) {
    // A signal that came before this wait would not interrupt it.
    if (platform::SignalWaiting()) return;
    const int queued = LineQueued();
    if (queued == 0) return;
    const int64_t now = platform::MonotonicNowMs();
    if (QuickEndLeftMs(now) <= 0) return;  // a quick end's time is over
    int64_t wait = kSettlePollMs;
    if (queued < 0) {
      // Nothing to watch: a short linger after the last write gives the
      // other side time to read, and none is spent when the write was long
      // ago.
      if (last_write_ms_ < 0) return;
      wait = last_write_ms_ + linger_ms_ - now;
      if (wait <= 0) return;
    } else if (last < 0 || queued < last) {
      last = queued;
      last_progress = now;
    } else if (StallLeftMs(last_progress, now, CloseStallLimitMs()) <= 0) {
      return;  // nobody takes it; what is left is given up
    }
    wait = std::min(wait, QuickEndLeftMs(now));
    switch (WatchLine(static_cast<int>(wait))) {
      case LineWait::kQuiet:
        break;
      case LineWait::kHungUp:
        MarkLost();
        return;
      case LineWait::kInterrupted:
        return;  // a signal: the door ends now
    }
  }
}

void FdDriver::Close() {
  if (closed_) return;
  WriteOut(CloseStallLimitMs());
  Settle();
  RestoreTransport();
  CloseTransport();
  closed_ = true;
  reads_safe_ = false;
  out_.clear();
  out_head_ = 0;
}

}  // namespace comm
