// SPDX-License-Identifier: MIT
#include "setup/read_config.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "dezevoz_version.h"
#include "platform/files.h"
#include "platform/program.h"

namespace setup {

namespace {

std::string CurrentDirectory(const Session& s) {
  return platform::DirectoryPrefix(s.WorkingDirectory().empty() ? platform::CurrentDirectory()
                                                                : s.WorkingDirectory());
}

struct Attempt {
  std::string path;  // as found, whatever the case of its name
  int error = 0;     // errno when it could not be read
};

// The record's bytes from path, or from the one entry of its directory whose
// name differs only in case.
std::optional<std::string> ReadRecord(const std::string& path, Attempt& attempt) {
  attempt.path = platform::ResolveCaseInsensitive(path);
  errno = 0;
  auto bytes = platform::ReadFilePrefix(attempt.path, kConfigRecordSize);
  if (!bytes) attempt.error = errno == 0 ? ENOENT : errno;
  return bytes;
}

std::string Tried(const Attempt& a) {
  return a.path + ": " + SystemReason(a.error);
}

// No configuration in either place: said on the console and in the trace,
// and the door ends.
[[noreturn]] void EndWithoutConfig(Session& s, const std::string& name, const std::string& door_dir,
                                   const Attempt& first, const Attempt& second) {
  s.LocalLine(
      "\x07"
      "ERROR!  Unable to locate DEZEVOZ.CFG!  Run CONFIG.EXE to create a new one.");
  std::string tried = Tried(first);
  if (second.path != first.path) tried += ", " + Tried(second);
  // Only a file that is not there is made anew; one that could not be read
  // (no descriptor left, a path too long) may hold the SysOp's settings,
  // which init --force would throw away. A door started as its installed
  // program has no door directory to init: init there would write into
  // the installation.
  const auto missing = [](const Attempt& a) { return a.error == ENOENT || a.error == ENOTDIR; };
  if (missing(first) && missing(second))
    s.Trace("no " + name + " (" + tried + "); " +
            InstalledProgramAdvice(s).value_or("create one with: dezevoz-config init " +
                                               DirectoryForShell(door_dir)));
  else
    s.Trace("cannot read " + name + " (" + tried + ")");
  s.LocalPause(2000);
  platform::EndProgram(0);
}

// The file at path is no configuration of this version: said, and the door
// ends.
[[noreturn]] void EndOnWrongConfig(Session& s, const std::string& path, const std::string& bytes) {
  s.LocalLine(
      "\x07"
      "ERROR!  An invalid version of DEZEVOZ.CFG is begin used!\r\n");
  s.LocalLine("Please run CONFIG.EXE to upgrade to v" + std::string(DoorVersion) + ".");
  s.Trace(path + " is not a configuration of version " + std::string(DoorVersion) + " (" +
          std::to_string(bytes.size()) + " bytes, format byte " +
          std::to_string(bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0])) + "; it takes " +
          std::to_string(kConfigRecordSize) +
          " bytes and format byte 0); write a new one with: dezevoz-config init --force " + path);
  s.LocalPause(2300);
  platform::EndProgram(0);
}

}  // namespace

void ReadConfig(Session& s, const std::string& file_name) {
  // The command line's fields are what it said, and no more (local mode is
  // exactly the switch /L; the drop file may set it later); the file fills
  // the rest below. They are the session's at once: a file that is not
  // found is traced under the command line's node, and the exit routines
  // know whether the caller sits at the console.
  DoorConfig config = s.Config();
  static_cast<CommandLineSwitches&>(config) = s.Switches();
  s.AdoptConfig(config);

  const std::string dir = platform::DirectoryOf(file_name);
  const std::string name = file_name.substr(dir.size());
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);

  // The suffix only names the file in the current directory; the fallback in
  // the program's directory is always the plain name.
  const std::string here = platform::IsAbsolutePath(dir) ? dir : CurrentDirectory(s) + dir;
  const std::string door_dir = platform::DirectoryPrefix(platform::DirectoryOf(s.ProgramPath()));
  Attempt first, second;
  std::optional<std::string> bytes = ReadRecord(here + base + config.ConfigSuffix + ext, first);
  const Attempt* used = &first;
  if (!bytes) {
    bytes = ReadRecord(door_dir + name, second);
    used = &second;
  }

  if (!bytes) EndWithoutConfig(s, name, door_dir, first, second);
  if (!DecodeConfigRecord(*bytes, config)) EndOnWrongConfig(s, used->path, *bytes);

  // A speed given on the command line wins over the file's: it is how a SysOp
  // runs one node at another speed without a second configuration file.
  if (config.CommandLineBaudRate != 0) config.LockedBaudRate = config.CommandLineBaudRate;
  s.AdoptConfig(std::move(config));

  // A save of the configuration that a kill cut short (dezevoz-config set)
  // leaves its temporary file beside it.
  platform::RemoveStaleTemporaries(used->path);
}

}  // namespace setup
