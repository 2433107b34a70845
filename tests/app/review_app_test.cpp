// Whole visits through the entry point: the entry log line for each kind of
// caller and the place of the exit message.
#include <gtest/gtest.h>

#include <sstream>

#include "app/menu.h"
#include "platform/cp437.h"
#include "setup/config.h"
#include "tests/support/harness.h"

namespace test {
namespace {

using namespace platform::literals;

struct VisitCase {
  bool ansi;
  const char* logged;
};

class WholeVisit : public ::testing::TestWithParam<VisitCase> {};

TEST_P(WholeVisit, LogsTheConnectionAndCentresTheExitMessage) {
  const VisitCase& c = GetParam();
  DoorHarness h;
  setup::DoorConfig cfg;
  cfg.SysopName = "Sysop";
  cfg.BbsName = "Test BBS";
  cfg.LogFileName = h.dir.File("DEZEVOZ.LOG");
  cfg.BulletinBaseName = h.dir.File("NOTE");
  h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(cfg));
  h.dir.Write("DEZEVOZ.HDR", "header\r\n");
  h.dir.Write("DEZEVOZ.FTR", "footer\r\n");
  h.dir.Write("DOOR.SYS", DoorSysText("jane doe", 60, c.ansi, 2400));
  h.session.env.args = {"/P" + h.dir.path()};
  h.session.Config = setup::DoorConfig{};
  h.driver.Receive("qy", 0);

  EXPECT_EQ(h.Run([&] { app::DoorMain(h.door); }), 0);
  const std::string log = h.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find(std::string("Jane Doe entered DezEvoz.  ") + c.logged), std::string::npos)
      << log;
  const std::string sent = h.Sent();
  // (58 - 8) div 2 = column 25 of row 23; an ASCII caller gets an empty line.
  const std::string before = c.ansi ? At(25, 23) : std::string("\r\n\r\n");
  const size_t at = sent.rfind(before);
  ASSERT_NE(at, std::string::npos);
  if (c.ansi) {
    // Class colouring puts colour codes between the letters; the local
    // screen shows where the text landed.
    EXPECT_EQ(h.console.RowText(23).substr(24, 32),
              "\xFA\xF9\xF7 Returning To Test BBS... \xF7\xF9\xFA");
  } else {
    EXPECT_NE(sent.find(std::string("\xFA\xF9\xF7 Returning To Test BBS... \xF7\xF9\xFA\r\n"), at),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, WholeVisit,
                         ::testing::Values(VisitCase{true, "[2400 baud]  [ANSI]"},
                                           VisitCase{false, "[2400 baud]  [ASCII]"}));

}  // namespace
}  // namespace test
