// SPDX-License-Identifier: MIT
#include "setup/read_dropfile.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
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
  const std::string& path = s.Config().DropFilePath;
  if (platform::IsAbsolutePath(path)) return path;
  return platform::DirectoryPrefix(s.WorkingDirectory()) + path;
}

// The same as a full path, for the SysOp's trace.
std::string FullDropFileDirectory(const Session& s) {
  std::string dir = DropFileDirectory(s);
  if (platform::IsAbsolutePath(dir)) return dir;
  return platform::DirectoryPrefix(platform::CurrentDirectory()) + dir;
}

// The names looked for and why each could not be read, for the trace.
using Misses = std::vector<std::pair<std::string, std::string>>;

// BBSes write "door.sys" as often as "DOOR.SYS". A drop file that is
// refused (a link, not a regular file, over the size cap) counts as one that
// is not there, and the log says why.
// A name's spelling in the directory, checked before it is read: the reason
// it is not this node's, or nothing when it may be.
using SpellingCheck = std::optional<std::string> (*)(std::string_view found);

std::optional<std::string> AnySpelling(std::string_view /*found*/) {
  return std::nullopt;
}

std::optional<std::string> ReadDropFileBytes(Session& s, const std::string& name, Misses& misses,
                                             SpellingCheck check = AnySpelling) {
  const std::string dir = DropFileDirectory(s);
  const auto path = platform::FindCaseInsensitive(dir + name);
  if (!path) {
    misses.emplace_back(name, SystemReason(ENOENT));
    return std::nullopt;
  }
  const std::string found = path->substr(dir.size());
  if (std::optional<std::string> other = check(found)) {
    misses.emplace_back(found, *other);
    return std::nullopt;
  }
  errno = 0;
  auto bytes = platform::ReadFileBytes(*path);
  if (!bytes) {
    const int err = errno ? errno : EIO;
    misses.emplace_back(found, SystemReason(err));
    if (err == ELOOP || err == EISDIR || err == ENXIO || err == EFBIG)
      s.LogWrite("Cannot use " + platform::EscapedText(*path) + ": it " +
                 platform::FileErrorText(err) + ".");
  }
  return bytes;
}

void ApplyLocalModeValues(const Session& s, CallerInfo& c) {
  const int32_t node = s.Switches().FirstParameterNumber;
  if (static_cast<int16_t>(node) > 0) c.NodeNumber = static_cast<uint8_t>(node);
  c.UserName.clear();
  c.Emulation = 3;
  c.TimeLeft = 120;
  c.UserSecurity = 255;
}

bool TryDoorSys(Session& s, Misses& misses, CallerInfo& c) {
  s.LocalLine("Opening DOOR.SYS...");
  const auto bytes = ReadDropFileBytes(s, "DOOR.SYS", misses);
  if (!bytes) {
    s.LocalLine("DOOR.SYS not found.");
    return false;
  }
  ParseDoorSys(*bytes, c);
  return true;
}

// Hosts name the DORINFO of nodes 10 and up with one character, in one of
// two ways: letters from A for node 10, like a hex digit going on (A is 10,
// B is 11, ...), or 0 for node 10 and then lower-case letters from a for
// node 11. Looked up without regard to case, one letter then stands for two
// nodes: B is node 11 the one way and node 12 the other. A lower-case letter
// after an upper-case DORINFO (DORINFOb.DEF) is spelled as only the second
// way writes it, so it is never taken as the first way's, which would hand
// node 11 node 12's caller.
std::optional<std::string> SpelledAsTheSecondWay(std::string_view found) {
  constexpr std::string_view kStem = "DORINFO";
  if (found.size() <= kStem.size() || found.substr(0, kStem.size()) != kStem) return std::nullopt;
  const char letter = found[kStem.size()];
  if (letter < 'a' || letter > 'z') return std::nullopt;
  return "it names node " + std::to_string(letter - 'a' + 11);
}

bool TryDorinfo(Session& s, Misses& misses, CallerInfo& caller) {
  const uint8_t node = caller.NodeNumber;
  const auto name = [](char c) { return "DORINFO" + std::string(1, c) + ".DEF"; };
  // The decimal name first; then DORINFO0.DEF for node 10, which is no other
  // node's name either way; then the two letters.
  auto bytes = ReadDropFileBytes(s, "DORINFO" + std::to_string(node) + ".DEF", misses);
  if (!bytes && node == 10) bytes = ReadDropFileBytes(s, name('0'), misses);
  if (!bytes && node >= 10 && node <= 35)
    bytes = ReadDropFileBytes(s, name(static_cast<char>('A' + (node - 10))), misses,
                              SpelledAsTheSecondWay);
  if (!bytes && node >= 11 && node <= 36)
    bytes = ReadDropFileBytes(s, name(static_cast<char>('a' + (node - 11))), misses);
  if (!bytes) return false;
  ParseDorinfo(*bytes, caller);
  return true;
}

bool TryDoor32Sys(Session& s, Misses& misses, CallerInfo& c) {
  const auto bytes = ReadDropFileBytes(s, "DOOR32.SYS", misses);
  if (!bytes) return false;
  ParseDoor32Sys(*bytes, c);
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
  CallerInfo c = s.Caller();
  c.ComPort = s.Config().ComPort;
  c.NodeNumber = s.Config().NodeNumber;
  c.LocalMode = s.Config().LocalMode;
  c.BaudRate = 0;

  if (c.LocalMode) {
    ApplyLocalModeValues(s, c);
  } else if (Misses misses; !TryDoorSys(s, misses, c) && !TryDorinfo(s, misses, c) &&
                            !TryDoor32Sys(s, misses, c)) {
    // The caller as far as the command line tells: the trace and the exit
    // routines go by its node and port.
    s.AdoptCaller(c);
    // Names that are simply absent share one reason; a file that is there
    // but cannot be read gets its own.
    std::string tried;
    for (size_t i = 0; i < misses.size(); ++i) {
      tried += misses[i].first;
      if (i + 1 == misses.size() || misses[i + 1].second != misses[i].second)
        tried += ": " + misses[i].second;
      if (i + 1 < misses.size()) tried += ", ";
    }
    s.Trace("no drop file in " + FullDropFileDirectory(s) + " (" + tried +
            "); have the BBS write one there, or name its directory with /P");
    // The visit ends before it began: an empty line closes its entry.
    s.LogWrite("");
    DropFileErrorBox(s, "No drop file found!");
  }

  if (c.NodeNumber == 0) c.NodeNumber = 1;
  if (c.TimeLeft > kMaxTimeLeft) c.TimeLeft = kMaxTimeLeft;
  // From here on the caller's values are the visit's; the configuration
  // keeps what the command line said.
  s.AdoptCaller(std::move(c));
}

}  // namespace setup
