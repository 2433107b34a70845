// SPDX-License-Identifier: MIT
// dezevoz-config: writes, shows and edits the door's DEZEVOZ.CFG through the
// same record codec that the door reads it with, and hands the note
// maintenance commands to their own file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/line_driver.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "setup/config.h"
#include "term/output.h"
#include "tools/attach.h"
#include "tools/check.h"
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

// What show prints comes from a file anybody with write access to the door's
// directory may have made: control bytes (and C1 controls or bytes that are
// not UTF-8) would reach the SysOp's terminal, and a line break would make a
// NAME=VALUE line of its own. They are shown as \xNN.
std::string EscapedValue(std::string_view value) {
  std::string out;
  auto escape = [&out](uint8_t b) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0xF];
  };
  for (size_t i = 0; i < value.size();) {
    const auto b = static_cast<uint8_t>(value[i]);
    if (b < 0x80) {
      if (b < 32 || b == 127)
        escape(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole UTF-8 character from U+00A0 on stays as it is.
    const platform::Utf8Char ch = platform::DecodeUtf8Char(value.substr(i));
    if (ch.length > 0 && ch.cp >= 0xA0) {
      out.append(value.substr(i, ch.length));
      i += ch.length;
    } else {
      escape(b);
      ++i;
    }
  }
  return out;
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
                  "                             (--force replaces only the configuration)\n"
                  "  show [FILE]                print every field as NAME=VALUE\n"
                  "  set [FILE] NAME=VALUE...   change fields; nothing is written when any\n"
                  "                             value is refused\n"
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

int Fail(std::string_view command, const std::string& message) {
  std::cerr << "dezevoz-config " << command << ": " << message << "\n";
  return kFailed;
}

int BadUsage(std::string_view command, const std::string& message) {
  std::cerr << "dezevoz-config " << command << ": " << message << "\n"
            << "Try 'dezevoz-config --help'.\n";
  return kBadUsage;
}

// The default file is found whatever the case of its name, as the door finds it.
std::string FileArgument(const std::optional<std::string>& given) {
  if (given) return *given;
  return platform::ResolveCaseInsensitive(std::string(kDefaultFile));
}

std::optional<setup::DoorConfig> Load(std::string_view command, const std::string& path, int& rc) {
  errno = 0;
  auto bytes = platform::ReadFilePrefix(path, setup::kConfigRecordSize);
  if (!bytes) {
    const int err = errno ? errno : ENOENT;
    rc = err == ENOENT ? Fail(command, path + ": " + std::strerror(err) +
                                           " (dezevoz-config init writes a new one)")
                       : Fail(command, path + " " + platform::FileErrorText(err));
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

// The door binary beside this tool (a build tree), or where make install
// puts it relative to the tool (PREFIX/bin and PREFIX/lib/dezevoz).
std::optional<std::string> DoorBinaryNear(const std::string& tool_path) {
  namespace fs = std::filesystem;
  const fs::path here = fs::path(tool_path).parent_path();
  const std::string name = fs::path(tool_path).extension() == ".exe" ? "dezevoz.exe" : "dezevoz";
  for (const fs::path& p : {here / name, here / DEZEVOZ_DOOR_FROM_TOOL / name}) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec).string();
  }
  return std::nullopt;
}

// Writes a sample file unless one is there under its name in any case.
int PlaceSample(const std::string& dir, std::string_view name, std::string_view bytes) {
  const std::string path = dir + std::string(name);
  if (auto existing = platform::FindCaseInsensitive(path)) {
    std::cout << "Kept " << *existing << " (already there)\n";
    return kOk;
  }
  if (const int err = platform::CreateFileComplete(path, bytes); err != 0)
    return Fail("init", path + ": " + std::strerror(err));
  std::cout << "Wrote " << path << "\n";
  return kOk;
}

// The door is started as DIR/dezevoz, a link to the installed binary, so that
// it takes DIR for its door directory. Windows names a program by its own
// file, so there the door is copied in.
void PlaceDoor(const std::string& dir, const std::optional<std::string>& door) {
  namespace fs = std::filesystem;
  const bool copy = door && fs::path(*door).extension() == ".exe";
  const std::string placed = dir + (copy ? "dezevoz.exe" : "dezevoz");
  std::error_code ec;
  if (fs::symlink_status(placed, ec).type() != fs::file_type::not_found) {
    std::cout << "Kept " << placed << " (already there)\n";
    return;
  }
  if (!door) {
    std::cout << "No door binary found near dezevoz-config; start the door as " << placed
              << ", a link to it (ln -s /path/to/dezevoz " << placed << ")\n";
    return;
  }
  if (copy)
    fs::copy_file(*door, placed, ec);
  else
    fs::create_symlink(*door, placed, ec);
  if (ec) {
    std::cout << "Could not " << (copy ? "copy " : "link ") << *door << " to " << placed << " ("
              << ec.message() << "); put the door there yourself\n";
    return;
  }
  std::cout << (copy ? "Copied " : "Linked ") << placed << (copy ? " from " : " -> ") << *door
            << "\n";
}

int InitDirectory(std::string dir, bool force, const std::optional<std::string>& door) {
  namespace fs = std::filesystem;
  std::error_code ec;
  dir = fs::absolute(dir, ec).lexically_normal().string();
  if (dir.empty() || !platform::IsPathSeparator(dir.back())) dir += '/';
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return Fail("init", dir + ": " + ec.message());
    std::cout << "Made " << dir << "\n";
  }
  const auto existing = platform::FindCaseInsensitive(dir + std::string(kDefaultFile));
  if (existing && !force) {
    std::cout << "Kept " << *existing << " (already there; --force replaces it)\n";
  } else {
    const std::string path = existing.value_or(dir + std::string(kDefaultFile));
    setup::DoorConfig c = Defaults();
    // Absolute, so that the bulletins and the log stay in the door directory
    // whatever directory the BBS starts the door in.
    for (auto [field, name] : {std::pair{&c.BulletinBaseName, "DEZEVOZ"},
                               std::pair{&c.LogFileName, "DEZEVOZ.LOG"}}) {
      if (dir.size() + std::strlen(name) <= setup::kPathCapacity) *field = dir + name;
    }
    if (int rc = Save("init", path, c); rc != kOk) return rc;
    std::cout << "Wrote " << path << "\n";
    if (c.LogFileName == "DEZEVOZ.LOG")
      std::cout << "The path of " << dir << " is too long for the configuration's "
                << setup::kPathCapacity << " characters: set BulletinBaseName and LogFileName "
                << "to shorter absolute paths\n";
  }
  for (const tools::SampleFile& sample : tools::DoorSamples())
    if (int rc = PlaceSample(dir, sample.name, sample.bytes); rc != kOk) return rc;
  PlaceDoor(dir, door);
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
      door = DoorBinaryNear(tool_path);
    }
    return InitDirectory(*file, force, door);
  }
  if (door) return BadUsage("init", "--door goes with a door directory, not a FILE.CFG");
  const std::string path = FileArgument(file);
  if (!force && platform::PathExists(path))
    return Fail("init", path + " already exists; --force replaces it");
  if (int rc = Save("init", path, Defaults()); rc != kOk) return rc;
  std::cout << "Wrote " << path << "\n";
  return kOk;
}

