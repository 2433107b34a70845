// SPDX-License-Identifier: MIT
// The door program: builds the platform services for the machine it runs on,
// the terminal, set-up and note application layers on top of them, and runs
// one visit. Every way out ends in the exit chain.
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu.h"
#include "app/version_stamp.h"
#include "comm/port.h"
#include "comm/transport.h"
#include "dezevoz_version.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_socket.h"
#include "platform/cp437.h"
#include "platform/multi_console.h"
#include "platform/program.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "platform/system_log.h"
#include "platform/tty.h"
#include "platform/waiter.h"
#include "setup/config.h"
#include "setup/session.h"
#include "setup/startup.h"
#include "term/multitasker.h"
#include "term/terminal.h"
#include "term/visit.h"

namespace {

// Kept in the program file although nothing here reads it: dezevoz-config
// does, in the file.
[[gnu::used]] constexpr char kVersionStamp[] = "\nDEZEVOZ_DOOR_VERSION=" DEZEVOZ_VERSION "\n";
static_assert(std::string_view(kVersionStamp).starts_with(app::kVersionMark));

constexpr const char* kUsage =
    "DezEvoz v" DEZEVOZ_VERSION
    " - Qel Note to the Next User, a BBS door\n"
    "\n"
    "usage: dezevoz [NODE] [switches]\n"
    "\n"
    "  /L          local mode: the caller sits at this terminal (standard input\n"
    "              and output), no drop file\n"
    "  /N<node>    node number (DORINFO<node>.DEF; nodes 10-36 also DORINFO0.DEF or\n"
    "              one letter, see the README); in local mode NODE may come first\n"
    "  /P<path>    directory of the drop file (DOOR.SYS, DORINFOn.DEF, DOOR32.SYS)\n"
    "  /C<port>    COM port (replaced by the drop file)\n"
    "  /M<xx>      configuration suffix: DEZEVOZxx.CFG\n"
    "  /B<speed>   lock the line speed (overrides the configuration)\n"
    "  /R          RIP caller in local mode\n"
    "  /V          local screen off (the SysOp's screen does not mirror the caller)\n"
    "  /W          network DOS (kept for old command lines)\n"
    "  /X          the caller is on standard input and output (a pty from the BBS)\n"
    "  /H<fd>      the caller's telnet socket is descriptor <fd>\n"
    "  /I<fd>      the caller's raw socket is descriptor <fd> (the host speaks telnet)\n"
    "  /S<port>    connect to the host listening on 127.0.0.1:<port>, raw; also\n"
    "              /S<address>:<port> for another loopback address, /S[::1]:<port>\n"
    "  /D<device>  serial device for the COM port (default /dev/ttyS<port-1>)\n"
    "  /U          the caller's terminal speaks UTF-8\n"
    "  /E          ask an ANSI caller's terminal whether it speaks UTF-8 (else CP437)\n"
    "\n"
    "/H and /I take a connected socket, /S a port: anything else (an empty value, a\n"
    "listening or unconnected socket) is reported, and the door exits with code 1.\n"
    "\n"
    "The door reads DEZEVOZ.CFG from the current directory or its door directory\n"
    "(the directory it was started through); make one with: dezevoz-config init DIR\n";

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h" || a == "/?" || a == "-?") return true;
  return false;
}

bool WantsVersion(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--version") return true;
  return false;
}

// Standard error that leads to the caller must not get the SysOp's lines.
bool StandardErrorIsTheCallersLine(const setup::Session& s) {
  if (s.Config().StdioCaller && (platform::SameFile(2, 0) || platform::SameFile(2, 1))) return true;
  // A line the BBS handed over: a socket named by a switch or by DOOR32.SYS,
  // or a serial line DOOR32.SYS names by its descriptor.
  const int handed_over_serial =
      s.Caller().CommType == 1 &&
              comm::ChooseDoor32SerialLine(s.Caller().CommHandle,
                                           comm::IsInheritedSerialLine(s.Caller().CommHandle)) ==
                  comm::Door32SerialLine::kHandle
          ? s.Caller().CommHandle
          : -1;
  for (int fd : {s.Config().SocketHandle, s.Config().RawSocketHandle,
                 s.Caller().CommType == 2 ? s.Caller().CommHandle : -1, handed_over_serial})
    if (fd >= 0 && platform::SameFile(2, fd)) return true;
  return false;
}

// The program's answer before any visit (help, the version, a local mode
// without a terminal), or nullopt when the visit may begin.
std::optional<int> AnswerBeforeAVisit(const std::vector<std::string>& args,
                                      const setup::CommandLineSwitches& switches) {
  if (WantsHelp(args)) return std::fputs(kUsage, stdout) < 0 ? 1 : 0;
  if (WantsVersion(args)) return std::puts("dezevoz " DEZEVOZ_VERSION) < 0 ? 1 : 0;
  // Local mode draws the caller's screen on this terminal and reads the keys
  // from it: into a pipe or a file the screen would vanish unseen, and keys
  // typed at a terminal left as it was would echo. Nothing has been touched
  // yet; the exit code is the one of a line that does not open.
  if (!switches.LocalMode) return std::nullopt;
  const char* missing = !platform::TtySession::IsTerminal(1)   ? "standard output"
                        : !platform::TtySession::IsTerminal(0) ? "standard input"
                                                               : nullptr;
  if (missing == nullptr) return std::nullopt;
  (void)std::fprintf(stderr,
                     "dezevoz: local mode (/L) needs a terminal, and %s is not one; start it on "
                     "a terminal, without a pipe or redirection\n",
                     missing);
  return 1;
}

