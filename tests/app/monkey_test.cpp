// SPDX-License-Identifier: MIT
// Many whole visits back to back against one door directory, each with random
// keys from the caller and the SysOp, random carrier loss and random time
// limits. After every visit the door must have ended cleanly: exit code 0, no
// node flag left, the note file either the previous note or a complete new
// one, and every log entry complete.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>

#include "app/menu.h"
#include "app/note.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "setup/config.h"
#include "tests/support/harness.h"

namespace test {
namespace {

// Keys a caller might plausibly press, weighted towards the ones that move
// through the door's screens.
std::string RandomKeys(std::mt19937& rng, int count) {
  // The Enter key is listed twice, so it comes up in 2 of 33 draws and each other entry in 1. The
  // run of 61 w's is one character longer than a note line holds, which makes the editor deal with
  // an overfull line.
  static const std::vector<std::string> kKeys = {"l",
                                                 "v",
                                                 "q",
                                                 "y",
                                                 "n",
                                                 "\r",
                                                 "\r",
                                                 "\x1b",
                                                 "\x1b[A",
                                                 "\x1b[B",
                                                 "\x1b[C",
                                                 "\x1b[D",
                                                 "s",
                                                 "c",
                                                 "h",
                                                 "a",
                                                 "1",
                                                 "8",
                                                 "x",
                                                 "Hello ",
                                                 "`Cred`7 ",
                                                 "-",
                                                 "\b",
                                                 "\x7f",
                                                 "=",
                                                 " ",
                                                 "\x1b[H",
                                                 "\x1b[K",
                                                 "\x03",
                                                 "\x01",
                                                 "t",
                                                 std::string(1, '\xFF'),
                                                 std::string(61, 'w')};
  std::string keys;
  // count is a number of entries, not bytes: one draw can add a single byte or the whole run of
  // 61.
  for (int i = 0; i < count; ++i) keys += kKeys[rng() % kKeys.size()];
  return keys;
}

// Accepts a log only if every line ends in CR LF and has one of the known shapes. On the first
// line that fails, the function stops and hands that line back through bad for the failure
// message.
bool LogComplete(const std::string& log, std::string* bad) {
  static const std::regex kEntry(R"(\d\d/\d\d/\d{4} \d\d:\d\d \xF9.*)");
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '\r') {
      if (in.eof() && line.empty()) break;
      *bad = "line without CR LF: " + line;
      return false;
    }
    line.pop_back();
    // The CR is gone by now. Besides dated entries, the log may hold empty lines, the creation
    // line and continuation lines. Date, time, their blanks and the \xF9 mark take 10 + 1 + 5 + 1
    // + 1 = 18 characters, so 18 leading blanks mark text that carries on under the entry above.
    if (line.empty() || std::regex_match(line, kEntry) ||
        line.rfind(std::string(18, ' '), 0) == 0 ||
        line.find("Log File was created on") != std::string::npos)
      continue;
    *bad = line;
    return false;
  }
  return true;
}

TEST(MonkeyTest, ThousandsOfRandomVisitsLeaveTheDoorDirectoryWhole) {
  TempDir dir;
  setup::DoorConfig cfg;
  cfg.SysopName = "Monkey Sysop";
  cfg.BbsName = "Monkey BBS";
  cfg.LogFileName = dir.File("DEZEVOZ.LOG");
  cfg.BulletinBaseName = dir.File("NOTE");
  cfg.AllowAnonymous = true;
  cfg.HangupAllowed = true;
  cfg.FilterEnabled = true;
  cfg.FilterChar = '@';
  cfg.InactivityTimeout = 40;
  dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(cfg));
  dir.Write("DEZEVOZ.HDR", "\x1b[1;34mheader\x1b[0m\r\n");
  dir.Write("DEZEVOZ.FTR", "\x1b[1;34mfooter\x1b[0m\r\n");
  dir.Write("DEZEVOZ.FLT", "darn\r\nheck\r\n");
  dir.Write("LOGO.ANS", std::string("\x1b[2J\x1b[1;33mWelcome\x1b[0m\r\n") + std::string(30, '\n'));

  const char* env_count = std::getenv("DEZEVOZ_MONKEY_VISITS");
  const int visits = env_count ? std::atoi(env_count) : 2000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::mt19937 rng(20261222);
  std::string previous_note = dir.Read("DEZEVOZ.DAT");
  int ran = 0, saved = 0, carrier_losses = 0, ejected = 0;

  for (int v = 0; v < visits && std::chrono::steady_clock::now() < deadline; ++v) {
    const bool local = rng() % 5 == 0;
    const bool ansi = rng() % 3 != 0;
    const std::string name = "Caller " + std::to_string(v);
    dir.Write("DOOR.SYS", DoorSysText(name, 1 + static_cast<int>(rng() % 4), ansi));

    DoorHarness h(dir.path());
    h.session.AdoptSwitches(setup::ParseCommandLine(
        local ? std::vector<std::string>{"/L"} : std::vector<std::string>{"/P" + dir.path()}));
    h.session.AdoptConfig({});
    const std::string keys = RandomKeys(rng, 20 + static_cast<int>(rng() % 150));
    int64_t at = 0;
    for (char c : keys) {
      at += static_cast<int64_t>(rng() % 400);
      (local ? h.keyboard.Type(std::string(1, c), at) : h.driver.Receive(std::string(1, c), at));
    }
    if (!local && rng() % 3 == 0) {
      h.driver.DropCarrierAt(static_cast<int64_t>(rng() % static_cast<uint32_t>(at + 1)));
      ++carrier_losses;
    }
    for (int k = 0; k < 3; ++k) {
      static const uint8_t kHot[] = {platform::scan::kF1,   platform::scan::kPgUp,
                                     platform::scan::kPgDn, platform::scan::kAltC,
                                     platform::scan::kF2,   platform::scan::kAltT};
      if (rng() % 4 != 0) continue;
      const uint8_t scan = kHot[rng() % 6];
      const int64_t when = static_cast<int64_t>(rng() % static_cast<uint32_t>(at + 1));
      h.keyboard.Extended(scan, when);
      if (scan == platform::scan::kAltC) h.keyboard.Type("hi\x1b", when + 5);
      if (scan == platform::scan::kAltT) ++ejected;
    }

    int code = -2;
    try {
      code = h.Run([&] { app::DoorMain(h.door); });
    } catch (const ScriptExhausted&) {
      FAIL() << "visit " << v << " waited for ever";
    }
    ++ran;
    ASSERT_EQ(code, 0) << "visit " << v;
    ASSERT_FALSE(dir.Exists("INUSE.FLG")) << "visit " << v;

    const std::string note = dir.Read("DEZEVOZ.DAT");
    ASSERT_TRUE(note.empty() || note.size() == app::kNoteRecordSize) << "visit " << v;
    if (note != previous_note) {
      ASSERT_EQ(note.size(), app::kNoteRecordSize) << "visit " << v;
      EXPECT_EQ(app::DecodeNoteRecord(note).AuthorName, local ? "Monkey Sysop" : name);
      ++saved;
      previous_note = note;
    }
  }
  std::string bad;
  EXPECT_TRUE(LogComplete(dir.Read("DEZEVOZ.LOG"), &bad)) << bad;
  std::cout << "[ monkey   ] " << ran << " visits, " << saved << " notes saved, " << carrier_losses
            << " carrier losses, " << ejected << " SysOp ejects\n";
  EXPECT_GE(ran, 200);
  // The keys are random but the seed is fixed: some visits get as far as
  // saving their note, and each saved note was checked above.
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace test
