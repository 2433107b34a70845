// SPDX-License-Identifier: MIT
#include "comm/serial_line.h"

#include <utility>

#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/waiter.h"

namespace comm {

namespace {

// How often a draining device's queue is looked at.
constexpr int kDrainPollMs = 10;

}  // namespace

SerialLine::SerialLine(std::string device, bool utf8)
    : FdDriver(utf8), device_(std::move(device)) {}

void SerialLine::NoteFallback(int32_t bps) {
  note_ = "Speed " + std::to_string(bps) + " not supported by " + device_ + ", using " +
          std::to_string(kFallbackBps) + ".";
}

void SerialLine::DrainDevice() {
  if (out_fd_ < 0) return;
  // Waiting for the device to empty by itself (tcdrain, FlushFileBuffers)
  // would wait for as long as flow control holds the bytes back, and at the
  // end of the run that can be for ever: the queue is watched instead.
  platform::PollWaiter pause;
  int last = -1;
  int64_t last_progress = platform::MonotonicNowMs();
  for (;;) {
    if (platform::SignalWaiting()) return;
    const int queued = DeviceOutputQueued();
    if (queued <= 0) break;
    const int64_t now = platform::MonotonicNowMs();
    if (last < 0 || queued < last) {
      last = queued;
      last_progress = now;
    }
    if (StallLeftMs(last_progress, now, StallLimitMs()) <= 0) {
      PurgeDevice();
      MarkLost();
      return;
    }
    pause.Sleep(kDrainPollMs);  // a signal ends it early
  }
  DrainFifo();
}

}  // namespace comm