// The local console is seen and typed on from the terminal the door was
// started from, when that is the SysOp's, and by a SysOp who attaches
// through the node's console socket (dezevoz-config attach).
struct SysopSide {
  SysopSide(platform::Clock& clock, bool on_tty)
      : sysop_tty(on_tty), tty_keyboard(0, clock), sysop_console(clock, platform::CurrentUserId()) {
    if (sysop_tty) {
      presenter.Add(tty_presenter);
      keyboard.Add(tty_keyboard);
    }
    presenter.Add(sysop_console);
    keyboard.Add(sysop_console);
    if (sysop_tty) tty.EnterRaw();
    // In raw mode Ctrl-C is a key; on a plain terminal it still ends the visit.
    platform::SignalWatch::SetInterruptEnds(!tty.IsRaw());
  }
  void WatchKeys(platform::PollWaiter& waiter) {
    if (sysop_tty) waiter.AddSource(tty_keyboard.WaitSource());
    waiter.AddSource(sysop_console.ListenSource());
    waiter.AddSource(sysop_console.ClientSource());
  }
  // The final picture, then the terminal's own settings back.
  void Finish(platform::Console& console) {
    presenter.Paint(console);
    sysop_console.Close();
    if (sysop_tty) tty_presenter.Finish(console);
    tty.Restore();
  }

  const bool sysop_tty;
  platform::TtySession tty{0};
  platform::TtyPresenter tty_presenter{1};
  platform::TtyKeyboard tty_keyboard;
  platform::SysopConsole sysop_console;
  platform::MultiPresenter presenter;
  platform::MultiKeyboard keyboard;
};

int RunVisit(const std::string& program_path, const setup::CommandLineSwitches& switches,
             bool sysop_tty) {
  platform::SignalWatch signals;
  signals.Install();
  platform::SystemClock clock;
  platform::Console console;
  SysopSide sysop(clock, sysop_tty);

  platform::PollWaiter waiter;
  sysop.WatchKeys(waiter);
  waiter.AddSource(
      {[&signals] { return signals.PollFd(); }, [] { return false; }, [] { return -1; }});

  // The caller's line is attached by start-up, once the switches and the
  // drop file have named it.
  comm::SerialPort port;
  waiter.AddSource(port.WaitSource());
  platform::Random random;
  term::Terminal term(console, sysop.keyboard, clock, waiter, sysop.presenter, port, random);
  term.signals = &signals;
  term::SetMultitasker(term, term::DetectMultitasker());

  platform::FailureTrace trace(platform::SystemLogSocket(), "dezevoz");
  platform::ExitChain exits;
  std::optional<setup::Session> visit;
  // Installed first, so it runs last: the SysOp's terminal gets the final
  // picture and then its own settings back, and below the picture the lines
  // that say what failed (unless standard error is the caller's line).
  exits.Install([&](platform::ExitState&) {
    // Asked while the line is still open: a line the BBS handed over is
    // closed with the port, before the lines below are written.
    const bool stderr_is_the_line = visit && StandardErrorIsTheCallersLine(*visit);
    port.Close();
    sysop.Finish(console);
    if (!stderr_is_the_line) trace.WriteToStandardError();
  });
  setup::Session& session = visit.emplace(term, exits, program_path);
  session.AdoptSwitches(switches);
  session.SetTraceReport([&trace](std::string_view line) { trace.Report(line); });
  setup::InstallFatalErrorHandler(session);
  session.AttachSysopConsole(&sysop.sysop_console);
  app::Door door(session);

  // However the visit ends, even by an exception nobody expected, the exit
  // routines run: the terminal is restored and the node flag handled.
  platform::ExitState state = platform::RunToExit([&door] { app::DoorMain(door); });
  exits.Run(state);
  return state.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReserveStandardDescriptors();
  platform::FailWritesPastTheFileSizeLimit();
  platform::ProgramEnvironment env;
  for (int i = 1; i < argc; ++i) env.args.emplace_back(argv[i]);
  env.program_path = platform::RunningProgramPath(argv[0]);
  // Whether this terminal is the SysOp's depends on the switches: with /X the
  // terminal on standard input is the caller's.
  const setup::CommandLineSwitches switches = setup::ParseCommandLine(env.args);
  if (const std::optional<int> answer = AnswerBeforeAVisit(env.args, switches)) return *answer;
  const bool sysop_tty = !switches.StdioCaller && platform::TtySession::IsTerminal(0) &&
                         platform::TtySession::IsTerminal(1);
  return RunVisit(env.program_path, switches, sysop_tty);
}
