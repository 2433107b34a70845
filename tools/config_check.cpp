// SPDX-License-Identifier: MIT
// dezevoz-config check: reads a door directory as the door would, on behalf of
// the user the BBS runs the door as, and says in one line each what would
// stop or spoil a visit and how to put it right. Nothing is changed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/node_flag.h"
#include "dezevoz_version.h"
#include "platform/clock.h"
#include "platform/console_socket.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "platform/user_rights.h"
#include "setup/config.h"
#include "term/display.h"
#include "tools/check.h"
#include "tools/door_directory.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kProblems = 1;
constexpr int kBadUsage = 2;
constexpr size_t kSysopFileLimit = 1024;

// Every line may name files from a directory others can write to and values
// from a file they may have made: nothing of those reaches the terminal to
// act on (see EscapedText). A fix is a command that works pasted into a
// shell as it stands; a problem with no such command has none.
class Report {
 public:
  void Ok(const std::string& text) { Line("ok: " + text); }
  void Note(const std::string& text) { Line("note: " + text); }
  // Something the check cannot tell, with why.
  void Unknown(const std::string& text) {
    ++unknowns_;
    Line("note: " + text);
  }
  void Problem(const std::string& text, const std::optional<std::string>& fix) {
    ++problems_;
    Line("problem: " + text + (fix ? "; fix: " + *fix : std::string()));
  }
  static void Line(const std::string& text) { std::cout << platform::EscapedText(text) << "\n"; }
  int problems() const { return problems_; }
  int unknowns() const { return unknowns_; }

 private:
  int problems_ = 0;
  int unknowns_ = 0;
};

struct Check {
  std::string dir;  // absolute, without the final separator
  std::string tool_path;
  platform::SystemUser user;  // the BBS's, on whose behalf the check looks
  platform::SystemUser me;    // who runs the check
  Report report;
  bool caller_inside = false;

  std::string In(std::string_view name) const {
    return platform::DirectoryPrefix(dir) + std::string(name);
  }
  bool Holds(const std::string& path) const {
    return dir == "/" || platform::DirectoryPrefix(path).starts_with(platform::DirectoryPrefix(dir));
  }
};

std::string Word(const std::string& text) {
  return platform::ShellWord(text);
}

std::string Reason(int err) {
  return platform::FileErrorText(err);
}

std::string InitCommand(const Check& c) {
  return "dezevoz-config init " + Word(c.dir);
}

// What stands at path when it is neither a regular file nor missing: "a
// symbolic link", "a directory", ...; "" otherwise.
std::string OtherKind(const std::string& path) {
  std::error_code ec;
  switch (fs::symlink_status(path, ec).type()) {
    case fs::file_type::symlink:
      return "a symbolic link";
    case fs::file_type::directory:
      return "a directory";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "";
  }
}

// Takes away what stands at path instead of a regular file.
std::string RemoveCommand(const std::string& path) {
  std::error_code ec;
  const bool directory = fs::symlink_status(path, ec).type() == fs::file_type::directory;
  return (directory ? "rm -r " : "rm ") + Word(path);
}

// Puts a regular file at path: a link to one is replaced by a copy of what
// it points to; anything else goes, and then (when not empty) then_run.
std::string ReplaceCommand(const std::string& path, const std::string& then_run) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::symlink) {
    const fs::path target = fs::canonical(path, ec);
    if (!ec && fs::symlink_status(target, ec).type() == fs::file_type::regular)
      return "cp --remove-destination " + Word(target.string()) + " " + Word(path);
  }
  return RemoveCommand(path) + (then_run.empty() ? "" : " && " + then_run);
}

std::string Letters(int what) {
  std::string letters;
  if ((what & platform::kMayRead) != 0) letters += 'r';
  if ((what & platform::kMayWrite) != 0) letters += 'w';
  if ((what & platform::kMaySearch) != 0) letters += 'x';
  return letters;
}

// The chmod that gives the user those rights through the bits that decide
// for them (the owner's, the group's or everybody's).
std::string Chmod(const Check& c, const std::string& path, int what) {
  char who = platform::PermissionClass(c.user, path);
  if (who == 0) who = 'u';
  return "chmod " + std::string(1, who) + "+" + Letters(what) + " " + Word(path);
}

