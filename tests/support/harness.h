// SPDX-License-Identifier: MIT
// Whole doors built from fakes, for tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/door.h"
#include "comm/port.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/program.h"
#include "platform/random.h"
#include "setup/session.h"
#include "term/terminal.h"
#include "term/terminal_state.h"
#include "tests/support/caller_screen_check.h"
#include "tests/support/door_sys.h"
#include "tests/support/fakes.h"

namespace test {

// path as this system writes the paths the door joins: on Windows with "\"
// for every "/" (a TempDir's path has "/"), on Linux as it is.
inline std::string SystemPath(const std::string& path) {
  const std::string dir = platform::DirectoryOf(path);
  return platform::DirectoryPrefix(dir) + path.substr(dir.size());
}

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  // An existing directory ("/"-terminated), used but not removed.
  explicit TempDir(std::string existing) : path_(std::move(existing)), owned_(false) {}
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory with a trailing "/".
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + std::string(name); }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
  bool owned_ = true;
};

// Hooks that record log lines; the shutdown ends the run as ProgramExit.
class RecordingHooks : public term::DoorHooks {
 public:
  void LogWrite(std::string_view message) override { log.emplace_back(message); }
  [[noreturn]] void DoorShutdown() override;
  std::vector<std::string> log;
  int shutdowns = 0;
};

// The fakes at every edge of the terminal layer, and the terminal over
// them. The visit starts when they are built, as start-up would record it.
struct FakeTerminal {
  FakeTerminal();
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;
  FakeClock clock;
  FakeWaiter waiter{clock};
  FakeKeyboard keyboard{clock};
  FakeDriver driver{clock};
  platform::Console console;
  platform::NullPresenter presenter;
  comm::SerialPort port{driver};
  platform::Random random;
  term::Terminal term{console, keyboard, clock, waiter, presenter, port, random};

  // Takes what the caller was sent so far.
  std::string Sent() { return driver.TakeSent(); }
};

// The terminal layer over fakes. Remote by default (ANSI, a carrier, no
// local mode) so that the caller's bytes are recorded.
struct TermHarness : FakeTerminal {
  TermHarness();
  RecordingHooks hooks;
  CallerScreenCheck caller_screen{driver, waiter, term};

  // Makes the caller an ANSI (level 3) or ASCII (level 1) caller on a line.
  void Remote(uint8_t emulation = 3);
  void Local();
};

// A whole door over fakes in a temporary door directory, with the real
// set-up layer (log, shutdown) and application state.
struct DoorHarness : FakeTerminal {
  DoorHarness();
  // A door over fakes in an existing door directory (several visits, one
  // directory).
  explicit DoorHarness(std::string existing_dir);
  TempDir dir;
  platform::ExitChain exits;
  setup::Session session;
  app::Door door{session};
  // The lines a failure left for the SysOp's system log, in order.
  std::vector<std::string> traces;
  CallerScreenCheck caller_screen{driver, waiter, term};

  // A remote caller of the given level with a carrier, the door directory set,
  // the terminal told; the log goes to LOG.TXT in the directory.
  void Remote(uint8_t emulation = 3);
  void Local();
  std::string Log() const;
  void Init();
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

// Readies h for a start-up test: the caller is left for start-up to decide
// anew, and the configuration returned (to be written as DEZEVOZ.CFG) names
// the SysOp and the board and keeps the log and bulletins in h's directory.
setup::DoorConfig BeforeStartup(DoorHarness& h);

// Compares actual with the golden file under tests/data/golden. With
// DEZEVOZ_UPDATE_GOLDEN=1 in the environment the file is rewritten from actual
// first (after a deliberate change; review the result before committing).
void ExpectGolden(const std::string& name, const std::string& actual);

// What MoveCursor sends an ANSI caller for column col, row row.
inline std::string At(int col, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}
inline std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// What the caller reads once every CSI sequence (colours, cursor moves,
// clears) is taken out.
std::string Plain(const std::string& sent);
// The text without its colour sequences (ESC [ digits and ; m), which class
// colouring scatters through a text; other sequences stay.
std::string WithoutColours(const std::string& sent);

// A 52-line DOOR.SYS for a caller on COM1 (CR LF line ends); lines the door
// does not read hold "0".
std::string DoorSysText(const std::string& name, int minutes, bool ansi, int speed = 38400,
                        int security = 100);

// Bytes of a file under tests/data.
std::string TestData(std::string_view relative);
std::string TestDataPath(std::string_view relative);

}  // namespace test
