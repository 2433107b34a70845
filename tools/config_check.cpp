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
#include <vector>

#include "app/node_flag.h"
#include "platform/clock.h"
#include "platform/console_socket.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "platform/user_rights.h"
#include "setup/config.h"
#include "term/display.h"
#include "term/output.h"
#include "tools/check.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kProblems = 1;
constexpr int kBadUsage = 2;
constexpr size_t kSysopFileLimit = 1024;

class Report {
 public:
  void Ok(const std::string& text) { std::cout << "ok: " << text << "\n"; }
  void Note(const std::string& text) { std::cout << "note: " << text << "\n"; }
  void Problem(const std::string& text, const std::string& fix) {
    ++problems_;
    std::cout << "problem: " << text << "; fix: " << fix << "\n";
  }
  int problems() const { return problems_; }

 private:
  int problems_ = 0;
};

struct Check {
  std::string dir;  // absolute, without the final "/"
  platform::SystemUser user;
  Report report;

  std::string In(std::string_view name) const { return dir + "/" + std::string(name); }
  std::string Chown(const std::string& path) const { return "chown " + user.name + " " + path; }
};

std::string Reason(int err) {
  return platform::FileErrorText(err);
}

// The file under name in the directory, whatever the case of its name.
std::optional<std::string> Find(const Check& c, std::string_view name) {
  return platform::FindCaseInsensitive(c.In(name));
}

bool CheckDirectory(Check& c) {
  std::error_code ec;
  if (!fs::is_directory(c.dir, ec)) {
    c.report.Problem(c.dir + " is not a directory",
                     "make it a door directory with: dezevoz-config init " + c.dir);
    return false;
  }
  const int what = platform::kMayRead | platform::kMayWrite | platform::kMaySearch;
  if (const int err = platform::UserMay(c.user, c.dir, what); err != 0) {
    c.report.Problem(c.user.name + " may not create files in " + c.dir + " (" + Reason(err) +
                         "): the door writes its note, flag and lists there",
                     c.Chown(c.dir) + " (or run dezevoz-config init as " + c.user.name + ")");
  } else {
    c.report.Ok(c.dir + " can be written by " + c.user.name);
  }
  return true;
}

// A file the door reads: a regular file reached without a link that the user
// may read (and write, where the door replaces it).
bool CheckReadable(Check& c, const std::string& path, size_t read_size, bool writes) {
  errno = 0;
  if (!platform::ReadFilePrefix(path, read_size)) {
    c.report.Problem(path + " cannot be used: it " + Reason(errno ? errno : EIO),
                     "put a regular file there");
    return false;
  }
  const int what = platform::kMayRead | (writes ? platform::kMayWrite : 0);
  if (const int err = platform::UserMay(c.user, path, what); err != 0) {
    c.report.Problem(c.user.name + " may not " + (writes ? "read and write " : "read ") + path +
                         " (" + Reason(err) + ")",
                     c.Chown(path));
    return false;
  }
  return true;
}

std::optional<setup::DoorConfig> CheckConfiguration(Check& c) {
  const auto path = Find(c, "DEZEVOZ.CFG");
  if (!path) {
    c.report.Problem("no DEZEVOZ.CFG in " + c.dir,
                     "create one with: dezevoz-config init " + c.dir);
    return std::nullopt;
  }
  if (!CheckReadable(c, *path, setup::kConfigRecordSize, false)) return std::nullopt;
  const auto bytes = platform::ReadFilePrefix(*path, setup::kConfigRecordSize);
  setup::DoorConfig config;
  if (!bytes || !setup::DecodeConfigRecord(*bytes, config)) {
    const size_t size = bytes ? bytes->size() : 0;
    const int format = bytes && !bytes->empty() ? static_cast<uint8_t>((*bytes)[0]) : -1;
    c.report.Problem(*path + " is not a configuration of version " +
                         std::string(term::DoorVersion) + " (" + std::to_string(size) +
                         " bytes, format byte " + std::to_string(format) + ")",
                     "write a new one with: dezevoz-config init --force " + *path);
    return std::nullopt;
  }
  c.report.Ok(*path + " is a configuration of version " + std::string(term::DoorVersion));
  return config;
}