// A command that lets the user do what to path, which exists: a directory on
// the way that they may not look into comes first; what lies in the door
// directory is given to them, as init would have made it.
std::string PermissionFix(const Check& c, const std::string& path, int what) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string up = path.substr(0, slash);
    if (platform::UserMay(c.user, up, platform::kMaySearch) == EACCES)
      return Chmod(c, up, platform::kMaySearch);
  }
  if (c.Holds(path) && platform::PermissionClass(c.user, path) != 'u')
    return "chown " + Word(c.user.name) + " " + Word(path);
  return Chmod(c, path, what);
}

// The fix for a refusal of UserMay: a command for EACCES; none for a
// read-only file system or anything else, which no command here mends.
std::optional<std::string> RightsFix(const Check& c, const std::string& path, int what, int err) {
  if (err == EACCES) return PermissionFix(c, path, what);
  return std::nullopt;
}

bool CheckDirectory(Check& c) {
  std::error_code ec;
  const fs::file_status st = fs::status(c.dir, ec);
  if (st.type() == fs::file_type::not_found) {
    // init makes it, but only under a directory that is there.
    fs::path up = fs::path(c.dir).parent_path();
    std::error_code up_ec;
    while (!up.empty() && fs::status(up, up_ec).type() == fs::file_type::not_found &&
           up != up.parent_path())
      up = up.parent_path();
    if (fs::is_directory(up, up_ec))
      c.report.Problem(c.dir + " does not exist", InitCommand(c));
    else
      c.report.Problem(
          c.dir + " does not exist, and cannot be made: " + up.string() + " is not a directory",
          std::nullopt);
    return false;
  }
  if (ec) {
    c.report.Problem("cannot look at " + c.dir + " (" + Reason(ec.value()) + ")", std::nullopt);
    return false;
  }
  if (st.type() != fs::file_type::directory) {
    const bool file = st.type() == fs::file_type::regular;
    const std::string parent = fs::path(c.dir).parent_path().string();
    const std::string what = file                       ? "a file"
                             : OtherKind(c.dir).empty() ? "no directory"
                                                        : OtherKind(c.dir);
    std::optional<std::string> fix;
    // A file of a door directory named instead of the directory.
    if (file && platform::FindCaseInsensitive(platform::DirectoryPrefix(parent) + "DEZEVOZ.CFG"))
      fix = "dezevoz-config check " + Word(parent);
    c.report.Problem(c.dir + " is " + what + ", not a door directory: there is nothing to check",
                     fix);
    return false;
  }
  const int what = platform::kMayRead | platform::kMayWrite | platform::kMaySearch;
  if (const int err = platform::UserMay(c.user, c.dir, what); err != 0) {
    c.report.Problem(c.user.name + " may not create files in " + c.dir + " (" + Reason(err) +
                         "): the door writes its note, flag and lists there",
                     RightsFix(c, c.dir, what, err));
  } else {
    c.report.Ok(c.dir + " can be written by " + c.user.name);
  }
  return true;
}

// A file the door reads: a regular file reached without a link that the user
// may read (and write, where the door replaces it). Its first bytes as read
// here; nullopt when the door could not use it or they cannot be read here.
// then_run follows removing something that is no regular file (init, for a
// file init writes).
std::optional<std::string> CheckReadable(Check& c, const std::string& path, size_t read_size,
                                         bool writes, const std::string& then_run) {
  if (const std::string kind = OtherKind(path); !kind.empty()) {
    c.report.Problem(path + " is " + kind + ": the door never opens one under its file's name",
                     ReplaceCommand(path, then_run));
    return std::nullopt;
  }
  const int what = platform::kMayRead | (writes ? platform::kMayWrite : 0);
  if (const int err = platform::UserMay(c.user, path, what); err != 0) {
    c.report.Problem(c.user.name + " may not " + (writes ? "read and write " : "read ") + path +
                         " (" + Reason(err) + ")",
                     RightsFix(c, path, what, err));
    return std::nullopt;
  }
  errno = 0;
  auto bytes = platform::ReadFilePrefix(path, read_size);
  if (!bytes) {
    const int err = errno ? errno : EIO;
    if (c.me.uid != c.user.uid)
      c.report.Unknown("cannot read " + path + " as " + c.me.name + " (" + Reason(err) +
                       ") to look inside; a check run as " + c.user.name + " or as root can");
    else
      c.report.Problem("cannot read " + path + " (" + Reason(err) + ")", std::nullopt);
  }
  return bytes;
}

