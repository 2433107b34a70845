// SPDX-License-Identifier: MIT
#include "term/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "term/multitasker.h"
#include "term/status.h"
#include "tests/support/term_harness.h"
#include "tests/support/signal_numbers.h"

namespace {

namespace scan = platform::scan;

// The terminal as start-up leaves it: the window above the status line, the
// visit's clocks started now, a remote ANSI caller.
class InputTest : public ::testing::Test {
 protected:
  // The BBS name is set because the farewell and inactivity texts quote it.
  InputTest() {
    h.console.SetWindow(1, 24);
    t.settings.BbsName = "Test BBS";
    StartClocks();
  }

  void StartClocks() {
    t.status.StartMs = Now();
    t.in.LastActivityMs = Now();
  }

  int64_t Now() const { return h.clock.MonotonicMs(); }

  // The door ended the run (through the hooks' shutdown) while running f.
  template <typename F>
  bool Ends(F&& f) {
    // Only ProgramExit counts as an ended visit. If f() returns normally the answer is false, and
    // any other exception passes through and fails the test.
    try {
      f();
    } catch (const platform::ProgramExit&) {
      return true;
    }
    return false;
  }

  test::TermHarness h;
  term::Terminal& t = h.term;
};

// ---------------------------------------------------------------------------
// Remote escape sequences

struct SequenceCase {
  // The bytes as the caller's terminal sends them, and the one code GetKey should make of them.
  const char* received;
  uint8_t code;
};

class RemoteSequenceTest : public InputTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RemoteSequenceTest, BecomesItsKeyCodeAtOnceWhenTheWholeSequenceIsWaiting) {
  h.driver.Receive(GetParam().received, 0);
  EXPECT_EQ(term::GetKey(t), GetParam().code);
  // No time may pass: the wait after an Esc is needed only while the next byte is missing. The
  // check below shows that no byte of the sequence is left over as a key.
  EXPECT_EQ(Now(), 0);
  EXPECT_FALSE(term::KeyWaiting(t));
}

// The arrows give the codes of Ctrl-E (5), Ctrl-X (24), Ctrl-D (4) and Ctrl-S (19), so a caller
// whose terminal sends no sequences can type the same movements.
INSTANTIATE_TEST_SUITE_P(Input, RemoteSequenceTest,
                         ::testing::Values(SequenceCase{"\x1b[A", 5}, SequenceCase{"\x1b[B", 24},
                                           SequenceCase{"\x1b[C", 4}, SequenceCase{"\x1b[D", 19},
                                           SequenceCase{"\x1b[H", 12}, SequenceCase{"\x1b[K", 16},
                                           // One digit before the letter is skipped.
                                           SequenceCase{"\x1b[2A", 5}, SequenceCase{"\x1b[9D", 19},
                                           // Typed as control codes, the same codes.
                                           SequenceCase{"\x05", 5}, SequenceCase{"\x7f", 127}));

TEST_F(InputTest, SequencesEndingInAnotherLetterAreSwallowed) {
  // Function keys, keys with a modifier and the like go whole: no digit or
  // letter of theirs is left over as a key.
  for (const char* sequence : {"\x1b[2J", "\x1b[Z", "\x1b[1m", "\x1b[2~", "\x1b[15~", "\x1b[1;5A",
                               "\x1b[24~", "\x1b[0A", "\x1b[12A", "\x1b[?25h"}) {
    h.driver.Receive(sequence);
    h.driver.Receive("q");
    EXPECT_EQ(term::GetKey(t), 'q') << sequence;
  }
}

TEST_F(InputTest, ADigitWhoseLetterIsNotYetWaitingEndsTheSequence) {
  h.driver.Receive("\x1b[2", 0);
  h.driver.Receive("A", 500);
  // The digit is taken as the sequence's last byte and dropped; the late
  // letter is an ordinary key.
  EXPECT_EQ(term::GetKey(t), 'A');
  EXPECT_EQ(Now(), 500);
}

TEST_F(InputTest, ADigitWhoseLetterComesWithinTheSilenceStillMakesTheKey) {
  h.driver.Receive("\x1b[2", 0);
  h.driver.Receive("A", 15);
  EXPECT_EQ(term::GetKey(t), 5);
  EXPECT_EQ(Now(), 15);
}

