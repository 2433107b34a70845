// SPDX-License-Identifier: MIT
// Leaving the program. Routines that "do not return" throw ProgramExit (or
// FatalError); the entry point catches it once and runs the exit routines in
// last-installed-first order, so every way out restores the terminal and runs
// the shutdown steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A fatal run-time error: a numeric code (operating-system file errors 1-18,
// file handling 100-106, devices 150-162, program faults 200-216) and where it
// was raised.
struct RuntimeError {
  int code = 0;
  // Two 16-bit numbers that name the place of the fault (shown as SSSS:OOOO).
  uint16_t segment = 0;
  uint16_t offset = 0;
  std::string where;  // file:line, for the developers
  // For a failed file operation: what was done ("create", "read", "write"),
  // to which file, and the system's errno; empty and 0 otherwise.
  std::string operation{};
  std::string path{};
  int system_error = 0;
};

struct ProgramExit {
  int code = 0;
};

struct FatalError {
  RuntimeError error;
};

[[noreturn]] void EndProgram(int exit_code);
// Where a fatal error was raised, as std::source_location gives it; the
// clang that builds the fuzzers ships no std::source_location yet, while the
// builtins work in every compiler we use.
struct SourcePlace {
  static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
    return SourcePlace{file, line};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  const char* file_ = "";
  unsigned line_ = 0;
};

[[noreturn]] void RaiseFatal(int code, SourcePlace at = SourcePlace::current());
// A failed file operation, kept with the error for the SysOp's trace.
struct FileFault {
  std::string_view operation;  // "create", "read", "write", ...
  std::string_view path;
  int system_error = 0;  // errno
};
[[noreturn]] void RaiseFatal(int code, const FileFault& fault,
                             SourcePlace at = SourcePlace::current());
// A failed file operation with the code that matches err (see below).
[[noreturn]] void RaiseFileFatal(int err, bool writing, std::string_view operation,
                                 std::string_view path, SourcePlace at = SourcePlace::current());
// The run-time error code that matches an errno value (a failed file operation).
int RuntimeCodeFromErrno(int err, bool writing);
// The code of an errno value only this system knows (used by the above).
int SystemRuntimeCode(int err, bool writing);

// What the exit routines see and may change.
struct ExitState {
  int exit_code = 0;
  std::optional<RuntimeError> error;
};

// Runs body, the program's work, and says how it ended: the code of a
// ProgramExit, the error of a FatalError, and any other exception as the
// run-time error nearest to it (203 out of memory, 216 for the rest), so that
// the entry point always goes on to run the exit routines.
ExitState RunToExit(const std::function<void()>& body);

class ExitChain {
 public:
  using Routine = std::function<void(ExitState&)>;
  // The new routine runs before those installed earlier.
  void Install(Routine routine) { routines_.push_back(std::move(routine)); }
  // Runs every routine once, newest first; routines installed while running
  // are not run. Safe to call more than once (later calls do nothing). A
  // routine that throws records it in the state as RunToExit does, and the
  // remaining routines still run.
  void Run(ExitState& state);

 private:
  std::vector<Routine> routines_;
  bool ran_ = false;
};

// The program's environment: parameters and its own path.
struct ProgramEnvironment {
  std::vector<std::string> args;  // without argv[0]
  std::string program_path;       // full path of the running program
};

// Full path of the running program: argv0 made absolute, without resolving
// links, when it holds a slash; otherwise /proc/self/exe (which does resolve
// them), else argv0 looked up on PATH.
std::string RunningProgramPath(const char* argv0);

// A program started with standard input, output or error closed would meet
// the first file it opens under that number, and take it for the caller's
// line or write the SysOp's lines into it: each one that is closed is given
// the null device, so a missing line reads as a line that has gone. Called
// first thing, before anything is opened.
void ReserveStandardDescriptors();

// A write past the file-size limit the program was started under (ulimit -f,
// RLIMIT_FSIZE) raises SIGXFSZ, whose default ends the program at once: no
// exit routine runs, so the node flag, the console socket and a half-written
// temporary file would stay behind. With the signal ignored the write fails
// with EFBIG instead, and is reported and cleaned up as any failed write.
// Called first thing, beside ReserveStandardDescriptors.
void FailWritesPastTheFileSizeLimit();

// The process's current directory ("" when it cannot be told).
std::string CurrentDirectory();

// Whether c ends a directory's part of a path: "/", and on Windows also "\"
// and the ":" after a drive letter.
bool IsPathSeparator(char c);

// Whether path starts from the root ("/..."; on Windows also "\...", "C:..."
// and "\\server\...") rather than from the current directory.
bool IsAbsolutePath(const std::string& path);

// Directory part of a path including the final separator ("" when there is
// none).
std::string DirectoryOf(const std::string& path);

// text as one word of this system's shell, for a command the SysOp is told
// to type or paste: as it is when nothing in it means anything to the shell,
// else quoted (on Linux 'text', or $'text' with \xNN for control bytes and
// bytes that are not UTF-8, which would otherwise act on the terminal).
std::string ShellWord(std::string_view text);

// dir written as this system writes a directory that a file name follows:
// ending in a separator, and on Windows with "\" for every "/", so that the
// paths the programs join and print read as the system's own
// (C:\door\DEZEVOZ.CFG, never C:\door/DEZEVOZ.CFG). "" (the current
// directory) stays "".
std::string DirectoryPrefix(std::string dir);

// dir as it is written on its own, in a message or a command the SysOp types:
// without its final separators, unless they are the root's ("/"; on Windows
// "\" and "C:\", and "C:" stays as it is). The separators inside are kept
// as they are. "" stays "".
std::string DirectoryWithoutSeparator(std::string dir);

}  // namespace platform
