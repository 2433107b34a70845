// SPDX-License-Identifier: MIT
// Ctrl-C and Ctrl-Break as the system delivers them: a thread at the
// system's control routine, which calls the handlers the program has
// registered. While the SysOp's console is raw they are keys, not the end of
// the visit.
#include <windows.h>
#undef Yield

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "platform/signals.h"

namespace {

using platform::SignalWatch;

// Runs the system's control routine for event in this process, to its end.
bool Deliver(DWORD event) {
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 0, routine,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  const bool ended = WaitForSingleObject(thread, 10'000) == WAIT_OBJECT_0;
  CloseHandle(thread);
  return ended;
}

bool Woken(const SignalWatch& watch) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<intptr_t>(watch.PollFd())), 0) ==
         WAIT_OBJECT_0;
}

class ConsoleControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    watch.Install();
    watch.Take();
  }
  void TearDown() override { SignalWatch::SetInterruptEnds(true); }
  SignalWatch watch;
};

TEST_F(ConsoleControlTest, CtrlCAndCtrlBreakAreAnInterruptThatWakesTheWaiter) {
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    ASSERT_TRUE(Deliver(event)) << event;
    EXPECT_TRUE(Woken(watch)) << event;
    const int sig = watch.Take();
    EXPECT_EQ(platform::MeaningOf(sig), platform::SignalMeaning::kInterrupt) << event;
    EXPECT_FALSE(Woken(watch)) << event;
  }
}

TEST_F(ConsoleControlTest, WhileTheyAreKeysNeitherEndsTheVisitNorTheProgram) {
  SignalWatch::SetInterruptEnds(false);
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    ASSERT_TRUE(Deliver(event)) << event;
    EXPECT_EQ(watch.Take(), 0) << event;
    EXPECT_FALSE(Woken(watch)) << event;
  }
  SignalWatch::SetInterruptEnds(true);
  ASSERT_TRUE(Deliver(CTRL_C_EVENT));
  EXPECT_EQ(watch.Take(), SIGINT);
}

}  // namespace
