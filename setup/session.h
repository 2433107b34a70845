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
      : Term(terminal), Exits(exit_chain), program_path_(std::move(program_path)) {
    Term.hooks = this;
  }

  // The services the session drives, fixed when it is made: what the set-up
  // and application layers do through them is the terminal's and the exit
  // chain's to guard, not a fact of the session's.
  term::Terminal& Term;
  platform::ExitChain& Exits;

  // Each fact below has one writer, the step that owns it; everyone else
  // reads.

  // The full path of the running program, from the entry point.
  const std::string& ProgramPath() const { return program_path_; }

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

  // The caller: what ReadDropFile read (or local mode gave), as start-up
  // then settled it. From the first adoption on, the caller's values are
  // the visit's.
  const CallerInfo& Caller() const { return caller_; }
  bool CallerKnown() const { return caller_known_; }
  void AdoptCaller(CallerInfo caller) {
    caller_ = std::move(caller);
    caller_known_ = true;
  }
  // The node the visit runs on: the caller's, or before the drop file was
  // read the command line's.
  int NodeNumber() const;
  // Whether the caller sits at the local console: the caller's, or before
  // the drop file was read the switch /L.
  bool LocalMode() const { return caller_known_ ? caller_.LocalMode : config_.LocalMode; }

  // The directory of the running program, ending in a separator, as
  // start-up found it: the door's data and display files live there.
  const std::string& DoorDirectory() const { return door_directory_; }
  void SetDoorDirectory(std::string dir) { door_directory_ = std::move(dir); }
  // The local screen mode found at start-up, restored at exit.
  uint16_t SavedVideoMode() const { return saved_video_mode_; }
  void SaveVideoMode(uint16_t mode) { saved_video_mode_ = mode; }
  // Paths of the files the door looks for, relative to the current directory
  // unless absolute: "" is the process's current directory (tests point it
  // at a temporary directory).
  const std::string& WorkingDirectory() const { return working_directory_; }
  void SetWorkingDirectory(std::string dir) { working_directory_ = std::move(dir); }
  // The node's console socket (the entry point attaches it), opened at the
  // end of start-up once the door directory and the node are known; none in
  // tests.
  platform::SysopConsole* SysopConsole() const { return sysop_console_; }
  void AttachSysopConsole(platform::SysopConsole* console) { sysop_console_ = console; }
  // Whether this is the first report of a fatal error: it goes out once
  // (before the port is closed), and then no more.
  bool FirstFatalReport() { return !std::exchange(fatal_reported_, true); }
  // Where a failure's one plain line goes besides the screen: the system log
  // and, after the visit, standard error (the entry point sets it).
  void SetTraceReport(std::function<void(std::string_view)> report) {
    report_trace_ = std::move(report);
  }
  // What the transport said of the caller's line when start-up chose it.
  const std::string& LineDescription() const { return line_description_; }
  void DescribeLine(std::string description) { line_description_ = std::move(description); }
  // Brings the bulletins up to a note saved during the visit that they do
  // not show yet (the application sets it). The normal way out runs it
  // before logging the exit, while the node flag still keeps other nodes
  // out.
  void SetNotePublisher(std::function<void()> publish) { publish_note_ = std::move(publish); }
  void PublishChangedNote() const {
    if (publish_note_) publish_note_();
  }

  // Whether a failure's line also goes to the activity log: not where the
  // failure's own entries already stand there.
  enum class TraceLog : bool { kAlso, kNot };
  // One line that says what failed, where, why and what to do about it,
  // with the node number in front; control bytes in it (a path may hold
  // any) escaped. It goes where the trace report sends it and, once the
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
  std::string program_path_;
  CommandLineSwitches switches_;
  DoorConfig config_;
  CallerInfo caller_;
  bool caller_known_ = false;
  std::string door_directory_;
  uint16_t saved_video_mode_ = 0;
  std::string working_directory_;
  platform::SysopConsole* sysop_console_ = nullptr;
  bool fatal_reported_ = false;
  std::function<void(std::string_view)> report_trace_;
  std::string line_description_;
  std::function<void()> publish_note_;
};

// The one normal way out: the bulletins brought up to date, the exit logged,
// the bottom row cleared, exit code 0; the exit routines then run (the node
// flag's among them). (A free function, so callers see that it does not
// return.)
[[noreturn]] void DoorShutdown(Session& s);

// The caller and configuration values the terminal layer reads, over what
// terminal t has in force otherwise.
term::TermSettings TerminalSettings(const term::Terminal& t, const DoorConfig& config,
                                    const CallerInfo& caller);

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
