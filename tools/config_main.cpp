// SPDX-License-Identifier: MIT
// dezevoz-config: writes, shows and edits the door's DEZEVOZ.CFG through the
// same record codec that the door reads it with, field by field as the
// table of fields describes them, and hands its other commands (check, the
// note's maintenance, attach) to their own files.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dezevoz_version.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "setup/config.h"
#include "tools/attach.h"
#include "tools/check.h"
#include "tools/door_directory.h"
#include "tools/fields.h"
#include "tools/maintenance.h"
#include "tools/samples.h"

namespace {

// Turns init, show and set into work on one configuration record, and holds the entry point of the
// whole tool. main offers the arguments to the maintenance and attach commands first and falls
// through to the handlers here. The table kFields drives the rest: its rows give the order in
// which show prints, the names set accepts, the kind of check Assign applies and the field list in
// the help text. init encodes Defaults, show decodes and prints, and set decodes, changes the
// record in memory and saves once at the end. Handlers return the exit code, and failures are
// reported on stderr.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
constexpr std::string_view kDefaultFile = "DEZEVOZ.CFG";

// Fields not set here, such as the colours, LockedBaudRate, CentreBulletin and HangupAllowed, keep
// the values a new DoorConfig starts with.
setup::DoorConfig Defaults() {
  setup::DoorConfig c;
  c.SysopName = "SysOp";
  c.BbsName = "The BBS";
  c.MinWriteSecurity = 10;
  c.AllowAnonymous = true;
  c.BulletinBaseName = "DEZEVOZ";
  c.FilterEnabled = true;
  c.FilterChar = '*';
  c.LogFileName = "DEZEVOZ.LOG";
  c.InactivityTimeout = 300;
  c.StatusLineEnabled = true;
  return c;
}

std::string Usage() {
  std::string u = "dezevoz-config " + std::string(DoorVersion) +
                  ": the configuration and maintenance tool of DezEvoz\n"
                  "\n"
                  "usage: dezevoz-config COMMAND [ARGUMENTS]\n"
                  "  init [FILE] [--force]      write a configuration with sound defaults\n"
                  "                             (--force replaces an existing FILE)\n"
                  "  init DIR [--force] [--door PROGRAM]\n"
                  "                             make a door directory: DEZEVOZ.CFG, sample\n"
                  "                             DEZEVOZ.HDR and DEZEVOZ.FTR, and DIR/dezevoz, a\n"
                  "                             link to the door; files already there are kept\n"
                  "                             (--force replaces only the configuration), but\n"
                  "                             a door program that is another version or\n"
                  "                             links elsewhere is replaced (a script is kept)\n"
                  "  show [FILE]                print every field as NAME=VALUE\n"
                  "  set [FILE] NAME=VALUE...   change fields and print them as show does;\n"
                  "                             nothing is written when any value is refused;\n"
                  "                             writers take turns through FILE.LCK\n"
                  "  FILE is the configuration file (default: DEZEVOZ.CFG in the current\n"
                  "  directory).\n";
  u += tools::CheckUsage();
  u += tools::MaintenanceUsage();
  u += tools::AttachUsage();
  u += "  --help                     this text\n"
       "  --version                  the version\n"
       "\n"
       "fields:\n";
  u += tools::FieldsUsage();
  return u;
}

// Messages name paths and values typed or found in files: nothing of them
// reaches the terminal to act on.
void Say(std::ostream& out, const std::string& line) {
  out << platform::EscapedText(line) << "\n";
}

int Fail(std::string_view command, const std::string& message) {
  Say(std::cerr, "dezevoz-config " + std::string(command) + ": " + message);
  return kFailed;
}

int BadUsage(std::string_view command, const std::string& message) {
  Say(std::cerr, "dezevoz-config " + std::string(command) + ": " + message);
  std::cerr << "Try 'dezevoz-config --help'.\n";
  return kBadUsage;
}

// The default file is found whatever the case of its name, as the door finds it.
std::string FileArgument(const std::optional<std::string>& given) {
  // A name the SysOp gives is used as typed; only the default goes through the search. A bare init
  // therefore also notices an existing dezevoz.cfg and refuses to replace it without --force.
  if (given) return *given;
  return platform::ResolveCaseInsensitive(std::string(kDefaultFile));
}

// A file that could not be used, and why: "X is a symbolic link" for what
// was refused, "X: Permission denied" for what the system said.
std::string Unusable(const std::string& path, int err) {
  const bool refused = err == ELOOP || err == EISDIR || err == ENXIO || err == EFBIG;
  return path + (refused ? " " : ": ") + platform::FileErrorText(err);
}

std::optional<setup::DoorConfig> Load(std::string_view command, const std::string& path, int& rc) {
  errno = 0;
  auto bytes = platform::ReadFilePrefix(path, setup::kConfigRecordSize);
  if (!bytes) {
    const int err = errno ? errno : ENOENT;
    rc = err == ENOENT ? Fail(command, path + ": " + std::strerror(err) +
                                           " (dezevoz-config init writes a new one)")
                       : Fail(command, Unusable(path, err));
    return std::nullopt;
  }
  setup::DoorConfig c;
  if (!setup::DecodeConfigRecord(*bytes, c)) {
    rc = Fail(command, path + ": not a configuration of version " + std::string(DoorVersion) +
                           " (shorter than 255 bytes, or its first byte is not 0)");
    return std::nullopt;
  }
  return c;
}

// Writers of one configuration take turns, as the door's nodes do over the
// node flag: each holds the lock of FILE.LCK beside it from reading the file
// to replacing it, so that of two set commands at once both changes land.
// The holder removes the lock file as it lets go; one left by a writer that
// was killed holds no lock any more, and the next writer takes it over.
class ConfigLock {
 public:
  ConfigLock() = default;
  ConfigLock(const ConfigLock&) = delete;
  ConfigLock& operator=(const ConfigLock&) = delete;
  ~ConfigLock() {
    if (!held_) return;
    // Removed while held: a writer waiting on it finds the name gone and
    // locks the one made next.
    (void)platform::DeleteFile(path_);
    (void)file_.Close();
  }

