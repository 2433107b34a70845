// SPDX-License-Identifier: MIT
#include "setup/session.h"

#include <cstring>
#include <string>

#include "dezevoz_install.h"
#include "platform/colour.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "setup/log.h"
#include "term/time_of_day.h"
#include "term/visit.h"

namespace setup {

namespace colour = platform::colour;

void Session::LogWrite(std::string_view message) {
  AppendLog(config_.LogFileName, message, term::TimeOfDay(Term));
}

void Session::DoorShutdown() {
  setup::DoorShutdown(*this);
}

void DoorShutdown(Session& s) {
  // However the visit ends, a note saved in it reaches the bulletins every
  // caller of the BBS reads, not only on View and Quit.
  s.PublishChangedNote();
  s.LogWrite(s.Caller().UserName + " exited DezEvoz.");
  s.LogWrite("");
  auto& console = s.Term.console;
  const int rows = term::ScreenRows(s.Term);
  console.SetWindow(1, rows);
  console.TextBackground(colour::kBlack);
  console.GotoXY(1, rows);
  console.ClrEol();
  platform::EndProgram(0);
}

std::string SystemReason(int err) {
  return err == 0 ? std::string("unknown error") : std::string(std::strerror(err));
}

std::string DirectoryForShell(const std::string& dir) {
  return dir.empty() ? std::string(".")
                     : platform::ShellWord(platform::DirectoryWithoutSeparator(dir));
}

bool IsInstalledProgram(const std::string& program_path) {
  const std::string dir = platform::DirectoryOf(program_path);
  const std::string installed = DEZEVOZ_DOOR_DIR;
  if (installed.empty()) return false;
  if (platform::IsAbsolutePath(installed))
    return DirectoryForShell(dir) == DirectoryForShell(installed);
  // PREFIX/lib/dezevoz/ with the tool in PREFIX/bin beside it: a door
  // directory that happens to end in the same names lacks the tool.
  const std::string tail = "/" + installed + "/";
  if (dir.size() < tail.size() || dir.compare(dir.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string tools = DEZEVOZ_TOOL_DIR;
  const std::string prefix = dir.substr(0, dir.size() - tail.size() + 1);
  return platform::PathExists((platform::IsAbsolutePath(tools) ? tools : prefix + tools) +
                              "/dezevoz-config");
}

std::optional<std::string> InstalledProgramAdvice(const Session& s) {
  if (!IsInstalledProgram(s.ProgramPath())) return std::nullopt;
  return "the door was started as its installed program " + s.ProgramPath() +
         ", which has no door directory of its own: make one with: dezevoz-config init DIR, "
         "then start the door through DIR/dezevoz";
}

void Session::Trace(std::string_view text, TraceLog log) {
  const int node = NodeNumber();
  // Paths are whatever the BBS, the SysOp or a stranger named: a line break
  // or an escape sequence in one must act on no terminal and start no line.
  const std::string line = "node " + std::to_string(node) + ": " + platform::EscapedText(text);
  if (report_trace_) report_trace_(line);
  // A log that the configuration has named is where the SysOp looks first.
  if (log == TraceLog::kAlso) LogWrite(line);
}

int Session::NodeNumber() const {
  const int node = caller_known_ ? caller_.NodeNumber : config_.NodeNumber;
  return node == 0 ? 1 : node;
}

void Session::LocalLine(std::string_view text) {
  Term.console.Write(text);
  Term.console.LineBreak();
}

void Session::LocalPause(int ms) {
  Term.presenter.Paint(Term.console);
  Term.waiter.Sleep(ms);
}

term::TermSettings Session::TerminalSettings() const {
  return setup::TerminalSettings(Term, config_, caller_);
}

term::TermSettings TerminalSettings(const term::Terminal& terminal, const DoorConfig& config,
                                    const CallerInfo& caller) {
  // What the terminal was told otherwise stays as it is.
  term::TermSettings t = term::Settings(terminal);
  t.Emulation = caller.Emulation;
  t.LocalMode = caller.LocalMode;
  t.LocalScreenOff = config.LocalScreenOff;
  t.ClassColours = config.ClassColours;
  t.InactivityTimeout = config.InactivityTimeout;
  t.StatusLineEnabled = config.StatusLineEnabled;
  t.BbsName = config.BbsName;
  t.UserName = caller.UserName;
  t.BaudRate = caller.BaudRate;
  t.TimeLeft = caller.TimeLeft;
  return t;
}

void Session::PublishToTerminal() {
  term::UpdateSettings(Term, TerminalSettings());
}

}  // namespace setup
