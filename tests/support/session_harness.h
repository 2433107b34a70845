// SPDX-License-Identifier: MIT
// The set-up layer over fakes, for tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/program.h"
#include "setup/session.h"
#include "tests/support/door_sys.h"
#include "tests/support/term_harness.h"

namespace test {

// The set-up layer over fakes in a temporary door directory: the real log,
// shutdown and exit routines, without the application's state.
struct SessionHarness : FakeTerminal {
  SessionHarness();
  // A door over fakes in an existing door directory (several visits, one
  // directory).
  explicit SessionHarness(std::string existing_dir);
  // A door whose start-up is still to come: no caller read yet (the
  // terminal is told of a remote ANSI caller all the same).
  struct BeforeStartupTag {};
  explicit SessionHarness(BeforeStartupTag /*unused*/);
  // A door started as the program at path, its directory a fresh one.
  struct ProgramAt {
    std::string path;
  };
  explicit SessionHarness(ProgramAt program);
  TempDir dir;
  platform::ExitChain exits;
  setup::Session session;
  // The lines a failure left for the SysOp's system log, in order.
  std::vector<std::string> traces;
  CallerScreenCheck caller_screen{driver, waiter, term};

  // A remote caller of the given level with a carrier, the door directory set,
  // the terminal told; the log goes to LOG.TXT in the directory.
  void Remote(uint8_t emulation = 3);
  void Local();
  // Changes the session's configuration: change gets the one in force, and
  // the session adopts what it leaves.
  template <typename F>
  void Configure(F&& change) {
    setup::DoorConfig config = session.Config();
    std::forward<F>(change)(config);
    session.AdoptConfig(std::move(config));
  }
  // Changes the session's caller the same way; the caller is then the
  // visit's.
  template <typename F>
  void ChangeCaller(F&& change) {
    setup::CallerInfo caller = session.Caller();
    std::forward<F>(change)(caller);
    session.AdoptCaller(std::move(caller));
  }
  std::string Log() const;
  void Init(bool caller_read = true);
  // Runs f as the door's entry point runs its work (through RunToExit);
  // returns the exit code when it ends the program (and runs the exit
  // chain), or -1 when it returns normally.
  template <typename F>
  int Run(F&& f) {
    bool returned = false;
    platform::ExitState st = platform::RunToExit([&] {
      f();
      returned = true;
    });
    if (returned) return -1;
    exits.Run(st);
    return st.exit_code;
  }
};

inline constexpr SessionHarness::BeforeStartupTag kBeforeStartup{};

// The configuration for a start-up test on h (made kBeforeStartup, so the
// caller is left for start-up to decide), to be written as DEZEVOZ.CFG: it
// names the SysOp and the board and keeps the log and bulletins in h's
// directory.
setup::DoorConfig BeforeStartup(SessionHarness& h);

// A 52-line DOOR.SYS for a caller on COM1 (CR LF line ends); lines the door
// does not read hold "0".
std::string DoorSysText(const std::string& name, int minutes, bool ansi, int speed = 38400,
                        int security = 100);

}  // namespace test
