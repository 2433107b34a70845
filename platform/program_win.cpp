// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/program.h"
#include "platform/system_win.h"

namespace platform {

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

bool IsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path.front() == '/' || path.front() == '\\') return true;
  // A drive letter: "C:" is that drive's current directory, close enough to
  // a root that nothing should be put in front of it.
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Windows takes either slash; it writes "\", and so do the programs.
std::string DirectoryPrefix(std::string dir) {
  std::replace(dir.begin(), dir.end(), '/', '\\');
  if (!dir.empty() && !IsPathSeparator(dir.back())) dir.push_back('\\');
  return dir;
}

// A drive's root keeps its separator: "C:" alone is the drive's current
// directory, another place.
std::string DirectoryWithoutSeparator(std::string dir) {
  const auto drive_root = [&dir] { return dir.size() == 3 && dir[1] == ':'; };
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\') && !drive_root())
    dir.pop_back();
  return dir;
}

std::string CurrentDirectory() {
  std::string buf(MAX_PATH, '\0');
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  if (n > buf.size()) {
    buf.resize(n);
    n = GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  }
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return buf;
}

int SystemRuntimeCode(int, bool writing) {
  return writing ? 101 : 100;
}

// Windows hands a file that is opened a new handle, never the number of a
// closed standard handle, so there is nothing to reserve.
void ReserveStandardDescriptors() {}

// Windows has no file-size limit that ends a program: a write past a quota
// simply fails.
void FailWritesPastTheFileSizeLimit() {}

std::string RunningProgramPath(const char*) {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() > (1u << 16)) return "";
    buf.resize(buf.size() * 2);
  }
}

std::string ShellWord(std::string_view text) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./\\-:,@+=").find(c) != std::string_view::npos;
  };
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  // A Windows name holds no double quote.
  return "\"" + std::string(text) + "\"";
}

}  // namespace platform