  // Waits for the lock; 0 once it is held, else the errno value.
  int Take(const std::string& config_path) {
    path_ = config_path + ".LCK";
    const int err = file_.Open(path_, [] { std::this_thread::sleep_for(kRetry); });
    held_ = err == 0;
    return err;
  }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::chrono::milliseconds kRetry{20};
  platform::LockedFile file_;
  std::string path_;
  bool held_ = false;
};

// Takes the configuration's lock for command; kOk, or the failure said.
int Lock(std::string_view command, ConfigLock& lock, const std::string& config_path) {
  if (const int err = lock.Take(config_path); err != 0)
    return Fail(command, "cannot lock the configuration: " + Unusable(lock.path(), err) +
                             "; nothing was changed");
  return kOk;
}

int Save(std::string_view command, const std::string& path, const setup::DoorConfig& c) {
  int err = platform::ReplaceFileAtomically(path, setup::EncodeConfigRecord(c));
  if (err != 0) return Fail(command, path + ": " + std::strerror(err));
  return kOk;
}

// A name that ends in .CFG is a configuration file; anything else is a door
// directory, made when it is not there yet.
bool NamesConfigFile(const std::string& arg) {
  std::error_code ec;
  if (std::filesystem::is_directory(arg, ec)) return false;
  return arg.size() >= 4 && platform::SameNameIgnoringCase(arg.substr(arg.size() - 4), ".CFG");
}

// Writes a sample file unless one is there under its name in any case.
int PlaceSample(const std::string& dir, std::string_view name, std::string_view bytes) {
  const std::string path = dir + std::string(name);
  if (auto existing = platform::FindCaseInsensitive(path)) {
    Say(std::cout, "Kept " + *existing + " (already there)");
    return kOk;
  }
  if (const int err = platform::CreateFileComplete(path, bytes); err != 0)
    return Fail("init", path + ": " + std::strerror(err));
  Say(std::cout, "Wrote " + path);
  return kOk;
}

int InitDirectory(std::string dir, bool force, const std::optional<std::string>& door) {
  namespace fs = std::filesystem;
  std::error_code ec;
  dir = fs::absolute(dir, ec).lexically_normal().string();
  dir = platform::DirectoryPrefix(dir);
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return Fail("init", dir + ": " + ec.message());
    Say(std::cout, "Made " + dir);
  }
  ConfigLock lock;
  if (int rc = Lock("init", lock, dir + std::string(kDefaultFile)); rc != kOk) return rc;
  const auto existing = platform::FindCaseInsensitive(dir + std::string(kDefaultFile));
  if (existing && !force) {
    Say(std::cout, "Kept " + *existing + " (already there; --force replaces it)");
  } else {
    const std::string path = existing.value_or(dir + std::string(kDefaultFile));
    setup::DoorConfig c = Defaults();
    // Absolute, so that the bulletins and the log stay in the door directory
    // whatever directory the BBS starts the door in.
    for (auto [field, name] :
         {std::pair{&c.BulletinBaseName, "DEZEVOZ"}, std::pair{&c.LogFileName, "DEZEVOZ.LOG"}}) {
      if (dir.size() + std::strlen(name) <= setup::kPathCapacity) *field = dir + name;
    }
    if (int rc = Save("init", path, c); rc != kOk) return rc;
    Say(std::cout, "Wrote " + path);
    if (c.LogFileName == "DEZEVOZ.LOG")
      Say(std::cout, "The path of " + dir + " is too long for the configuration's " +
                         std::to_string(setup::kPathCapacity) +
                         " characters: set BulletinBaseName and LogFileName to shorter "
                         "absolute paths");
  }
  for (const tools::SampleFile& sample : tools::DoorSamples())
    if (int rc = PlaceSample(dir, sample.name, sample.bytes); rc != kOk) return rc;
  tools::PlaceDoor(dir, door);
  return kOk;
}

