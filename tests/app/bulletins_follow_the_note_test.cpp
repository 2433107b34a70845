// SPDX-License-Identifier: MIT
// The bulletins every caller of the BBS reads follow the stored note: a note
// saved during a visit is in them however the visit ends (carrier loss,
// signals, inactivity, the SysOp's eject, the time limit, Terminate Call, a
// fatal error), not only after View or Quit. Whole visits over the fakes,
// on the fake clock, through the entry point.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/bulletin.h"
#include "app/menu.h"
#include "app/note.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "setup/config.h"
#include "tests/support/harness.h"
#include "tests/support/signal_numbers.h"

namespace test {
namespace {

constexpr std::string_view kOldAnsi = "the bulletin of an older note (ANSI)";
constexpr std::string_view kOldAscii = "the bulletin of an older note (plain)";
// The plain caller's keys: Leave, one line, Enter on the empty second line,
// Save, Yes. The note is stored at about 1.6 s.
constexpr std::string_view kLeaveANote = "LHello there\r\rSy";
// When each way out happens: well after the save.
constexpr int64_t kEndAt = 5'000;

struct Visit {
  DoorHarness h;
  setup::DoorConfig config;
  platform::SignalWatch signals;

  Visit() {
    config.SysopName = "Sysop";
    config.BbsName = "Test BBS";
    config.LogFileName = h.dir.File("DEZEVOZ.LOG");
    config.BulletinBaseName = h.dir.File("NOTE");
    config.HangupAllowed = true;
    h.dir.Write("DEZEVOZ.HDR", "header\r\n");
    h.dir.Write("DEZEVOZ.FTR", "footer\r\n");
    h.dir.Write("NOTE.ANS", kOldAnsi);
    h.dir.Write("NOTE.ASC", kOldAscii);
    h.session.AdoptSwitches(setup::ParseCommandLine({"/P" + h.dir.path()}));
    h.session.AdoptConfig({});
    h.term.signals = &signals;
    // A plain caller on a line: no Esc timing in the keys.
    DropFile(60);
  }
  void DropFile(int minutes) {
    h.dir.Write("DOOR.SYS", DoorSysText("jane doe", minutes, false, 2400));
  }
  void Keys(std::string_view keys, int64_t from_ms = 1'000) {
    for (char c : keys) {
      h.driver.Receive(std::string(1, c), from_ms);
      from_ms += 100;
    }
  }
  // Calls f once, at the first wait at or after at_ms.
  void At(int64_t at_ms, std::function<void()> f) {
    h.waiter.on_wait = [this, at_ms, f = std::move(f), done = false]() mutable {
      if (done || h.clock.MonotonicMs() < at_ms) return;
      done = true;
      f();
    };
  }
  int Run() {
    h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
    return h.Run([this] { app::DoorMain(h.door); });
  }
  // What WriteBulletins makes of the note in DEZEVOZ.DAT.
  std::pair<std::string, std::string> BulletinsOfTheStoredNote() const {
    const app::NoteRecord stored = app::DecodeNoteRecord(h.dir.Read("DEZEVOZ.DAT"));
    setup::DoorConfig shown = config;
    return {app::BuildAnsiBulletin(stored, "header\r\n", "footer\r\n", shown),
            app::BuildAsciiBulletin(stored, shown)};
  }
};

struct Ending {
  const char* name;
  std::function<void(Visit&)> end;  // arranges the way out after the save
  const char* logged;               // the log's word for it
};

const Ending kEndings[] = {
    {"carrier_loss", [](Visit& v) { v.h.driver.DropCarrierAt(kEndAt); }, "Lost carrier."},
    {"hangup_signal",
     [](Visit& v) { v.At(kEndAt, [] { platform::SignalWatch::Raise(kHangupSignal); }); },
     "Lost carrier."},
    {"termination_signal",
     [](Visit& v) { v.At(kEndAt, [] { platform::SignalWatch::Raise(SIGTERM); }); },
     "Door stopped by the system (SIGTERM)."},
    {"inactivity", [](Visit& v) { v.config.InactivityTimeout = 30; },
     "User ejected from DezEvoz due to inactivity."},
    {"sysop_eject", [](Visit& v) { v.h.keyboard.Extended(platform::scan::kAltT, kEndAt); },
     "User ejected from DezEvoz by SysOp."},
    {"time_limit", [](Visit& v) { v.DropFile(1); }, "Time limit exceeded."},
    {"terminate_call",
     [](Visit& v) {
       v.Keys("Ty", kEndAt);
       v.h.driver.on_dtr = [&v](bool on) {
         if (!on) v.h.driver.SetCarrier(false);
       };
     },
     "Disconnecting user..."},
    {"fatal_error",
     [](Visit& v) {
       v.At(kEndAt, [] {
         throw platform::FatalError{platform::RuntimeError{216, 0x1A2B, 0x00C4, "a fault"}};
       });
     },
     "Runtime error #216"},
};

class BulletinsFollowTheNoteTest : public ::testing::TestWithParam<Ending> {};

TEST_P(BulletinsFollowTheNoteTest, ANoteSavedInTheVisitIsInThemHoweverTheVisitEnds) {
  Visit v;
  v.Keys(kLeaveANote);
  GetParam().end(v);
  EXPECT_EQ(v.Run(), 0);
  const std::string log = v.h.dir.Read("DEZEVOZ.LOG");
  ASSERT_NE(log.find(GetParam().logged), std::string::npos) << log;
  ASSERT_NE(log.find("User left note to next user."), std::string::npos) << log;
  ASSERT_TRUE(v.h.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_EQ(app::DecodeNoteRecord(v.h.dir.Read("DEZEVOZ.DAT")).Lines[0], "Hello there");
  const auto [ansi, ascii] = v.BulletinsOfTheStoredNote();
  EXPECT_EQ(v.h.dir.Read("NOTE.ANS"), ansi);
  EXPECT_EQ(v.h.dir.Read("NOTE.ASC"), ascii);
  EXPECT_FALSE(v.h.dir.Exists("INUSE.FLG"));
  EXPECT_EQ(log.find("Unable to create"), std::string::npos) << log;
}

// A visit that saves nothing leaves the bulletins as they were: they are the
// BBS's, and may show what a SysOp put there.
TEST_P(BulletinsFollowTheNoteTest, AVisitThatSavesNothingLeavesThemAlone) {
  Visit v;
  GetParam().end(v);
  EXPECT_EQ(v.Run(), 0);
  EXPECT_NE(v.h.dir.Read("DEZEVOZ.LOG").find(GetParam().logged), std::string::npos);
  EXPECT_EQ(v.h.dir.Read("NOTE.ANS"), kOldAnsi);
  EXPECT_EQ(v.h.dir.Read("NOTE.ASC"), kOldAscii);
}

INSTANTIATE_TEST_SUITE_P(Endings, BulletinsFollowTheNoteTest, ::testing::ValuesIn(kEndings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A save that fails ends the visit in a fatal error with the earlier note
// still on disk: the bulletins show that note, never the one that was lost.
TEST(BulletinsFollowTheNoteTest, ASaveThatFailsLeavesThemShowingTheNoteOnDisk) {
  Visit v;
  v.Keys(kLeaveANote);
  // A second note, whose save meets a directory where the note file was.
  v.Keys("LLost words\r\rSy", kEndAt);
  v.At(kEndAt, [&v] {
    std::filesystem::rename(v.h.dir.File("DEZEVOZ.DAT"), v.h.dir.File("SAVED.DAT"));
    std::filesystem::create_directories(v.h.dir.File("DEZEVOZ.DAT/in the way"));
  });
  EXPECT_EQ(v.Run(), 0);
  EXPECT_NE(v.h.dir.Read("DEZEVOZ.LOG").find("Runtime error #"), std::string::npos)
      << v.h.dir.Read("DEZEVOZ.LOG");
  std::filesystem::remove_all(v.h.dir.File("DEZEVOZ.DAT"));
  std::filesystem::rename(v.h.dir.File("SAVED.DAT"), v.h.dir.File("DEZEVOZ.DAT"));
  const auto [ansi, ascii] = v.BulletinsOfTheStoredNote();
  EXPECT_EQ(v.h.dir.Read("NOTE.ANS"), ansi);
  EXPECT_EQ(v.h.dir.Read("NOTE.ASC"), ascii);
  EXPECT_EQ(v.h.dir.Read("NOTE.ASC").find("Lost words"), std::string::npos);
}

}  // namespace
}  // namespace test
