// SPDX-License-Identifier: MIT
// Start-up over fakes: DEZEVOZ.CFG and the drop file are real files in the
// harness's temporary directory, the caller's line is the fake driver. The
// set-up layer's tests run it over a SessionHarness, the door's over a
// DoorHarness (the same start-up, with the door's state beside it).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/program.h"
#include "setup/config.h"
#include "setup/startup.h"
#include "tests/support/door_sys.h"
#include "tests/support/session_harness.h"

namespace test {

inline constexpr std::string_view kLogDot = [] {
  using namespace platform::literals;
  return "∙"_cp;
}();

// What every log line of these start-ups begins with: nothing in them moves
// the fake clock past the minute.
inline const std::string kStartupLogPrefix = "05/03/1996 12:00 " + std::string(kLogDot);
// The banner a new log file opens with on the fake clock's day.
inline const std::string kStartupLogBanner =
    "            ***  DezEvoz Log File was created on 05/03/1996.  ***\r\n\r\n";

// The 20 lines of a DOOR.SYS with the fields the door reads.
inline std::string StartupDoorSys(const std::string& port, const std::string& baud,
                                  const std::string& name, const std::string& graphics = "GR") {
  return DoorSys({.port = port,
                  .speed = std::stoi(baud),
                  .name = name,
                  .graphics = graphics,
                  .lines = 20,
                  .filler = "X"});
}

template <typename Harness>
class StartupFixture : public ::testing::Test {
 protected:
  StartupFixture() { config = BeforeStartup(h); }

  // Writes DEZEVOZ.CFG from config and runs DoorStartup with args; the exit
  // code when it ends the program, -1 when it returns.
  int Start(const std::vector<std::string>& args) {
    h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
    h.session.AdoptSwitches(setup::ParseCommandLine(args));
    return h.Run([this] { setup::DoorStartup(h.session); });
  }
  // A remote ANSI caller on COM1 at 2400 from DOOR.SYS, started.
  void StartRemote() {
    h.dir.Write("DOOR.SYS", StartupDoorSys("COM1:", "2400", "JANE DOE"));
    ASSERT_EQ(Start({}), -1);
    // What StartVisit does next: the local screen goes through the interpreter.
    h.term.out.LocalAnsi = true;
  }
  // Ends the program from inside the run, as any routine that does not return.
  int End(int code = 0) {
    return h.Run([code] { platform::EndProgram(code); });
  }

  Harness h{kBeforeStartup};
  setup::DoorConfig config;
};

// Start-up with the fatal-error handler installed.
template <typename Harness>
class FatalErrorFixture : public StartupFixture<Harness> {
 protected:
  FatalErrorFixture() { setup::InstallFatalErrorHandler(this->h.session); }
  int Raise(int code) {
    return this->h.Run([code] {
      throw platform::FatalError{platform::RuntimeError{code, 0x1A2B, 0x00C4, ""}};
    });
  }
};

}  // namespace test