TEST_F(InputTest, AByteNoSequenceHoldsEndsItAndIsAKeyOfItsOwn) {
  for (const char* sequence : {"\x1b[24\r", "\x1b[\r", "\x1b[1;\r"}) {
    h.driver.Receive(sequence);
    EXPECT_EQ(term::GetKey(t), 13) << sequence;
  }
  // Another Esc starts a sequence of its own.
  h.driver.Receive("\x1b[2\x1b[B");
  EXPECT_EQ(term::GetKey(t), 24);
}

TEST_F(InputTest, ASysopKeyInTheMiddleOfACallersSequenceIsTheSysops) {
  h.driver.Receive("\x1b[24", 0);
  h.keyboard.Type("s", 10);
  EXPECT_EQ(term::GetKey(t), 's');
  EXPECT_FALSE(t.in.LastKeyRemote);
}

TEST_F(InputTest, ALoneRemoteEscIsDeliveredAfterFortyMilliseconds) {
  // Esc may be the start of a sequence, so it is held back until 40 ms have passed without another
  // byte.
  h.driver.Receive("\x1b", 0);
  h.driver.Receive("x", 1000);
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 40);
  EXPECT_EQ(term::GetKey(t), 'x');
  EXPECT_EQ(Now(), 1000);
}

TEST_F(InputTest, EscThenAnotherByteWithinTheSilenceDeliversBoth) {
  h.driver.Receive("\x1b", 0);
  // At 30 ms the silence is not yet over. The "x" shows that no sequence follows, so Esc is
  // delivered at once and the "x" is kept in PendingKey for the next call.
  h.driver.Receive("x", 30);
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 30);
  EXPECT_EQ(t.in.PendingKey, 'x');
  EXPECT_EQ(term::GetKey(t), 'x');
}

TEST_F(InputTest, AnEscHeldBackAfterAnEscIsDeliveredUnchanged) {
  // By itself "\x1b[A" would be the up arrow. Here its Esc has already been read in deciding about
  // the first one, so it comes out as a plain key.
  h.driver.Receive("\x1b\x1b[A", 0);
  EXPECT_EQ(term::GetKey(t), 27);
  // Not the start of a new sequence: the "[A" after it are plain keys.
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(term::GetKey(t), '[');
  EXPECT_EQ(term::GetKey(t), 'A');
}

TEST_F(InputTest, ALocalEscIsDeliveredWithoutWaiting) {
  // The local keyboard reports cursor keys as scan codes, so a local Esc cannot begin a sequence
  // and needs no wait.
  h.keyboard.Type("\x1b");
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 0);
}

// ---------------------------------------------------------------------------
// A terminal's replies (cursor position reports, device attributes and the
// like) arriving at any time of the visit: never keys, and no key is lost.

// A sequence as a failure message shows it: Esc as \e.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c == '\x1b') {
      shown += "\\e";
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

const char* const kReplies[] = {
    "\x1b[24;1R",     "\x1b[1;2R",       "\x1b[1;80R",  "\x1b[?1;2c",
    "\x1b[?62;22c",   "\x1b[>0;95;0c",   "\x1b[?6c",    "\x1b[0c",
    "\x1b[?2004;2$y", "\x1b[=1;2;3;4c", "\x1b[12;10R",
};

