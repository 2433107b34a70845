// SPDX-License-Identifier: MIT
#include "setup/startup.h"

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "comm/port.h"
#include "comm/transport.h"
#include "platform/cp437.h"
#include "platform/console_socket.h"
#include "platform/files.h"
#include "setup/log.h"
#include "setup/read_config.h"
#include "setup/read_dropfile.h"
#include "term/cursor.h"
#include "term/encoding_probe.h"
#include "term/output.h"
#include "term/visit.h"
#include "term/wait.h"

namespace setup {

using namespace platform::literals;

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// Searched from the top by RuntimeErrorText; a code without an entry, such as 217, is shown as its
// number.
constexpr ErrorText kRuntimeErrors[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

// Fills the digits from the right, four bits at a time, so leading zeros remain: 0x1A2 gives
// "01A2".
std::string Hex4(uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[v & 0xF];
    v = static_cast<uint16_t>(v >> 4);
  }
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Only an ANSI terminal answers a cursor position request; a plain one would
// show the probe as text. /U says the caller speaks UTF-8 whatever a
// terminal would answer.
bool AsksForEncoding(const Session& s) {
  return s.Config().DetectEncoding && !s.Config().Utf8Caller && s.Caller().Emulation >= 3;
}

// What to do about a file that could not be used, by the system's reason.
std::string FileFix(const Session& s, int err, const std::string& path) {
  const std::string dir = DirectoryForShell(platform::DirectoryOf(path));
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "let the user the BBS runs the door as read and write " + path + " and " + dir +
             " (check with: dezevoz-config check " + DirectoryForShell(s.DoorDirectory()) +
             " --user NAME)";
    case ENOSPC:
      return "free some space on the file system of " + dir;
    case EFBIG:
      // Under a file-size limit (ulimit -f) the write fails rather than
      // ending the door.
      return "raise the file-size limit the door is started under (ulimit -f), or make " + path +
             " smaller";
    case EISDIR:
      return "remove the directory that stands at " + path;
    case ENOENT:
    case ENOTDIR:
      return "create the directory " + dir + " or correct the path";
    default:
      return "check " + path + " and the disk it is on";
  }
}

[[noreturn]] void FossilFailure(Session& s, int err) {
  auto& console = s.Term.console;
  console.LineBreak();
  std::string rule;
  for (int i = 0; i < 51; ++i) rule += "─"_cp;
  s.LocalLine(std::string(13, ' ') + std::string("┌"_cp) + rule + std::string("┐"_cp));
  s.LocalLine("             │  Unable to initialise the FOSSIL driver.  Please  │"_cp);
  s.LocalLine("             │ check to make sure that it is installed properly. │"_cp);
  s.LocalLine(std::string(13, ' ') + std::string("└"_cp) + rule + std::string("┘"_cp));
  s.LogWrite("FOSSIL initialisation failure.  Terminating program.");
  s.LogWrite("");
  std::string line = s.LineDescription();
  if (!line.empty() && line.back() == '.') line.pop_back();
  line = "cannot open the caller's line (" + line + ")";
  if (err != 0) line += ": " + SystemReason(err);
  // The log has the failure already, and the line's own reason above it.
  s.Trace(line +
              "; start the door with /X when the BBS gives it the caller's pty, /H<fd> for an "
              "inherited telnet socket, /I<fd> for a raw one, /S<port> for a host that listens "
              "for the door, or /D<device> for a serial device the BBS user may open",
          Session::TraceLog::kNot);
  // A signal cuts the pause short but ends nothing else: the visit never
  // began, so there is no exit to log and the exit code stays the failure's.
  s.LocalPause(1500);
  platform::EndProgram(1);
}

// The report of a fatal run-time error, on both screens and in the log. It
// goes out before the port is closed so the caller sees it too.
void ReportFatal(Session& s, const platform::RuntimeError& error) {
  if (!s.FirstFatalReport()) return;
  const std::string d = std::to_string(error.code);
  const std::string where = Hex4(error.segment) + ":" + Hex4(error.offset);
  // A lost line must not stop the report: the piece it cut off and the rest
  // still reach the local screen, and the log.
  auto write = [&](auto&& f) {
    try {
      f();
    } catch (const platform::ProgramExit&) {
      term::SetLocalMode(s.Term, true);
      f();
    }
  };
  // The log may be what failed (a full disk): a second failure there must
  // not cut the report short nor keep the port from closing.
  auto log = [&](std::string_view message) {
    try {
      s.LogWrite(message);
    } catch (const platform::FatalError&) {
    }
  };
  write([&] { term::WriteText(s.Term, "\x1b[0m\x1b[2JRuntime Error (" + d + "): "); });
  std::string trace = "run-time error " + d + " (" + RuntimeErrorText(error.code) + ") at " +
                      where + (error.where.empty() ? "" : " [" + error.where + "]");
  if (!error.path.empty()) {
    // The file and what was done to it; the log is told too, unless the log
    // is what failed.
    const std::string what =
        error.operation + " " + error.path + ": " + SystemReason(error.system_error);
    if (error.path != s.Config().LogFileName)
      log("Could not " + platform::EscapedText(what) + ".");
    trace += ": could not " + what + "; " + FileFix(s, error.system_error, error.path);
  }
  s.Trace(trace, Session::TraceLog::kNot);
  log("Runtime error #" + d + " at " + where);
  log("");
  write([&] { term::WriteLine(s.Term, RuntimeErrorText(error.code)); });
  write([&] { term::WriteLine(s.Term, "Address = " + where); });
}

// The caller's line as the switches and the drop file name it, on the port.
// A port that has its line already (a test's double) keeps it.
void AttachCallersLine(Session& s) {
  if (s.Term.port.HasLine()) return;
  comm::TransportRequest request;
  request.local = s.Caller().LocalMode;
  request.stdio = s.Config().StdioCaller;
  request.socket_handle = s.Config().SocketHandle;
  request.raw_socket_handle = s.Config().RawSocketHandle;
  request.host_socket = s.Config().HostSocket;
  request.door32_comm_type = s.Caller().CommType;
  request.door32_handle = s.Caller().CommHandle;
  request.serial_device = s.Config().SerialDevice;
  request.com_port = s.Caller().ComPort;
  request.utf8 = s.Config().Utf8Caller;
  request.switch_error = s.Config().LineSwitchError;
  comm::Transport transport = comm::MakeTransport(request);
  s.DescribeLine(transport.description);
  // The SysOp must learn why the line is missing; the failure box that
  // follows says only that the port did not open.
  if (!transport.error.empty()) {
    s.LocalLine(transport.error);
    s.LogWrite(platform::EscapedText(transport.error));
  }
  s.Term.port.Attach(std::move(transport.driver), std::move(transport.source));
}

// What the switches and the configuration make of the caller the drop file
// gave; the rest of the visit reads the caller as left here.
void SettleCaller(Session& s) {
  CallerInfo c = s.Caller();
  // /X, /H, /I and /S put the caller on their channel whatever port the
  // drop file names; BBSes write COM0: and COM1: for telnet nodes alike.
  const DoorConfig& config = s.Config();
  const comm::LineSwitches line{config.StdioCaller, config.SocketHandle, config.RawSocketHandle,
                                !config.HostSocket.empty(), !config.LineSwitchError.empty()};
  if (comm::SwitchesForceRemote(config.LocalMode, line)) c.LocalMode = false;

  if (c.UserName.empty()) c.UserName = config.SysopName.substr(0, 30);
  c.UserName = TrimRight(c.UserName);
  // A RIP caller is a local one only, whose visit opens no line.
  if (config.RipOption && c.LocalMode) c.Emulation = 5;
  if (c.NodeNumber == 0) c.NodeNumber = 1;
  s.AdoptCaller(std::move(c));
}

}  // namespace