// The file under name in the directory, whatever the case of its name;
// when it is not there, says so (missing) or why it could not be looked for.
std::optional<std::string> Find(Check& c, std::string_view name, const std::string& missing,
                                const std::optional<std::string>& fix) {
  int err = 0;
  auto path = platform::FindCaseInsensitive(c.In(name), err);
  if (path) return path;
  if (err == ENOENT)
    c.report.Problem(missing, fix);
  else
    c.report.Problem(
        "cannot look for " + std::string(name) + " in " + c.dir + " (" + Reason(err) + ")",
        std::nullopt);
  return std::nullopt;
}

std::optional<setup::DoorConfig> CheckConfiguration(Check& c) {
  const auto path = Find(c, "DEZEVOZ.CFG", "no DEZEVOZ.CFG in " + c.dir, InitCommand(c));
  if (!path) return std::nullopt;
  const auto bytes = CheckReadable(c, *path, setup::kConfigRecordSize, false, InitCommand(c));
  if (!bytes) return std::nullopt;
  setup::DoorConfig config;
  if (!setup::DecodeConfigRecord(*bytes, config)) {
    const int format = !bytes->empty() ? static_cast<uint8_t>((*bytes)[0]) : -1;
    c.report.Problem(*path + " is not a configuration of version " +
                         std::string(DoorVersion) + " (" + std::to_string(bytes->size()) +
                         " bytes, format byte " + std::to_string(format) + ")",
                     "dezevoz-config init --force " + Word(*path));
    return std::nullopt;
  }
  c.report.Ok(*path + " is a configuration of version " + std::string(DoorVersion));
  return config;
}

void CheckSysopFile(Check& c, std::string_view name, std::string_view what) {
  const auto path = Find(c, name,
                         "no " + std::string(name) + " in " + c.dir +
                             ": the door ends every visit without the bulletin's " +
                             std::string(what) + " (init writes a sample)",
                         InitCommand(c));
  if (!path) return;
  if (CheckReadable(c, *path, kSysopFileLimit, false, InitCommand(c)))
    c.report.Ok(*path + " (the bulletin's " + std::string(what) + ") can be read");
}

// A file the door writes outside its directory (the log, the bulletins). The
// bulletins are replaced through a new file beside them, so their directory
// must take new files; the log only when it is not there yet.
struct Target {
  std::string_view field;  // the configuration's field
  std::string_view label;
  std::string value;        // the field's value
  std::string_view suffix;  // what the door adds to it
  bool replaced;
  std::string_view usual;  // the name init gives it
};

// The set command that puts the field's file into the door directory: under
// the path it has, its name, or the usual name, the first that set takes
// (it fits the field and holds no control byte); nullopt when none does.
std::optional<std::string> SetIntoDoorDirectory(const Check& c, const std::string& cfg,
                                                const Target& t) {
  const auto takes = [](const std::string& value) {
    return value.size() <= setup::kPathCapacity &&
           std::none_of(value.begin(), value.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 32 || ch == 127; });
  };
  // An absolute value keeps only its file name: joined whole it would name
  // a path inside the door directory that spells the old one.
  std::vector<std::string> candidates;
  if (!fs::path(t.value).is_absolute()) candidates.push_back(c.In(t.value));
  candidates.push_back(c.In(fs::path(t.value).filename().string()));
  candidates.push_back(c.In(t.usual));
  for (const std::string& value : candidates) {
    if (takes(value))
      return "dezevoz-config set " + Word(cfg) + " " + Word(std::string(t.field) + "=" + value);
  }
  return std::nullopt;
}