void CheckSysopFile(Check& c, std::string_view name, std::string_view what) {
  const auto path = Find(c, name);
  if (!path) {
    c.report.Problem("no " + std::string(name) + " in " + c.dir + ": the door ends every visit " +
                         "without the bulletin's " + std::string(what),
                     "dezevoz-config init " + c.dir + " writes a sample");
    return;
  }
  if (CheckReadable(c, *path, kSysopFileLimit, false))
    c.report.Ok(*path + " (the bulletin's " + std::string(what) + ") can be read");
}

// A file the door writes outside its directory (the log, the bulletins). The
// bulletins are replaced through a new file beside them, so their directory
// must take new files; the log only when it is not there yet.
struct Target {
  std::string_view field;  // the configuration's field
  std::string_view label;
  std::string value;       // the field's value
  std::string_view suffix;  // what the door adds to it
  bool replaced;
};

void CheckTarget(Check& c, const std::string& cfg, const Target& t) {
  const std::string set = "dezevoz-config set " + cfg + " " + std::string(t.field) + "=";
  const std::string label(t.label);
  const std::string path = t.value + std::string(t.suffix);
  const bool replaced = t.replaced;
  if (!fs::path(path).is_absolute()) {
    c.report.Note(label + " " + path +
                  " is relative: it lands in whatever directory the BBS starts the door in; " +
                  "to keep it in the door directory: " + set + c.In(t.value));
    return;
  }
  std::string parent = platform::DirectoryOf(path);
  if (parent.size() > 1 && platform::IsPathSeparator(parent.back())) parent.pop_back();
  std::error_code ec;
  if (!fs::is_directory(parent, ec)) {
    c.report.Problem(label + " " + path + ": the directory " + parent +
                         " does not exist",
                     "mkdir -p " + parent + " && " + c.Chown(parent) + ", or " + set + "...");
    return;
  }
  const bool exists = platform::PathExists(path);
  const std::string& target = replaced || !exists ? parent : path;
  const int what = target == parent ? platform::kMayWrite | platform::kMaySearch
                                    : platform::kMayWrite;
  if (const int err = platform::UserMay(c.user, target, what); err != 0) {
    c.report.Problem(c.user.name + " may not write " + label + " " + path + " (" +
                         target + ": " + Reason(err) + ")",
                     c.Chown(target));
    return;
  }
  c.report.Ok(label + " " + path + " can be written by " + c.user.name);
}

// The door's own files, when they are there: the note is read and replaced,
// the lists are read.
void CheckDataFiles(Check& c) {
  for (const auto& [name, writes] :
       {std::pair{"DEZEVOZ.DAT", true}, {"DEZEVOZ.LOK", false}, {"DEZEVOZ.FLT", false}}) {
    if (const auto path = Find(c, name)) CheckReadable(c, *path, 1, writes);
  }
}

std::string TimeText(const app::VisitEnd& end) {
  char buf[16];
  (void)std::snprintf(buf, sizeof buf, " %02d:%02d", end.minute / 60 % 100, end.minute % 60);
  return app::DayNumberToText(end.day) + buf;
}

// The nodes whose door answers on its console socket now.
std::vector<int> CheckConsoleSockets(Check& c) {
  std::vector<int> running;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(c.dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 14 || !platform::SameNameIgnoringCase(name.substr(0, 9), "DEZEVOZ.N") ||
        !platform::SameNameIgnoringCase(name.substr(name.size() - 4), ".SCK"))
      continue;
    const std::string digits = name.substr(9, name.size() - 13);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int node = std::stoi(digits.substr(0, 6));
    const std::string path = c.In(name);
    if (e.symlink_status(ec).type() != fs::file_type::socket) {
      c.report.Problem(path + " is not a socket: the SysOp console of node " +
                           std::to_string(node) + " cannot start",
                       "rm " + path);
      continue;
    }
    if (platform::ConsoleAnswers(path)) {
      running.push_back(node);
      c.report.Note("a door is running on node " + std::to_string(node) +
                    " (its console: dezevoz-config attach " + std::to_string(node) + " " + c.dir +
                    ")");
    } else {
      c.report.Note(path + " was left behind by a door that ended; the next door on node " +
                    std::to_string(node) + " replaces it (or: rm " + path + ")");
    }
  }
  return running;
}