int Init(const std::vector<std::string>& args, const std::string& tool_path) {
  std::optional<std::string> file, door;
  bool force = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--force") {
      force = true;
    } else if (args[i] == "--door" && i + 1 < args.size()) {
      door = args[++i];
    } else if (!file && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      return BadUsage("init", "unexpected argument '" + args[i] + "'");
    }
  }
  if (file && !NamesConfigFile(*file)) {
    if (door) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(*door, ec))
        return Fail("init", *door + " is not the door's program");
      door = std::filesystem::absolute(*door, ec).lexically_normal().string();
    } else {
      door = tools::DoorBinaryNear(tool_path);
    }
    return InitDirectory(*file, force, door);
  }
  if (door) return BadUsage("init", "--door goes with a door directory, not a FILE.CFG");
  const std::string path = FileArgument(file);
  ConfigLock lock;
  if (int rc = Lock("init", lock, path); rc != kOk) return rc;
  if (!force && platform::PathExists(path))
    return Fail("init", path + " already exists; --force replaces it");
  if (int rc = Save("init", path, Defaults()); rc != kOk) return rc;
  Say(std::cout, "Wrote " + path);
  return kOk;
}

// NAME=VALUE, as show prints a field and set takes it.
std::string Assignment(const setup::DoorConfig& c, const tools::Field& f) {
  return std::string(f.name) + "=" + tools::Shown(c, f);
}

int Show(const std::vector<std::string>& args) {
  if (args.size() > 2) return BadUsage("show", "unexpected argument '" + args[2] + "'");
  const std::string path = FileArgument(args.size() == 2 ? std::optional(args[1]) : std::nullopt);
  int rc = kOk;
  auto c = Load("show", path, rc);
  if (!c) return rc;
  for (const tools::Field& f : tools::Fields()) Say(std::cout, Assignment(*c, f));
  return kOk;
}

// A value in range that would still not work: said, and written all the same.
void Warn(const setup::DoorConfig& c, const tools::Field& f) {
  if (auto warning = tools::Warning(c, f))
    Say(std::cerr, "dezevoz-config set: warning: " + *warning);
}

int Set(const std::vector<std::string>& args) {
  size_t first = 1;
  std::optional<std::string> file;
  if (args.size() > 1 && args[1].find('=') == std::string::npos) file = args[first++];
  if (first >= args.size()) return BadUsage("set", "no NAME=VALUE given");

  const std::string path = FileArgument(file);
  int rc = kOk;
  // A file that cannot be read is said before anything is locked.
  if (!Load("set", path, rc)) return rc;
  // Held from the read to the replacement, so no other writer's change
  // falls between them and is lost.
  ConfigLock lock;
  if (rc = Lock("set", lock, path); rc != kOk) return rc;
  auto c = Load("set", path, rc);
  if (!c) return rc;
  std::vector<const tools::Field*> changed;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    const size_t eq = a.find('=');
    if (eq == std::string::npos) return BadUsage("set", "'" + a + "' is not NAME=VALUE");
    const tools::Field* f = tools::FindField(std::string_view(a).substr(0, eq));
    if (!f) return Fail("set", "no field named '" + a.substr(0, eq) + "' (see --help)");
    if (auto why = tools::Assign(*c, *f, std::string_view(a).substr(eq + 1)))
      return Fail("set", std::string(f->name) + " " + *why + "; nothing was changed");
    if (std::find(changed.begin(), changed.end(), f) == changed.end()) changed.push_back(f);
  }
  for (const tools::Field* f : changed) Warn(*c, *f);
  if (int save = Save("set", path, *c); save != kOk) return save;
  Say(std::cout, "Wrote " + path);
  for (const tools::Field* f : changed) Say(std::cout, Assignment(*c, *f));
  return kOk;
}

int RunConfigCommand(const std::vector<std::string>& args, const std::string& tool_path) {
  if (args.empty()) {
    std::cerr << Usage();
    return kBadUsage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << Usage();
    return kOk;
  }
  if (command == "--version") {
    std::cout << "dezevoz-config " << DoorVersion << "\n";
    return kOk;
  }
  if (command == "init") return Init(args, tool_path);
  if (command == "show") return Show(args);
  if (command == "set") return Set(args);
  return BadUsage(command, "unknown command");
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReserveStandardDescriptors();
  platform::FailWritesPastTheFileSizeLimit();
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (auto rc = tools::RunMaintenanceCommand(args)) return *rc;
    if (auto rc = tools::RunAttachCommand(args)) return *rc;
    const std::string tool_path = platform::RunningProgramPath(argv[0]);
    if (auto rc = tools::RunCheckCommand(args, tool_path)) return *rc;
    return RunConfigCommand(args, tool_path);
  } catch (const platform::FatalError& e) {
    std::cerr << "dezevoz-config: run-time error " << e.error.code << " at " << e.error.where
              << "\n";
    return kFailed;
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
}
