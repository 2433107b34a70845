// SPDX-License-Identifier: MIT
#include "setup/read_dropfile.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"

namespace setup {

namespace {

using namespace platform::literals;

inline constexpr int16_t kMaxTimeLeft = 999;

// Where the drop files are: the /P path, else the current directory.
std::string DropFileDirectory(const Session& s) {
  const std::string& path = s.Config.DropFilePath;
  if (platform::IsAbsolutePath(path)) return path;
  std::string dir = s.WorkingDirectory;
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir + path;
}

// The same as a full path, for the SysOp's trace.
std::string FullDropFileDirectory(const Session& s) {
  std::string dir = DropFileDirectory(s);
  if (platform::IsAbsolutePath(dir)) return dir;
  std::string here = platform::CurrentDirectory();
  if (!here.empty() && !platform::IsPathSeparator(here.back())) here.push_back('/');
  return here + dir;
}

// The names looked for and why each could not be read, for the trace.
using Misses = std::vector<std::pair<std::string, int>>;

// BBSes write "door.sys" as often as "DOOR.SYS". A drop file that is
// refused (a link, not a regular file, over the size cap) counts as one that
// is not there, and the log says why.
std::optional<std::string> ReadDropFileBytes(Session& s, const std::string& name, Misses& misses) {
  const auto path = platform::FindCaseInsensitive(DropFileDirectory(s) + name);
  if (!path) {
    misses.emplace_back(name, ENOENT);
    return std::nullopt;
  }
  errno = 0;
  auto bytes = platform::ReadFileBytes(*path);
  if (!bytes) {
    const int err = errno ? errno : EIO;
    misses.emplace_back(path->substr(DropFileDirectory(s).size()), err);
    if (err == ELOOP || err == EISDIR || err == ENXIO || err == EFBIG)
      s.LogWrite("Cannot use " + *path + ": it " + platform::FileErrorText(err) + ".");
  }
  return bytes;
}

void ApplyLocalModeValues(Session& s) {
  CallerInfo& c = s.Caller;
  if (!s.Env.args.empty()) {
    const int32_t node = ParseNumber(s.Env.args[0]);
    if (static_cast<int16_t>(node) > 0) c.NodeNumber = static_cast<uint8_t>(node);
  }
  c.UserName.clear();
  c.Emulation = 3;
  c.TimeLeft = 120;
  c.UserSecurity = 255;
}

bool TryDoorSys(Session& s, Misses& misses) {
  s.LocalLine("Opening DOOR.SYS...");
  const auto bytes = ReadDropFileBytes(s, "DOOR.SYS", misses);
  if (!bytes) {
    s.LocalLine("DOOR.SYS not found.");
    return false;
  }
  ParseDoorSys(*bytes, s.Caller);
  return true;
}

bool TryDorinfo(Session& s, Misses& misses) {
  const uint8_t node = s.Caller.NodeNumber;
  auto bytes = ReadDropFileBytes(s, "DORINFO" + std::to_string(node) + ".DEF", misses);
  // Nodes 10 and up are often written with one character: a hex digit, and
  // letters on from there (DORINFOA.DEF for node 10).
  if (!bytes && node >= 10 && node <= 35) {
    const std::string letter(1, static_cast<char>('A' + (node - 10)));
    bytes = ReadDropFileBytes(s, "DORINFO" + letter + ".DEF", misses);
  }
  // Some hosts keep one digit and let node 10 wrap round to 0.
  if (!bytes && node == 10) bytes = ReadDropFileBytes(s, "DORINFO0.DEF", misses);
  if (!bytes) return false;
  ParseDorinfo(*bytes, s.Caller);
  return true;
}

bool TryDoor32Sys(Session& s, Misses& misses) {
  const auto bytes = ReadDropFileBytes(s, "DOOR32.SYS", misses);
  if (!bytes) return false;
  ParseDoor32Sys(*bytes, s.Caller);
  return true;
}

void Rule(Session& s, int right) {
  while (s.Term.console.WhereX() < right) s.Term.console.Write("─"_cp);
}

void Sides(Session& s, int row, int left, int right) {
  s.Term.console.GotoXY(left, row);
  s.Term.console.Write("│"_cp);
  s.Term.console.GotoXY(right, row);
  s.Term.console.Write("│"_cp);
}

[[noreturn]] void DropFileErrorBox(Session& s, std::string_view message) {
  platform::Console& con = s.Term.console;
  const int len = static_cast<int>(message.size());
  const int left = (70 - len) / 2;
  const int right = (len + 92) / 2;

  con.ClrScr();
  con.GotoXY(left, 2);
  con.TextColor(4);
  con.Write("┌─┤ "_cp);
  con.TextColor(15);
  con.Write("Error ");
  con.TextColor(4);
  con.Write("├"_cp);
  Rule(s, right);
  con.Write("┐"_cp);
  Sides(s, 3, left, right);
  Sides(s, 4, left, right);
  con.GotoXY((82 - len) / 2, 4);
  con.TextColor(14);
  con.Write(message);
  con.TextColor(4);
  Sides(s, 5, left, right);
  con.GotoXY(left, 6);
  con.Write("└"_cp);
  Rule(s, right);
  con.Write("┘"_cp);
  con.LineBreak();

  // The three rising tones; the terminal's bell stands in for the speaker.
  for (int ms : {120, 120, 200}) {
    con.Write(7);
    s.LocalPause(ms);
  }
  s.LocalPause(1500);
  platform::EndProgram(0);
}

}  // namespace

void ReadDropFile(Session& s) {
  CallerInfo& c = s.Caller;
  c.ComPort = s.Config.ComPort;
  c.NodeNumber = s.Config.NodeNumber;
  c.LocalMode = s.Config.LocalMode;
  c.BaudRate = 0;

  if (c.LocalMode) {
    ApplyLocalModeValues(s);
  } else if (Misses misses;
             !TryDoorSys(s, misses) && !TryDorinfo(s, misses) && !TryDoor32Sys(s, misses)) {
    // Names that are simply absent share one reason; a file that is there
    // but cannot be read gets its own.
    std::string tried;
    for (size_t i = 0; i < misses.size(); ++i) {
      tried += misses[i].first;
      if (i + 1 == misses.size() || misses[i + 1].second != misses[i].second)
        tried += ": " + SystemReason(misses[i].second);
      if (i + 1 < misses.size()) tried += ", ";
    }
    s.Trace("no drop file in " + FullDropFileDirectory(s) + " (" + tried +
            "); have the BBS write one there, or name its directory with /P");
    DropFileErrorBox(s, "No drop file found!");
  }

  if (c.NodeNumber == 0) c.NodeNumber = 1;
  if (c.TimeLeft > kMaxTimeLeft) c.TimeLeft = kMaxTimeLeft;

  // The configuration's copies of the shared fields follow the drop file.
  s.Config.ComPort = c.ComPort;
  s.Config.NodeNumber = c.NodeNumber;
  s.Config.LocalMode = c.LocalMode;
}

}  // namespace setup