void CheckTarget(Check& c, const std::string& cfg, const Target& t) {
  const std::string label(t.label);
  const std::string path = t.value + std::string(t.suffix);
  if (!fs::path(path).is_absolute()) {
    const auto set = SetIntoDoorDirectory(c, cfg, t);
    c.report.Note(label + " " + path +
                  " is relative: it lands in whatever directory the BBS starts the door in; " +
                  (set ? "to keep it in the door directory: " + *set
                       : "no path into " + c.dir + " fits the field's " +
                             std::to_string(setup::kPathCapacity) + " characters"));
    return;
  }
  const std::string parent = platform::DirectoryWithoutSeparator(platform::DirectoryOf(path));
  std::error_code ec;
  if (!fs::is_directory(parent, ec)) {
    const std::string owner =
        c.user.uid != c.me.uid ? " && chown " + Word(c.user.name) + " " + Word(parent) : "";
    c.report.Problem(label + " " + path + ": the directory " + parent + " does not exist (or set " +
                         std::string(t.field) + " to another path)",
                     "mkdir -p " + Word(parent) + owner);
    return;
  }
  const bool exists = platform::PathExists(path);
  const std::string& target = t.replaced || !exists ? parent : path;
  const int what =
      target == parent ? platform::kMayWrite | platform::kMaySearch : platform::kMayWrite;
  if (const int err = platform::UserMay(c.user, target, what); err != 0) {
    // Another user's directory outside the door's is not ours to open up:
    // the file moves into the door directory instead.
    std::optional<std::string> fix = RightsFix(c, target, what, err);
    if (err == EACCES && !c.Holds(target) && platform::PermissionClass(c.user, target) != 'u')
      fix = SetIntoDoorDirectory(c, cfg, t);
    c.report.Problem(c.user.name + " may not write " + label + " " + path + " (" + target + ": " +
                         Reason(err) + ")",
                     fix);
    return;
  }
  c.report.Ok(label + " " + path + " can be written by " + c.user.name);
}

// The door's own files, when they are there: the note is read and replaced,
// the lists are read. The door makes each anew when it is missing.
void CheckDataFiles(Check& c) {
  for (const auto& [name, writes] :
       {std::pair{"DEZEVOZ.DAT", true}, {"DEZEVOZ.LOK", false}, {"DEZEVOZ.FLT", false}}) {
    if (const auto path = platform::FindCaseInsensitive(c.In(name)))
      CheckReadable(c, *path, 1, writes, "");
  }
}

// What init does for the door program: it mends all of it, given a door of
// this version beside the tool to link to.
struct DoorMend {
  std::optional<std::string> door;  // the door beside this tool
  std::optional<std::string> init;  // init's command, when it mends
  std::string no_init;              // said of a problem when it does not
};

DoorMend DoorMendOf(const Check& c) {
  DoorMend m;
  m.door = DoorBinaryNear(c.tool_path);
  if (m.door && InspectProgram(*m.door).version == DoorVersion)
    m.init = InitCommand(c);
  else
    m.no_init = " (and no door of version " + std::string(DoorVersion) +
                " is installed beside this tool)";
  return m;
}

// DIR/dezevoz and the program file it is or links to.
struct PlacedProgram {
  std::string placed;
  fs::file_type type = fs::file_type::none;  // of placed itself
  fs::path program;
  std::string shown;  // placed, and where it links to
};

// The program file the BBS would start; nullopt, said, when there is none.
std::optional<PlacedProgram> FindDoorProgram(Check& c, const DoorMend& m) {
  PlacedProgram p;
  p.placed = c.In(DoorFileName(c.tool_path));
  std::error_code ec;
  p.type = fs::symlink_status(p.placed, ec).type();
  if (p.type == fs::file_type::not_found) {
    c.report.Problem("no " + p.placed + ": the BBS starts the door through it, so that the door " +
                         "takes " + c.dir + " for its door directory" + m.no_init,
                     m.init);
    return std::nullopt;
  }
  p.shown = p.placed;
  p.program = p.placed;
  if (p.type == fs::file_type::symlink) {
    const std::string target = fs::read_symlink(p.placed, ec).string();
    p.shown += " (a link to " + target + ")";
    p.program = fs::canonical(p.placed, ec);
    if (ec) {
      c.report.Problem(p.placed + " is a link to " + target +
                           ", which does not exist: no visit can start" + m.no_init,
                       m.init);
      return std::nullopt;
    }
  }
  if (fs::symlink_status(p.program, ec).type() != fs::file_type::regular) {
    c.report.Problem(p.shown + " is not a program file: no visit can start",
                     m.init && p.type == fs::file_type::symlink
                         ? m.init
                         : std::optional<std::string>(RemoveCommand(p.placed) +
                                                      (m.init ? " && " + *m.init : "")));
    return std::nullopt;
  }
  return p;
}

