// SPDX-License-Identifier: MIT
// dezevoz-config: writes, shows and edits the door's DEZEVOZ.CFG through the
// same record codec that the door reads it with, and hands the note
// maintenance commands to their own file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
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

#include "comm/line_driver.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "setup/config.h"
#include "term/output.h"
#include "tools/attach.h"
#include "tools/check.h"
#include "tools/door_directory.h"
#include "tools/maintenance.h"
#include "tools/samples.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
constexpr std::string_view kDefaultFile = "DEZEVOZ.CFG";

// Names and the BBS's name go to CP437 screens; paths are handed to this
// file system byte for byte, so they stay as typed.
enum class Kind { kName, kPath, kWord, kSpeed, kColour, kBool, kChar, kColours };

struct Field {
  std::string_view name;
  Kind kind;
  size_t capacity;  // strings only
  std::string_view help;
};

// In record order.
constexpr Field kFields[] = {
    {"SysopName", Kind::kName, setup::kSysopNameCapacity, "the SysOp's name"},
    {"BbsName", Kind::kName, setup::kBbsNameCapacity, "the BBS's name"},
    {"MinWriteSecurity", Kind::kWord, 0, "lowest security that may leave a note"},
    {"NoteTextColour", Kind::kColour, 0, "note lines in the .ANS bulletin"},
    {"AllowAnonymous", Kind::kBool, 0, "callers may leave a note anonymously"},
    {"BulletinBaseName", Kind::kPath, setup::kPathCapacity, "bulletin files, without .ANS / .ASC"},
    {"FilterEnabled", Kind::kBool, 0, "mask the words of DEZEVOZ.FLT in notes"},
    {"FilterChar", Kind::kChar, 0, "mask; @ = one of !@#$^&* at random"},
    {"LogFileName", Kind::kPath, setup::kPathCapacity, "activity log; empty = no log"},
    {"ClassColours", Kind::kColours, 0, "upper, lower, digit, punctuation, other"},
    {"NameColour", Kind::kColour, 0, "author's name in the .ANS bulletin"},
    {"LockedBaudRate", Kind::kSpeed, 0, "port speed; 0 = the caller's"},
    {"InactivityTimeout", Kind::kWord, 0, "idle seconds before ejection; 0 = never"},
    {"StatusLineEnabled", Kind::kBool, 0, "status and help line on the local screen"},
    {"CentreBulletin", Kind::kBool, 0, "centre the bulletin's title and note"},
    {"HangupAllowed", Kind::kBool, 0, "offer the hang-up item in the main menu"},
};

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

const Field* FindField(std::string_view name) {
  for (const Field& f : kFields)
    if (platform::SameNameIgnoringCase(f.name, name)) return &f;
  return nullptr;
}

