// SPDX-License-Identifier: MIT
// Which callers start-up asks whether their terminal speaks UTF-8: only a
// remote ANSI caller, only with /E, never when /U already says so, and before
// any other byte reaches the caller. Whole start-ups over fakes, with the
// configuration and DOOR.SYS as real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/config.h"
#include "setup/session.h"
#include "setup/startup.h"
#include "term/encoding_probe.h"
#include "tests/support/session_harness.h"

namespace {

struct DetectionCase {
  const char* name;
  std::vector<std::string> args;
  std::string graphics;  // DOOR.SYS line 20
  bool asked;
};

void PrintTo(const DetectionCase& c, std::ostream* os) {
  *os << c.name;
}

class EncodingDetectionStartupTest : public ::testing::TestWithParam<DetectionCase> {
 protected:
  EncodingDetectionStartupTest() {
    config = test::BeforeStartup(h);
  }
  test::SessionHarness h{test::kBeforeStartup};
  setup::DoorConfig config;
};

TEST_P(EncodingDetectionStartupTest, AsksOnlyARemoteAnsiCallerWithTheSwitch) {
  const DetectionCase& c = GetParam();
  h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  h.dir.Write("DOOR.SYS", test::DoorSys({.port = "COM1:",
                                         .speed = 2400,
                                         .name = "JANE DOE",
                                         .graphics = c.graphics,
                                         .lines = 20,
                                         .filler = "X"}));
  // A UTF-8 terminal's answer, there for whoever asks.
  h.driver.Receive("\x1b[1;2R", 15);
  h.session.AdoptSwitches(setup::ParseCommandLine(c.args));
  ASSERT_EQ(h.Run([this] { setup::DoorStartup(h.session); }), -1);

  const std::string sent = h.Sent();
  const std::string probe =
      std::string(term::kEncodingProbe) + std::string(term::kEncodingProbeErase);
  const auto& calls = h.driver.calls;
  if (c.asked) {
    // First of all, right after the port was opened.
    EXPECT_EQ(sent.substr(0, probe.size()), probe);
    EXPECT_EQ(calls.back(), "SetEncoding UTF-8");
  } else {
    EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\xE2\xA3\xBF"), std::string::npos) << sent;
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& call) { return call.rfind("SetEncoding", 0) == 0; }),
        0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Callers, EncodingDetectionStartupTest,
    ::testing::Values(DetectionCase{"AnsiCallerIsAsked", {"/E"}, "GR", true},
                      DetectionCase{"LowerCaseSwitch", {"/e"}, "GR", true},
                      DetectionCase{"RipCallerHasAnAnsiTerminal", {"/E"}, "RIP", true},
                      DetectionCase{"PlainCallerIsNeverAsked", {"/E"}, "NG", false},
                      DetectionCase{"ForcedUtf8IsNotAsked", {"/E", "/U"}, "GR", false},
                      DetectionCase{"WithoutTheSwitchNobodyIsAsked", {}, "GR", false},
                      DetectionCase{"LocalModeIsNotAsked", {"/E", "/L"}, "GR", false}),
    [](const ::testing::TestParamInfo<DetectionCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(EncodingSwitchTest, IsReadApartFromTheUtf8Switch) {
  const setup::CommandLineSwitches c = setup::ParseCommandLine({"/E"});
  EXPECT_TRUE(c.DetectEncoding);
  EXPECT_FALSE(c.Utf8Caller);
  const setup::CommandLineSwitches d = setup::ParseCommandLine({"/U"});
  EXPECT_FALSE(d.DetectEncoding);
  EXPECT_TRUE(d.Utf8Caller);
}

}  // namespace