// Whether the user may run the program; if not, says so.
bool MayRunDoorProgram(Check& c, const PlacedProgram& p, const DoorMend& m) {
  const int err = platform::UserMay(c.user, p.program.string(), platform::kMayRun);
  if (err == 0) return true;
  // A link elsewhere init replaces; the program init links to must itself
  // be made runnable.
  std::error_code ec;
  const bool relink =
      p.type == fs::file_type::symlink && m.init && fs::weakly_canonical(*m.door, ec) != p.program;
  c.report.Problem(c.user.name + " may not run " + p.shown + " (" + Reason(err) + ")",
                   relink ? m.init : RightsFix(c, p.program.string(), platform::kMayRun, err));
  return false;
}

void CheckDoorVersion(Check& c, const PlacedProgram& p, const DoorMend& m) {
  const ProgramFile file = InspectProgram(p.program.string());
  if (!file.readable) {
    c.report.Unknown("cannot read " + p.shown + " as " + c.me.name + " to tell its version");
    return;
  }
  if (file.script) {
    c.report.Note(p.shown + " is a script: which door it starts is not checked");
    return;
  }
  if (file.version != DoorVersion) {
    const std::string is = file.version.empty()
                               ? "carries no version, as a door older than this tool"
                               : "is the door of version " + file.version;
    c.report.Problem(p.shown + " " + is + "; this tool is of version " +
                         std::string(DoorVersion) + m.no_init,
                     m.init);
    return;
  }
  c.report.Ok(p.shown + " is the door of version " + std::string(DoorVersion) + ", and " +
              c.user.name + " may run it");
}

// The program the BBS starts, DIR/dezevoz: there, runnable by the user, and
// the door of this tool's version.
void CheckDoorProgram(Check& c) {
  const DoorMend m = DoorMendOf(c);
  const auto p = FindDoorProgram(c, m);
  if (p && MayRunDoorProgram(c, *p, m)) CheckDoorVersion(c, *p, m);
}

std::string TimeText(const app::VisitEnd& end) {
  char buf[16];
  (void)std::snprintf(buf, sizeof buf, " %02d:%02d", end.minute / 60 % 100, end.minute % 60);
  return app::DayNumberToText(end.day) + buf;
}

// What the consoles say of doors running on the directory now.
struct Doors {
  std::vector<int> running;  // nodes whose door answers
  // Why no door could be told on some node (or on any), for the flag's line.
  std::vector<std::string> untold;
  bool untold_is_ours = false;  // a check run as another user could tell
};

Doors CheckConsoleSockets(Check& c) {
  Doors doors;
  const std::vector<NodeSocket> sockets = NodeSockets(c.dir);
  for (const NodeSocket& s : sockets) {
    const std::string node = std::to_string(s.node);
    if (!s.is_socket) {
      c.report.Problem(
          s.path + " is not a socket: the SysOp console of node " + node + " cannot start",
          RemoveCommand(s.path));
      continue;
    }
    switch (s.probe.found) {
      case platform::ConsoleProbe::Found::kAnswers:
        doors.running.push_back(s.node);
        c.report.Note("a door is running on node " + node +
                      " (its console: dezevoz-config attach " + node + " " + Word(c.dir) + ")");
        break;
      case platform::ConsoleProbe::Found::kNobody:
        c.report.Note(s.path + " was left behind by a door that ended; the next door on node " +
                      node + " replaces it (or: rm " + Word(s.path) + ")");
        break;
      case platform::ConsoleProbe::Found::kUnknown:
        doors.untold.push_back(UnknownReason(s.path, s.probe.error));
        doors.untold_is_ours =
            doors.untold_is_ours || s.probe.error == EACCES || s.probe.error == EPERM;
        c.report.Unknown("whether a door runs on node " + node +
                         " cannot be told: " + doors.untold.back());
        break;
    }
  }
  // A door whose console cannot have a socket at all runs without one.
  if (sockets.empty()) {
    const std::string first = c.In(platform::ConsoleSocketName(1));
    const platform::ConsoleProbe probe = platform::ProbeConsole(first);
    if (probe.found == platform::ConsoleProbe::Found::kUnknown)
      doors.untold.push_back(UnknownReason(first, probe.error));
    // Windows' consoles are pipes, which no directory lists.
    if (probe.found == platform::ConsoleProbe::Found::kAnswers) {
      doors.running.push_back(1);
      c.report.Note("a door is running on node 1 (its console: dezevoz-config attach 1 " +
                    Word(c.dir) + ")");
    }
  }
  return doors;
}