TEST_F(InputTest, ARepliesBytesNeverBecomeKeys) {
  for (const char* reply : kReplies) {
    h.driver.Receive(reply, Now() + 100);
    h.driver.Receive("1", Now() + 2'000);
    const int64_t key_at = Now() + 2'000;
    EXPECT_EQ(term::GetKey(t), '1') << reply;
    EXPECT_EQ(Now(), key_at) << reply;
    EXPECT_FALSE(term::KeyWaiting(t)) << reply;
  }
}

TEST_F(InputTest, AReplyCutAcrossTwoReadsIsStillSwallowedWherever) {
  for (const std::string reply : {"\x1b[24;1R", "\x1b[?1;2c", "\x1b[>0;95;0c"}) {
    for (size_t cut = 1; cut < reply.size(); ++cut) {
      h.driver.Receive(reply.substr(0, cut), Now() + 100);
      h.driver.Receive(reply.substr(cut), Now() + 105);
      h.driver.Receive("q", Now() + 1'000);
      const int64_t key_at = Now() + 1'000;
      EXPECT_EQ(term::GetKey(t), 'q') << Shown(reply) << " cut at " << cut;
      EXPECT_EQ(Now(), key_at) << Shown(reply) << " cut at " << cut;
    }
  }
}

TEST_F(InputTest, KeysAroundAReplyAreAllDelivered) {
  h.driver.Receive("a\x1b[A\x1b[24;1R\x1b[?1;2c\x1b[B\x1b[1;1Rb", 0);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_EQ(term::GetKey(t), 5);
  EXPECT_EQ(term::GetKey(t), 24);
  EXPECT_EQ(term::GetKey(t), 'b');
  EXPECT_EQ(Now(), 0);
}

TEST_F(InputTest, ALoneEscFollowedByAReplyIsStillTheEscKey) {
  h.driver.Receive("\x1b", 0);
  h.driver.Receive("\x1b[24;1R", 10);
  h.driver.Receive("x", 1'000);
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 40);
  EXPECT_EQ(term::GetKey(t), 'x');
}

TEST_F(InputTest, AnEscAndAKeyAfterAReplyAreKept) {
  h.driver.Receive("\x1b[24;1R\x1b", 0);
  h.driver.Receive("y", 1'000);
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 40);
  EXPECT_EQ(term::GetKey(t), 'y');
}

TEST_F(InputTest, KeyWaitingDoesNotSeeAReply) {
  h.driver.Receive("\x1b[24;1R\x1b[?1;2c", 0);
  EXPECT_FALSE(term::KeyWaiting(t));
  h.driver.Receive("k", 0);
  EXPECT_TRUE(term::KeyWaiting(t));
  EXPECT_EQ(term::GetKey(t), 'k');
}

// ---------------------------------------------------------------------------
// Codes that are never delivered

TEST_F(InputTest, CtrlAAndCtrlNAreDroppedFromEitherSide) {
  // The literals are split because 'a' and 'b' are hex digits and would be taken into the escape
  // "\x0e".
  h.driver.Receive(
      "\x01\x0e"
      "a");
  EXPECT_EQ(term::GetKey(t), 'a');
  h.keyboard.Type(
      "\x01\x0e"
      "b");
  EXPECT_EQ(term::GetKey(t), 'b');
}

TEST_F(InputTest, CtrlAAfterAnEscIsDroppedToo) {
  // The byte after an Esc is normally kept for the next call. Ctrl-A has to be dropped on that
  // path as well, or the second call would return 1.
  h.driver.Receive(
      "\x1b\x01"
      "a");
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(term::GetKey(t), 'a');
}

// ---------------------------------------------------------------------------
// The SysOp's keyboard

struct ScanCase {
  // A key of the local keyboard and the code that GetKey should return for it.
  uint8_t scan_code;
  uint8_t code;
};

class LocalScanCodeTest : public InputTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(LocalScanCodeTest, TranslatesTheCursorKeys) {
  h.keyboard.Extended(GetParam().scan_code);
  EXPECT_EQ(term::GetKey(t), GetParam().code);
}

// Up, Home and End give 5, 12 and 16 just like the caller's "\x1b[A", "\x1b[H" and "\x1b[K", so
// the program need not know which side a key came from.
INSTANTIATE_TEST_SUITE_P(Input, LocalScanCodeTest,
                         ::testing::Values(ScanCase{scan::kUp, 5}, ScanCase{scan::kDown, 24},
                                           ScanCase{scan::kRight, 4}, ScanCase{scan::kLeft, 19},
                                           ScanCase{scan::kDel, 127}, ScanCase{scan::kHome, 12},
                                           ScanCase{scan::kEnd, 16}));

TEST_F(InputTest, ExtendedKeysWithoutATranslationAndHotKeysNeverReachTheProgram) {
  // F2, Ins, Alt-X and F10 have no translation and are dropped; PgUp, PgDn and F1 are used up as
  // hot keys. One call reads past all seven to reach the "z".
  for (uint8_t code :
       {scan::kF2, scan::kIns, scan::kAltX, scan::kF10, scan::kPgUp, scan::kPgDn, scan::kF1})
    h.keyboard.Extended(code);
  h.keyboard.Type("z");
  EXPECT_EQ(term::GetKey(t), 'z');
}

TEST_F(InputTest, ALocalKeyAndACallersByteArrivingTogetherAreBothDelivered) {
  h.driver.Receive("r", 100);
  h.keyboard.Extended(scan::kUp, 100);
  // The SysOp's key first, translated as a local key; the caller's byte is
  // kept for the next call, not lost.
  EXPECT_EQ(term::GetKey(t), 5);
  // LastKeyRemote belongs to the key just delivered, so it is read before the next call.
  EXPECT_FALSE(t.in.LastKeyRemote);
  EXPECT_EQ(term::GetKey(t), 'r');
  EXPECT_TRUE(t.in.LastKeyRemote);
}

TEST_F(InputTest, LocalModeReadsOnlyTheKeyboard) {
  h.Local();
  // There is no carrier from the start, which would end a remote caller's visit; a local one must
  // not depend on it.
  h.driver.SetCarrier(false);
  h.keyboard.Type("l", 100);
  // The key is due at 100 ms and the clock still stands at 0.
  EXPECT_FALSE(term::KeyWaiting(t));
  EXPECT_EQ(term::GetKey(t), 'l');
  EXPECT_FALSE(t.in.LastKeyRemote);
  EXPECT_TRUE(h.hooks.log.empty());
}

// ---------------------------------------------------------------------------
// Hot keys

TEST_F(InputTest, PgUpTwiceAddsTenMinutesAndPgDnTakesFive) {
  // Each press moves TimeAdjust by five minutes: 5, then 10, and back to 5 after PgDn.
  h.keyboard.Extended(scan::kPgUp, 10);
  h.keyboard.Extended(scan::kPgUp, 20);
  h.keyboard.Type("a", 30);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_EQ(t.in.TimeAdjust, 10);
  // Only 30 ms have passed, so no minute of the visit is used up yet.
  EXPECT_EQ(term::MinutesLeft(t), t.settings.TimeLeft + 10);
  h.keyboard.Extended(scan::kPgDn, 40);
  h.keyboard.Type("b", 50);
  EXPECT_EQ(term::GetKey(t), 'b');
  EXPECT_EQ(t.in.TimeAdjust, 5);
}

TEST_F(InputTest, F1TogglesTheHelpLine) {
  // The hot key by itself does not end GetKey, so each step needs an ordinary key behind it.
  h.keyboard.Extended(scan::kF1);
  h.keyboard.Type("a");
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_TRUE(t.status.HelpShown);
  h.keyboard.Extended(scan::kF1);
  h.keyboard.Type("b");
  EXPECT_EQ(term::GetKey(t), 'b');
  EXPECT_FALSE(t.status.HelpShown);
}

TEST_F(InputTest, AltCRunsAChatAndTheWaitingRoutineGetsThree) {
  h.keyboard.Extended(scan::kAltC, 0);
  h.keyboard.Type("\x1b", 100);  // ends the chat
  // Code 3 tells the waiting routine that a chat has disturbed the screen. It is delivered as a
  // plain key, so LastKeyExtended must no longer be set from Alt-C.
  EXPECT_EQ(term::GetKey(t), 3);
  EXPECT_FALSE(t.in.InChat);
  EXPECT_FALSE(t.in.LastKeyExtended);
}

TEST_F(InputTest, AltCDuringAChatIsIgnored) {
  // The flag alone stands for a running chat. Were a second chat started, it would take the "a" as
  // its own text, and GetKey would not return it.
  t.in.InChat = true;
  h.keyboard.Extended(scan::kAltC);
  h.keyboard.Type("a");
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_TRUE(t.in.InChat);
}

// Whether the line was told that the end must not wait long for it.
bool ToldToEndQuickly(const test::FakeDriver& driver) {
  return std::find(driver.calls.begin(), driver.calls.end(), "EndQuickly") != driver.calls.end();
}

TEST_F(InputTest, AltTEjectsTheCallerWithTheFarewell) {
  h.keyboard.Extended(scan::kAltT, 100);
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"User ejected from DezEvoz by SysOp."});
  EXPECT_EQ(h.hooks.shutdowns, 1);
  // The caller is still there: the goodbye is waited for as any output.
  EXPECT_FALSE(ToldToEndQuickly(h.driver));
  EXPECT_NE(test::WithoutColours(h.Sent()).find("\x1b[23;5fReturning You To Test BBS..."),
            std::string::npos);
  // The farewell's pause, and the whole local screen cleared for the BBS.
  EXPECT_GE(Now(), 500);
  EXPECT_EQ(h.console.WindowBottom(), 25);
  EXPECT_EQ(h.console.Text().find_first_not_of('\n'), std::string::npos);
}

