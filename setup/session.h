// SPDX-License-Identifier: MIT
// The door's set-up layer context: configuration, caller, start-up and
// shutdown. It is the terminal layer's DoorHooks (the log and the shutdown).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console_socket.h"
#include "platform/program.h"
#include "setup/config.h"
#include "setup/dropfile.h"
#include "term/terminal.h"

namespace setup {

class Session : public term::DoorHooks {
 public:
  Session(term::Terminal& terminal, platform::ExitChain& exit_chain, std::string program_path)
      : Term(terminal), Exits(exit_chain), ProgramPath(std::move(program_path)) {
    Term.hooks = this;
  }

  term::Terminal& Term;
  platform::ExitChain& Exits;
  // The full path of the running program.
  std::string ProgramPath;

  // What the command line said, as the entry point parsed it before the
  // visit; ReadConfig lays the configuration file under it.
  const CommandLineSwitches& Switches() const { return switches_; }
  void AdoptSwitches(CommandLineSwitches switches) { switches_ = std::move(switches); }

  // The configuration: the file's values under the command line's, as
  // ReadConfig laid them. ComPort, NodeNumber and LocalMode: the
  // configuration holds what the command line said, the caller what the
  // visit uses, once ReadDropFile has filled it in from those (CallerKnown).
  const DoorConfig& Config() const { return config_; }
  void AdoptConfig(DoorConfig config) { config_ = std::move(config); }
  CallerInfo Caller;
  bool CallerKnown = false;
  // The node the visit runs on: the caller's, or before the drop file was
  // read the command line's.
  int NodeNumber() const;
  // Whether the caller sits at the local console: the caller's, or before
  // the drop file was read the switch /L.
  bool LocalMode() const { return CallerKnown ? Caller.LocalMode : config_.LocalMode; }
  std::string DoorDirectory;  // ends in a separator
  uint16_t SavedVideoMode = 0;
  // Paths of the files the door looks for, relative to the current directory
  // unless absolute (tests point them at a temporary directory).
  std::string WorkingDirectory;  // "" = the process's current directory
  // The node's console socket, opened at the end of start-up once the door
  // directory and the node are known; none in tests.
  platform::SysopConsole* SysopConsole = nullptr;
  // A fatal error report already went out (before the port was closed).
  bool FatalReported = false;
  // Where a failure's one plain line goes besides the screen: the system log
  // and, after the visit, standard error (the entry point sets it).
  std::function<void(std::string_view)> ReportTrace;
  // What the transport said of the caller's line when it was chosen.
  std::string LineDescription;
  // Brings the bulletins up to a note saved during the visit that they do
  // not show yet (the application sets it). The normal way out runs it
  // before logging the exit, while the node flag still keeps other nodes
  // out.
  std::function<void()> PublishChangedNote;

  // Whether a failure's line also goes to the activity log: not where the
  // failure's own entries already stand there.
  enum class TraceLog : bool { kAlso, kNot };
  // One line that says what failed, where, why and what to do about it,
  // with the node number in front; control bytes in it (a path may hold
  // any) escaped. It goes where ReportTrace sends it and, once the
  // configuration has named it, to the activity log.
  void Trace(std::string_view text, TraceLog log = TraceLog::kAlso);

  // term::DoorHooks
  void LogWrite(std::string_view message) override;
  [[noreturn]] void DoorShutdown() override;

  // Start-up messages reach the SysOp alone (the caller's line is not open
  // yet): one line on the local console, and a pause that lets the SysOp read
  // it before the exit routines restore the screen.
  void LocalLine(std::string_view text);
  void LocalPause(int ms);

  // The caller and configuration values the terminal layer reads.
  term::TermSettings TerminalSettings() const;
  // Tells the terminal layer those values.
  void PublishToTerminal();

 private:
  CommandLineSwitches switches_;
  DoorConfig config_;
};

// The one normal way out: the bulletins brought up to date, the exit logged,
// the bottom row cleared, exit code 0; the exit routines then run (the node
// flag's among them). (A free function, so callers see that it does not
// return.)
[[noreturn]] void DoorShutdown(Session& s);

// The system's reason for err ("No such file or directory").
std::string SystemReason(int err);
// The path of a directory as the SysOp types it into a shell: without its
// final separator, quoted where the shell would read it otherwise.
std::string DirectoryForShell(const std::string& dir);
// Whether program_path is the door where make install put it: it serves
// door directories through their links and is none itself.
bool IsInstalledProgram(const std::string& program_path);
// For a door started as its installed program, what to do instead of
// writing the missing files beside it: make a door directory and start the
// door through its link. nullopt for a door started through its door
// directory.
std::optional<std::string> InstalledProgramAdvice(const Session& s);

}  // namespace setup