void CheckNodeFlag(Check& c, const Doors& doors) {
  const std::string path = c.In("INUSE.FLG");
  if (!platform::PathExists(path)) return;
  if (const std::string kind = OtherKind(path); !kind.empty()) {
    c.report.Problem(path + " is " + kind + ": every visit ends there; the door makes a new " +
                         "flag when it is gone",
                     RemoveCommand(path));
    return;
  }
  const int what = platform::kMayRead | platform::kMayWrite;
  if (const int err = platform::UserMay(c.user, path, what); err != 0) {
    c.report.Problem(c.user.name + " may not read and write " + path + " (" + Reason(err) +
                         "): every visit ends there",
                     RightsFix(c, path, what, err));
    return;
  }
  platform::LockedFile flag;
  if (const int err = flag.TryOpenExisting(path); err != 0) {
    if (err == EWOULDBLOCK)
      c.report.Note("a door is checking " + path + " right now");
    else
      c.report.Unknown("cannot read " + path + " as " + c.me.name + " (" + Reason(err) + ")");
    return;
  }
  const app::VisitEnd end = app::DecodeFlag(flag.ReadStart(app::kNodeFlagSize));
  if (!app::VisitInForce(end, app::DayMinuteAt(platform::SystemClock().Now()))) {
    c.report.Note(path + " is left from a visit that has ended; the next visit takes it over");
    return;
  }
  if (!doors.running.empty()) {
    c.caller_inside = true;
    c.report.Note("a caller is inside the door until " + TimeText(end) +
                  "; other callers get the busy screen until the visit ends");
    return;
  }
  const std::string unlock = "dezevoz-config unlock --force " + Word(c.dir);
  if (!doors.untold.empty()) {
    std::string why;
    for (const std::string& w : doors.untold) why += (why.empty() ? "" : "; ") + w;
    c.report.Unknown(path + " is in force until " + TimeText(end) +
                     ", and whether a door runs cannot be told (" + why + "): " +
                     (doors.untold_is_ours
                          ? "a check run as " + (c.user.uid == 0 ? "" : c.user.name + " or as ") +
                                "root can tell"
                          : "when no door runs on " + c.dir +
                                ", a visit that ended without its shutdown left it, and " + unlock +
                                " removes it"));
    return;
  }
  c.report.Problem(path + " is in force until " + TimeText(end) + " but no door answers in " +
                       c.dir + ": a visit that ended without its shutdown left it, and callers " +
                       "get the busy screen until then",
                   unlock);
}

constexpr std::string_view kLevelNames[] = {"plain", "ASCII", "ANSI", "ANSI music", "RIP"};

// Which screen file each caller level is shown, file by file.
void CheckScreens(Check& c) {
  for (std::string_view screen : {"LOGO", "LOCKOUT", "INUSE", "GOODBYE"}) {
    std::vector<std::pair<std::string, std::string>> files;  // name, levels
    std::string missing;
    for (int level = 1; level <= 5; ++level) {
      const auto path = platform::FindCaseInsensitive(
          c.In(std::string(screen) + term::DisplayExtensionFor(level)));
      const std::string who(kLevelNames[level - 1]);
      if (!path || !platform::IsRegularFile(*path)) {
        missing += (missing.empty() ? "" : ", ") + who;
        continue;
      }
      const std::string name = fs::path(*path).filename().string();
      auto it =
          std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
      if (it == files.end())
        files.emplace_back(name, who);
      else
        it->second += ", " + who;
    }
    if (files.empty()) {
      c.report.Note("no " + std::string(screen) + " screen (it is optional)");
      continue;
    }
    std::string text = "screen " + std::string(screen) + ": ";
    for (size_t i = 0; i < files.size(); ++i)
      text += (i ? ", " : "") + files[i].first + " (" + files[i].second + " callers)";
    if (!missing.empty()) text += "; none for " + missing + " callers";
    c.report.Note(text);
  }
}

int Usage(const std::string& message) {
  std::cerr << platform::EscapedText("dezevoz-config check: " + message) << "\n" << CheckUsage();
  return kBadUsage;
}