bool HasControl(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

std::optional<long long> WholeNumber(std::string_view s) {
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<uint8_t> Colour(std::string_view s) {
  auto v = WholeNumber(s);
  if (!v || *v < 0 || *v > 15) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<bool> Boolean(std::string_view s) {
  for (std::string_view yes : {"yes", "true", "1"})
    if (platform::SameNameIgnoringCase(s, yes)) return true;
  for (std::string_view no : {"no", "false", "0"})
    if (platform::SameNameIgnoringCase(s, no)) return false;
  return std::nullopt;
}

std::string& TextOf(setup::DoorConfig& c, std::string_view name) {
  if (name == "SysopName") return c.SysopName;
  if (name == "BbsName") return c.BbsName;
  if (name == "BulletinBaseName") return c.BulletinBaseName;
  return c.LogFileName;
}

uint16_t& WordOf(setup::DoorConfig& c, std::string_view name) {
  return name == "MinWriteSecurity" ? c.MinWriteSecurity : c.InactivityTimeout;
}

uint8_t& ColourOf(setup::DoorConfig& c, std::string_view name) {
  return name == "NoteTextColour" ? c.NoteTextColour : c.NameColour;
}

bool& FlagOf(setup::DoorConfig& c, std::string_view name) {
  if (name == "AllowAnonymous") return c.AllowAnonymous;
  if (name == "FilterEnabled") return c.FilterEnabled;
  if (name == "StatusLineEnabled") return c.StatusLineEnabled;
  if (name == "CentreBulletin") return c.CentreBulletin;
  return c.HangupAllowed;
}

// Sets one field from the text the SysOp typed; the reason when it is refused.
std::optional<std::string> Assign(setup::DoorConfig& c, const Field& f, std::string_view value) {
  switch (f.kind) {
    case Kind::kName:
    case Kind::kPath: {
      std::optional<std::string> bytes =
          f.kind == Kind::kName ? platform::Utf8ToCp437(value) : std::optional<std::string>(value);
      if (!bytes) return "has a character the door's screens cannot show";
      if (HasControl(*bytes)) return "must not hold control characters";
      if (bytes->size() > f.capacity)
        return "is " + std::to_string(bytes->size()) + " characters long; at most " +
               std::to_string(f.capacity) + " fit";
      TextOf(c, f.name) = *bytes;
      return std::nullopt;
    }
    case Kind::kWord: {
      auto v = WholeNumber(value);
      if (!v || *v < 0 || *v > 65535) return "must be a whole number from 0 to 65535";
      WordOf(c, f.name) = static_cast<uint16_t>(*v);
      return std::nullopt;
    }
    case Kind::kSpeed: {
      auto v = WholeNumber(value);
      if (!v || *v < 0 || *v > 2147483647) return "must be a whole number from 0 to 2147483647";
      c.LockedBaudRate = static_cast<int32_t>(*v);
      return std::nullopt;
    }
    case Kind::kColour: {
      auto v = Colour(value);
      if (!v) return "must be a colour number from 0 to 15";
      ColourOf(c, f.name) = *v;
      return std::nullopt;
    }
    case Kind::kBool: {
      auto v = Boolean(value);
      if (!v) return "must be yes or no (also true/false, 1/0)";
      FlagOf(c, f.name) = *v;
      return std::nullopt;
    }
    case Kind::kChar: {
      auto bytes = platform::Utf8ToCp437(value);
      if (!bytes || bytes->size() != 1 || HasControl(*bytes))
        return "must be exactly one printable character";
      c.FilterChar = static_cast<uint8_t>((*bytes)[0]);
      return std::nullopt;
    }
    case Kind::kColours: {
      std::array<uint8_t, 5> colours{};
      size_t n = 0;
      std::string_view rest = value;
      while (true) {
        size_t comma = rest.find(',');
        auto v = Colour(rest.substr(0, comma));
        if (!v || n == colours.size())
          return "must be 5 colour numbers from 0 to 15, like 15,7,14,9,11";
        colours[n++] = *v;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (n != colours.size()) return "must be 5 colour numbers from 0 to 15, like 15,7,14,9,11";
      c.ClassColours = colours;
      return std::nullopt;
    }
  }
  return "cannot be set";
}

std::string Shown(const setup::DoorConfig& c, const Field& f) {
  setup::DoorConfig copy = c;
  switch (f.kind) {
    case Kind::kName:
      return platform::Cp437ToUtf8(TextOf(copy, f.name));
    case Kind::kPath:
      return TextOf(copy, f.name);
    case Kind::kWord:
      return std::to_string(WordOf(copy, f.name));
    case Kind::kSpeed:
      return std::to_string(c.LockedBaudRate);
    case Kind::kColour:
      return std::to_string(ColourOf(copy, f.name));
    case Kind::kBool:
      return FlagOf(copy, f.name) ? "yes" : "no";
    case Kind::kChar:
      if (c.FilterChar < 32 || c.FilterChar == 127)
        return "(byte " + std::to_string(c.FilterChar) + ")";
      return platform::Cp437ToUtf8(std::string(1, static_cast<char>(c.FilterChar)));
    case Kind::kColours: {
      std::string out;
      for (uint8_t v : c.ClassColours) out += (out.empty() ? "" : ",") + std::to_string(v);
      return out;
    }
  }
  return {};
}

std::string Usage() {
  std::string u = "dezevoz-config " + std::string(term::DoorVersion) +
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
  for (const Field& f : kFields) {
    std::string kind;
    switch (f.kind) {
      case Kind::kName:
      case Kind::kPath:
        kind = "text, up to " + std::to_string(f.capacity);
        break;
      case Kind::kWord:
        kind = "0-65535";
        break;
      case Kind::kSpeed:
        kind = "bps";
        break;
      case Kind::kColour:
        kind = "colour 0-15";
        break;
      case Kind::kBool:
        kind = "yes/no";
        break;
      case Kind::kChar:
        kind = "one character";
        break;
      case Kind::kColours:
        kind = "c,c,c,c,c";
        break;
    }
    std::string line = "  " + std::string(f.name);
    line.resize(21, ' ');
    line += kind;
    line.resize(39, ' ');
    u += line + std::string(f.help) + "\n";
  }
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
    rc = Fail(command, path + ": not a configuration of version " + std::string(term::DoorVersion) +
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

int Show(const std::vector<std::string>& args) {
  if (args.size() > 2) return BadUsage("show", "unexpected argument '" + args[2] + "'");
  const std::string path = FileArgument(args.size() == 2 ? std::optional(args[1]) : std::nullopt);
  int rc = kOk;
  auto c = Load("show", path, rc);
  if (!c) return rc;
  for (const Field& f : kFields) Say(std::cout, std::string(f.name) + "=" + Shown(*c, f));
  return kOk;
}

// A value in range that would still not work: said, and written all the same.
void Warn(setup::DoorConfig& c, const Field& f) {
  auto warn = [](const std::string& text) {
    Say(std::cerr, "dezevoz-config set: warning: " + text);
  };
  if (f.kind == Kind::kPath && !TextOf(c, f.name).empty()) {
    const std::string& value = TextOf(c, f.name);
    std::string parent = platform::DirectoryOf(value);
    if (parent.size() > 1 && platform::IsPathSeparator(parent.back())) parent.pop_back();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(parent, ec))
      warn(std::string(f.name) + " " + value + " is in " + parent +
           ", which does not exist; make it before the door runs");
  }
  if (f.kind == Kind::kSpeed && c.LockedBaudRate != 0 &&
      std::find(std::begin(comm::kLineSpeeds), std::end(comm::kLineSpeeds), c.LockedBaudRate) ==
          std::end(comm::kLineSpeeds)) {
    std::string speeds;
    for (int32_t s : comm::kLineSpeeds) speeds += (speeds.empty() ? "" : " ") + std::to_string(s);
    warn("LockedBaudRate " + std::to_string(c.LockedBaudRate) +
         " is not a speed a serial port can be set to (" + speeds +
         "); a serial line runs at 19200 instead");
  }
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
  std::vector<const Field*> changed;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    const size_t eq = a.find('=');
    if (eq == std::string::npos) return BadUsage("set", "'" + a + "' is not NAME=VALUE");
    const Field* f = FindField(std::string_view(a).substr(0, eq));
    if (!f) return Fail("set", "no field named '" + a.substr(0, eq) + "' (see --help)");
    if (auto why = Assign(*c, *f, std::string_view(a).substr(eq + 1)))
      return Fail("set", std::string(f->name) + " " + *why + "; nothing was changed");
    if (std::find(changed.begin(), changed.end(), f) == changed.end()) changed.push_back(f);
  }
  for (const Field* f : changed) Warn(*c, *f);
  if (int save = Save("set", path, *c); save != kOk) return save;
  Say(std::cout, "Wrote " + path);
  for (const Field* f : changed) Say(std::cout, std::string(f->name) + "=" + Shown(*c, *f));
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
    std::cout << "dezevoz-config " << term::DoorVersion << "\n";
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