std::string RuntimeErrorText(int code) {
  for (const ErrorText& e : kRuntimeErrors)
    if (e.code == code) return e.text;
  return std::to_string(code);
}

void ExitRoutine(Session& s, platform::ExitState& state) {
  if (state.error) ReportFatal(s, *state.error);
  // The session's LocalMode, not the terminal's copy: a report that met a
  // dead line switched that copy to local, and the port must still close.
  if (!s.LocalMode()) {
    if (s.Term.port.PortOpened()) s.Term.port.ComDrainOutput();
    s.Term.port.ComClose(s.Caller().ComPort);
  }
  if (s.Term.console.VideoMode() != s.SavedVideoMode())
    s.Term.console.SetVideoMode(s.SavedVideoMode());
  term::ShowCursor(s.Term);
  term::FlushOutput(s.Term);
}

void InstallFatalErrorHandler(Session& s) {
  s.Exits.Install([&s](platform::ExitState& state) {
    if (!state.error) return;
    ReportFatal(s, *state.error);
    state.error.reset();
    state.exit_code = 0;
  });
}

void DoorStartup(Session& s) {
  term::Terminal& t = s.Term;

  s.SaveVideoMode(static_cast<uint16_t>(t.console.VideoMode()));
  term::ResetTerminal(t);

  s.Exits.Install([&s](platform::ExitState& state) { ExitRoutine(s, state); });

  s.SetDoorDirectory(platform::DirectoryPrefix(platform::DirectoryOf(s.ProgramPath())));
  ReadConfig(s, "DEZEVOZ.CFG");

  term::StartVisitScreen(t, s.Config().LocalScreenOff);

  ReadDropFile(s);
  SettleCaller(s);

  if (!s.Caller().LocalMode) {
    AttachCallersLine(s);
    errno = 0;
    t.port.OpenRemotePort(s.Caller().ComPort, s.Config().LockedBaudRate, s.Caller().BaudRate);
    const int open_error = errno;
    // The caller is remote from the open on, also for the failure box's pause.
    term::SetLocalMode(t, false);
    if (!t.port.PortOpenOk()) FossilFailure(s, open_error);
    if (AsksForEncoding(s)) term::DetectCallerEncoding(t);
  }

  term::BeginVisit(t, s.TerminalSettings(), s.Config().NetworkDos);

  if (s.SysopConsole() != nullptr) {
    std::string error;
    if (s.SysopConsole()->Open(s.DoorDirectory(), s.NodeNumber(), error) !=
        platform::ConsoleListener::Result::kListening)
      s.LogWrite("SysOp console not available: " + platform::EscapedText(error) + ".");
  }
}

}  // namespace setup