// check [DIR] [--user NAME]: the directory, absolute and without a final
// separator, and the user; or the usage error's exit status.
std::variant<Check, int> ParseCheck(const std::vector<std::string>& args,
                                    const std::string& tool_path) {
  std::optional<std::string> dir, user_name;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--user" && i + 1 < args.size()) {
      user_name = args[++i];
    } else if (!dir && !args[i].empty() && args[i][0] != '-') {
      dir = args[i];
    } else {
      return Usage("unexpected argument '" + args[i] + "'");
    }
  }
  Check c;
  c.tool_path = tool_path;
  c.me = platform::CurrentSystemUser();
  if (user_name) {
    auto user = platform::FindSystemUser(*user_name);
    if (!user) return Usage("no user named '" + *user_name + "'");
    c.user = *user;
  } else {
    c.user = c.me;
  }
  std::error_code ec;
  c.dir = fs::absolute(dir.value_or("."), ec).lexically_normal().string();
  c.dir = platform::DirectoryWithoutSeparator(c.dir);
  return c;
}

// The files the configuration names: the log (none when empty) and the
// bulletin, which a note cannot go without.
void CheckConfiguredFiles(Check& c, const setup::DoorConfig& config) {
  const std::string cfg = *platform::FindCaseInsensitive(c.In("DEZEVOZ.CFG"));
  if (config.LogFileName.empty())
    c.report.Note("LogFileName is empty: the door keeps no activity log");
  else
    CheckTarget(c, cfg, {"LogFileName", "the log", config.LogFileName, "", false, "DEZEVOZ.LOG"});
  if (config.BulletinBaseName.empty()) {
    const Target bulletin{"BulletinBaseName", "the bulletin", "DEZEVOZ", ".ANS", true, "DEZEVOZ"};
    c.report.Problem(
        "BulletinBaseName is empty: a saved note cannot be published",
        SetIntoDoorDirectory(c, cfg, bulletin)
            .value_or("dezevoz-config set " + Word(cfg) + " BulletinBaseName=DEZEVOZ"));
  } else {
    CheckTarget(
        c, cfg,
        {"BulletinBaseName", "the bulletin", config.BulletinBaseName, ".ANS", true, "DEZEVOZ"});
  }
}

// Everything in a directory that is there, in the order a visit meets it.
void CheckDoorDirectory(Check& c) {
  CheckDoorProgram(c);
  const auto config = CheckConfiguration(c);
  CheckSysopFile(c, "DEZEVOZ.HDR", "header");
  CheckSysopFile(c, "DEZEVOZ.FTR", "footer");
  if (config) CheckConfiguredFiles(c, *config);
  CheckDataFiles(c);
  CheckNodeFlag(c, CheckConsoleSockets(c));
  CheckScreens(c);
}

// The last line, and the exit status: problems first, then a caller inside,
// then what could not be told.
int Verdict(const Check& c) {
  const int n = c.report.problems();
  if (n > 0) {
    Report::Line(std::to_string(n) + (n == 1 ? " problem" : " problems") + ": fix " +
                 (n == 1 ? "it" : "them") + " before callers use the door.");
    return kProblems;
  }
  if (c.caller_inside)
    Report::Line("A caller is inside the door now; the next visit starts once they have left.");
  else if (const int u = c.report.unknowns(); u > 0)
    Report::Line("Nothing found that would stop a visit, but " + std::to_string(u) +
                 (u == 1 ? " thing" : " things") + " could not be told (see the notes).");
  else
    Report::Line("A visit would start.");
  return kOk;
}

}  // namespace

std::optional<int> RunCheckCommand(const std::vector<std::string>& args,
                                   const std::string& tool_path) {
  if (args.empty() || args[0] != "check") return std::nullopt;
  auto parsed = ParseCheck(args, tool_path);
  if (const int* rc = std::get_if<int>(&parsed)) return *rc;
  Check& c = std::get<Check>(parsed);
  Report::Line("Checking " + c.dir + " for " + c.user.name);
  if (CheckDirectory(c)) CheckDoorDirectory(c);
  return Verdict(c);
}

std::string CheckUsage() {
  return "  check [DIR] [--user NAME]  read the door directory as the door would, for the\n"
         "                             user the BBS runs it as (default: you), and say\n"
         "                             what to fix, each fix a command to paste; exit\n"
         "                             status 0 when nothing stands in the way of a visit\n"
         "                             (a caller inside, or what cannot be told, is none)\n";
}

}  // namespace tools