int Show(const std::vector<std::string>& args) {
  if (args.size() > 2) return BadUsage("show", "unexpected argument '" + args[2] + "'");
  const std::string path = FileArgument(args.size() == 2 ? std::optional(args[1]) : std::nullopt);
  int rc = kOk;
  auto c = Load("show", path, rc);
  if (!c) return rc;
  for (const Field& f : kFields) std::cout << f.name << "=" << EscapedValue(Shown(*c, f)) << "\n";
  return kOk;
}

// A value in range that would still not work: said, and written all the same.
void Warn(setup::DoorConfig& c, const Field& f) {
  auto warn = [](const std::string& text) {
    std::cerr << "dezevoz-config set: warning: " << text << "\n";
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
  auto c = Load("set", path, rc);
  if (!c) return rc;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    const size_t eq = a.find('=');
    if (eq == std::string::npos) return BadUsage("set", "'" + a + "' is not NAME=VALUE");
    const Field* f = FindField(std::string_view(a).substr(0, eq));
    if (!f) return Fail("set", "no field named '" + a.substr(0, eq) + "' (see --help)");
    if (auto why = Assign(*c, *f, std::string_view(a).substr(eq + 1)))
      return Fail("set", std::string(f->name) + " " + *why + "; nothing was changed");
  }
  for (size_t i = first; i < args.size(); ++i) Warn(*c, *FindField(args[i].substr(0, args[i].find('='))));
  if (int save = Save("set", path, *c); save != kOk) return save;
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
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (auto rc = tools::RunMaintenanceCommand(args)) return *rc;
    if (auto rc = tools::RunAttachCommand(args)) return *rc;
    if (auto rc = tools::RunCheckCommand(args)) return *rc;
    return RunConfigCommand(args, platform::RunningProgramPath(argv[0]));
  } catch (const platform::FatalError& e) {
    std::cerr << "dezevoz-config: run-time error " << e.error.code << " at " << e.error.where
              << "\n";
    return kFailed;
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
}