void CheckNodeFlag(Check& c, const std::vector<int>& running) {
  const std::string path = c.In("INUSE.FLG");
  if (!platform::PathExists(path)) return;
  platform::LockedFile flag;
  if (const int err = flag.TryOpenExisting(path); err != 0) {
    if (err == EWOULDBLOCK) {
      c.report.Note("a door is checking " + path + " right now");
      return;
    }
    c.report.Problem(path + " cannot be opened (" + Reason(err) + "): every visit ends there",
                     "dezevoz-config unlock --force " + c.dir);
    return;
  }
  const app::VisitEnd end = app::DecodeFlag(flag.ReadStart(app::kNodeFlagSize));
  if (!app::VisitInForce(end, app::DayMinuteAt(platform::SystemClock().Now()))) {
    c.report.Note(path + " is left from a visit that has ended; the next visit takes it over");
    return;
  }
  if (!running.empty()) {
    c.report.Problem("a caller is inside the door until " + TimeText(end) +
                         "; other callers get the busy screen",
                     "wait for the visit to end");
    return;
  }
  c.report.Problem(path + " is in force until " + TimeText(end) +
                       " but no door answers in " + c.dir +
                       ": a visit that ended without its shutdown left it, and callers get the " +
                       "busy screen until then",
                   "if no door runs on this directory: dezevoz-config unlock --force " + c.dir);
}

constexpr std::string_view kLevelNames[] = {"plain", "ASCII", "ANSI", "ANSI music", "RIP"};

// Which screen file each caller level is shown, file by file.
void CheckScreens(Check& c) {
  for (std::string_view screen : {"LOGO", "LOCKOUT", "INUSE", "GOODBYE"}) {
    std::vector<std::pair<std::string, std::string>> files;  // name, levels
    std::string missing;
    for (int level = 1; level <= 5; ++level) {
      const auto path = Find(c, std::string(screen) + term::DisplayExtensionFor(level));
      const std::string who(kLevelNames[level - 1]);
      if (!path || !platform::IsRegularFile(*path)) {
        missing += (missing.empty() ? "" : ", ") + who;
        continue;
      }
      const std::string name = fs::path(*path).filename().string();
      auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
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
  std::cerr << "dezevoz-config check: " << message << "\n" << CheckUsage();
  return kBadUsage;
}

}  // namespace

std::optional<int> RunCheckCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "check") return std::nullopt;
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
  if (user_name) {
    auto user = platform::FindSystemUser(*user_name);
    if (!user) return Usage("no user named '" + *user_name + "'");
    c.user = *user;
  } else {
    c.user = platform::CurrentSystemUser();
  }
  std::error_code ec;
  c.dir = fs::absolute(dir.value_or("."), ec).lexically_normal().string();
  while (c.dir.size() > 1 && platform::IsPathSeparator(c.dir.back())) c.dir.pop_back();

  std::cout << "Checking " << c.dir << " for " << c.user.name << "\n";
  if (CheckDirectory(c)) {
    const auto config = CheckConfiguration(c);
    CheckSysopFile(c, "DEZEVOZ.HDR", "header");
    CheckSysopFile(c, "DEZEVOZ.FTR", "footer");
    if (config) {
      const std::string cfg = *Find(c, "DEZEVOZ.CFG");
      if (config->LogFileName.empty())
        c.report.Note("LogFileName is empty: the door keeps no activity log");
      else
        CheckTarget(c, cfg, {"LogFileName", "the log", config->LogFileName, "", false});
      if (config->BulletinBaseName.empty()) {
        c.report.Problem("BulletinBaseName is empty: a saved note cannot be published",
                         "dezevoz-config set " + cfg + " BulletinBaseName=" + c.In("DEZEVOZ"));
      } else {
        CheckTarget(c, cfg, {"BulletinBaseName", "the bulletin", config->BulletinBaseName, ".ANS",
                             true});
      }
    }
    CheckDataFiles(c);
    CheckNodeFlag(c, CheckConsoleSockets(c));
    CheckScreens(c);
  }
  const int n = c.report.problems();
  if (n == 0) {
    std::cout << "A visit would start.\n";
    return kOk;
  }
  std::cout << n << (n == 1 ? " problem" : " problems") << ": fix "
            << (n == 1 ? "it" : "them") << " before callers use the door.\n";
  return kProblems;
}

std::string CheckUsage() {
  return "  check [DIR] [--user NAME]  read the door directory as the door would, for the\n"
         "                             user the BBS runs it as (default: you), and say\n"
         "                             what to fix; exit status 0 when nothing stands\n"
         "                             in the way of a visit\n";
}

}  // namespace tools
