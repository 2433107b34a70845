// SPDX-License-Identifier: MIT
#include "platform/program.h"

#include <cerrno>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

namespace platform {

namespace {

std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a folded to 16 bits: stable across builds and build directories
// because only the file's own name goes in.
uint16_t SegmentOf(std::string_view file) {
  uint32_t h = 2166136261u;
  for (char c : BaseName(file)) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFFu));
}

}  // namespace

void EndProgram(int exit_code) {
  throw ProgramExit{exit_code};
}

// The report names a fault as SSSS:OOOO, like a real-mode address. A Linux
// program has no such address, so the segment is a 16-bit hash of the source
// file's name and the offset is the source line: the same place always gives
// the same pair, and `where` spells it out for the developers.
void RaiseFatal(int code, SourcePlace at) {
  RuntimeError e;
  e.code = code;
  e.segment = SegmentOf(at.file_name());
  e.offset = static_cast<uint16_t>(at.line());
  e.where = std::string(BaseName(at.file_name())) + ":" + std::to_string(at.line());
  throw FatalError{std::move(e)};
}

void RaiseFatal(int code, const FileFault& fault, SourcePlace at) {
  try {
    RaiseFatal(code, at);
  } catch (FatalError& e) {
    e.error.operation = std::string(fault.operation);
    e.error.path = std::string(fault.path);
    e.error.system_error = fault.system_error;
    throw;
  }
}

void RaiseFileFatal(int err, bool writing, std::string_view operation, std::string_view path,
                    SourcePlace at) {
  // A failure that left errno unset still has to end the visit with a code.
  if (err == 0) err = EIO;
  RaiseFatal(RuntimeCodeFromErrno(err, writing), FileFault{operation, path, err}, at);
}

// DOS knew fewer ways to fail than Linux; each errno goes to the code whose
// text tells the SysOp the most. What has no counterpart is a disk error in
// the direction of the transfer (read 100, write 101).
int RuntimeCodeFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return 2;  // File not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // Path not found
    case EMFILE:
    case ENFILE:
      return 4;  // Too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
      return 5;  // File access denied
    case EBADF:
      return 6;  // Invalid file handle
    case EXDEV:
      return 17;  // Cannot rename across drives
    case EROFS:
      return 150;  // Disk is write-protected
    case ENOSPC:
    case EFBIG:
      return 101;  // Disk write error
    case ENXIO:
    case ENODEV:
      return 152;  // Drive not ready
    default:
      return SystemRuntimeCode(err, writing);
  }
}

ExitState RunToExit(const std::function<void()>& body) {
  ExitState state;
  try {
    body();
  } catch (const ProgramExit& e) {
    state.exit_code = e.code;
  } catch (const FatalError& e) {
    state.error = e.error;
  } catch (const std::bad_alloc&) {
    state.error = RuntimeError{203, 0, 0, "out of memory"};
  } catch (const std::exception& e) {
    state.error = RuntimeError{216, 0, 0, e.what()};
  } catch (...) {
    state.error = RuntimeError{216, 0, 0, "unexpected exception"};
  }
  return state;
}

void ExitChain::Run(ExitState& state) {
  if (ran_) return;
  ran_ = true;
  // Take the list first: a routine that installs another must not make the
  // chain run it, nor invalidate the iteration.
  std::vector<Routine> routines;
  routines.swap(routines_);
  for (auto it = routines.rbegin(); it != routines.rend(); ++it) {
    // A routine that ends the program itself must not cut the chain short:
    // the routines after it still restore the terminal and report.
    try {
      (*it)(state);
    } catch (const ProgramExit& e) {
      state.exit_code = e.code;
    } catch (const FatalError& e) {
      state.error = e.error;
    } catch (...) {
      // Named as RunToExit names it, from the exception being handled.
      state.error = RunToExit([] { throw; }).error;
    }
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

}  // namespace platform