TEST_F(InputTest, TheFarewellOfAnAsciiCallerStartsOnANewLine) {
  // A level 1 caller gets no cursor positioning, so two line breaks set the text apart.
  h.Remote(1);
  term::ShowReturningMessage(t);
  EXPECT_EQ(h.Sent(), "\r\n\r\nReturning You To Test BBS...");
}

TEST_F(InputTest, KeyWaitingSeesAHotKeyWithoutActingOnIt) {
  h.keyboard.Extended(scan::kPgUp);
  // True means only that some key is there. GetKey uses up the hot key and then goes on waiting
  // for an ordinary one, so it may still block after this answer.
  EXPECT_TRUE(term::KeyWaiting(t));
  EXPECT_EQ(t.in.TimeAdjust, 0);
  h.keyboard.Type("a");
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_EQ(t.in.TimeAdjust, 5);
}

// ---------------------------------------------------------------------------
// Inactivity

TEST_F(InputTest, AnIdleCallerIsPutOutWhenTheTimeoutHasPassed) {
  h.Remote(1);
  t.settings.InactivityTimeout = 60;
  h.keyboard.Type("a", 59'000);
  EXPECT_EQ(term::GetKey(t), 'a');
  // The clock starts again with every key.
  h.keyboard.Type("b", 118'000);
  EXPECT_EQ(term::GetKey(t), 'b');
  h.Sent();
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  EXPECT_GT(Now(), 178'000);
  EXPECT_LE(Now(), 179'000);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"User ejected from DezEvoz due to inactivity."});
  EXPECT_EQ(h.Sent(), "\r\n\r\nWARNING!  Brain Inactivity!  Returning To Test BBS...");
  EXPECT_FALSE(ToldToEndQuickly(h.driver));
}

TEST_F(InputTest, KeyWaitingAppliesTheTimeoutAndDoesNotMoveTheClock) {
  t.settings.InactivityTimeout = 60;
  h.clock.Advance(59'000);
  EXPECT_FALSE(term::KeyWaiting(t));
  // Makes 61 seconds in all. Had the first KeyWaiting counted as activity, only two would have
  // passed and the caller would stay.
  h.clock.Advance(2'000);
  EXPECT_TRUE(Ends([&] { term::KeyWaiting(t); }));
  EXPECT_EQ(h.waiter.slept_ms, 50);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"User ejected from DezEvoz due to inactivity."});
}

TEST_F(InputTest, ATimeoutOfZeroNeverPutsTheCallerOut) {
  t.settings.InactivityTimeout = 0;
  t.settings.TimeLeft = 999;  // the time limit is not what this is about
  h.keyboard.Type("a", 3LL * 3600 * 1000);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_TRUE(h.hooks.log.empty());
}

TEST_F(InputTest, AWaitAcrossMidnightTimesOutOnTime) {
  h.clock.SetDateTime({1996, 3, 5, 23, 59, 30, 0});
  StartClocks();
  t.settings.InactivityTimeout = 60;
  t.settings.StatusLineEnabled = false;
  h.keyboard.Type("a", 120'000);  // 00:01:30, well past the timeout
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  EXPECT_GT(Now(), 60'000);
  EXPECT_LE(Now(), 61'000);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"User ejected from DezEvoz due to inactivity."});
}

// The system clock set back or on during a wait (NTP, the SysOp, daylight
// saving): the caller is put out after the time that really went by.
struct InactivityStepCase {
  const char* name;
  platform::DateTime stepped_to;
};

void PrintTo(const InactivityStepCase& c, std::ostream* os) {
  *os << c.name;
}

class InactivityClockStepTest : public InputTest,
                                public ::testing::WithParamInterface<InactivityStepCase> {};

TEST_P(InactivityClockStepTest, TheTimeoutCountsTheTimeThatWentBy) {
  t.settings.InactivityTimeout = 60;
  t.settings.StatusLineEnabled = false;
  h.clock.Advance(10'000);  // 12:00:10, ten seconds since the last key
  h.clock.SetDateTime(GetParam().stepped_to);
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  EXPECT_GT(Now(), 60'000);
  EXPECT_LE(Now(), 61'000);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"User ejected from DezEvoz due to inactivity."});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InactivityClockStepTest,
    ::testing::Values(
        InactivityStepCase{"BackTwentySecondsAcrossTheHour", {1996, 3, 5, 11, 59, 50, 0}},
        InactivityStepCase{"OnAnHour", {1996, 3, 5, 13, 0, 10, 0}},
        InactivityStepCase{"BackAnHour", {1996, 3, 5, 11, 0, 10, 0}}),
    [](const ::testing::TestParamInfo<InactivityStepCase>& param_info) {
      return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------------------
// What ends a wait from outside

TEST_F(InputTest, ALostCarrierDuringAWaitEndsTheVisit) {
  h.driver.DropCarrierAt(3'000);
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  EXPECT_GE(Now(), 3'000);
  EXPECT_LE(Now(), 4'000);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Lost carrier."});
  EXPECT_TRUE(ToldToEndQuickly(h.driver));
}

// A waiter that lets a signal arrive once the fake clock has reached a time.
class SignallingWaiter : public test::FakeWaiter {
 public:
  // The same clock goes to the base class, which moves it, and is kept here by reference to read
  // the time, so it must outlive the waiter.
  SignallingWaiter(test::FakeClock& clock, int sig, int64_t at_ms)
      : FakeWaiter(clock), clock_(clock), sig_(sig), at_ms_(at_ms) {}
  void WaitForInput(int timeout_ms) override {
    FakeWaiter::WaitForInput(timeout_ms);
    // The signal is raised after the base class's wait, once the clock has reached the moment
    // asked for. raised_ keeps later waits from raising it again.
    if (!raised_ && clock_.MonotonicMs() >= at_ms_) {
      raised_ = true;
      platform::SignalWatch::Raise(sig_);
    }
  }

 private:
  test::FakeClock& clock_;
  int sig_;
  int64_t at_ms_;
  bool raised_ = false;
};

// The signal raised and the line that the hooks should log for it.
struct SignalCase {
  int sig;
  const char* log;
};

class SignalTest : public InputTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, ASignalDuringAWaitEndsTheVisit) {
  SignallingWaiter waiter(h.clock, GetParam().sig, 2'500);
  term::Terminal st{h.console, h.keyboard, h.clock, waiter, h.presenter, h.port, h.random};
  st.hooks = &h.hooks;
  st.settings = t.settings;
  st.status = t.status;
  st.in = t.in;
  platform::SignalWatch watch;
  st.signals = &watch;
  h.keyboard.Type("a", 10'000);
  EXPECT_TRUE(Ends([&] { term::GetKey(st); }));
  EXPECT_GE(Now(), 2'500);
  EXPECT_LE(Now(), 3'500);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{GetParam().log});
  EXPECT_EQ(h.hooks.shutdowns, 1);
  EXPECT_TRUE(ToldToEndQuickly(h.driver));
}

INSTANTIATE_TEST_SUITE_P(
    Input, SignalTest,
    ::testing::Values(SignalCase{SIGTERM, "Door stopped by the system (SIGTERM)."},
                      SignalCase{SIGINT, "Door stopped by the system (SIGINT)."},
                      SignalCase{test::kHangupSignal, "Lost carrier."},
                      SignalCase{test::kBrokenPipeSignal, "Lost carrier."}));

// ---------------------------------------------------------------------------
// Waiting without spinning

TEST_F(InputTest, AnIdleWaitBlocksInsteadOfPolling) {
  // Ten minutes, well beyond the five seconds waited here, so the timeout plays no part.
  t.settings.InactivityTimeout = 600;
  h.keyboard.Type("a", 5'000);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_EQ(Now(), 5'000);
  // Five seconds of polling in short steps would need far more waits; waking about once a second
  // stays well below 20.
  EXPECT_LT(h.waiter.waits, 20);
  EXPECT_EQ(h.waiter.slept_ms, 0);
}

TEST_F(InputTest, TheStatusLineCountsDownWhileTheDoorWaits) {
  h.keyboard.Type("a", 5'500);
  EXPECT_EQ(term::GetKey(t), 'a');
  // Refreshed each second of the wait, the last time at 5 s.
  EXPECT_TRUE(h.console.RowText(25).ends_with("119:55 ")) << h.console.RowText(25);
  // From here on the row is left as it is: at 9 s it still shows the time of the fifth second.
  t.settings.StatusLineEnabled = false;
  h.keyboard.Type("b", 9'000);
  EXPECT_EQ(term::GetKey(t), 'b');
  EXPECT_TRUE(h.console.RowText(25).ends_with("119:55 "));
}

TEST_F(InputTest, AKeyIsActedOnAsSoonAsItArrives) {
  // The start lies off the whole second, so the key must end the wait itself: at 1377 ms no
  // refresh of the status line is due.
  h.clock.Advance(123);  // between two whole seconds
  h.driver.Receive("a", 1'377);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_EQ(Now(), 1'377);
}

TEST_F(InputTest, ReleasingTheTimeSliceYieldsAndReturnsAtOnce) {
  // Input that is due later does not hold it, input already there is left.
  h.driver.Receive("a", 5);
  term::ReleaseTimeSlice(t);
  EXPECT_EQ(h.waiter.yields, 1);
  EXPECT_EQ(h.waiter.waits, 0);
  EXPECT_EQ(Now(), 0);
  h.clock.Advance(5);
  term::ReleaseTimeSlice(t);
  EXPECT_EQ(h.waiter.yields, 2);
  EXPECT_EQ(Now(), 5);
  EXPECT_EQ(term::GetKey(t), 'a');
}

TEST_F(InputTest, TheMultitaskerLineGoesToTheLocalScreenOnly) {
  EXPECT_EQ(term::DetectMultitasker(), term::NoMultitasker);
  h.console.SetWindow(1, 24);
  term::ShowMultitasker(t);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(h.console.RowText(1).substr(0, 23), "No Multiplexer Detected");
  EXPECT_EQ(h.console.CursorRow(), 2);
  EXPECT_EQ(h.waiter.yields, 1);
  EXPECT_EQ(term::MultitaskerText(term::Dos5), "Dos 5.0+ Detected");
  EXPECT_EQ(term::MultitaskerText(term::Dos5Network), "Dos 5.0 with Network Detected");
}

}  // namespace

namespace {

// A waiter that wakes a few times early with nothing to read, as poll() does
// for a telnet negotiation, a signal or the SysOp console's socket.
class RestlessWaiter : public test::FakeWaiter {
 public:
  RestlessWaiter(test::FakeClock& clock, int early_wakes)
      : FakeWaiter(clock), clock_(clock), early_wakes_(early_wakes) {}
  void WaitForInput(int timeout_ms) override {
    if (early_wakes_ > 0 && timeout_ms > 1) {
      --early_wakes_;
      clock_.Advance(1);
      return;
    }
    FakeWaiter::WaitForInput(timeout_ms);
  }

 private:
  test::FakeClock& clock_;
  int early_wakes_;
};

class RestlessInputTest : public ::testing::Test {
 protected:
  RestlessInputTest() {
    waiter.Watch(h.keyboard);
    waiter.Watch(h.driver);
    t.hooks = &h.hooks;
    t.settings = h.term.settings;
    t.status = h.term.status;
    t.in = h.term.in;
    t.settings.StatusLineEnabled = false;
  }

  int64_t Now() const { return h.clock.MonotonicMs(); }

  test::TermHarness h;
  RestlessWaiter waiter{h.clock, 3};
  term::Terminal t{h.console, h.keyboard, h.clock, waiter, h.presenter, h.port, h.random};
};

TEST_F(RestlessInputTest, AnEarlyWakeDoesNotCutTheEscapeSilenceShort) {
  h.driver.Receive("\x1b", 0);
  h.driver.Receive("[A", 30);
  EXPECT_EQ(term::GetKey(t), 5);
  EXPECT_EQ(Now(), 30);
}

TEST_F(RestlessInputTest, ALoneEscStillWaitsTheWholeSilence) {
  h.driver.Receive("\x1b", 0);
  h.driver.Receive("x", 1000);
  EXPECT_EQ(term::GetKey(t), 27);
  EXPECT_EQ(Now(), 40);
  EXPECT_EQ(term::GetKey(t), 'x');
}

}  // namespace
