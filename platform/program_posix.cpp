// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"
#include "platform/program.h"

namespace platform {

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    const int got = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (got >= 0 && got != fd) ::close(got);
    if (got == fd) ::fcntl(fd, F_SETFD, 0);
  }
}

void FailWritesPastTheFileSizeLimit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

std::string CurrentDirectory() {
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

namespace {

std::string JoinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// "./" segments say nothing; ".." is kept, since it can only be read
// through the links it may cross.
std::string WithoutDotSegments(std::string path) {
  size_t at;
  while ((at = path.find("/./")) != std::string::npos) path.erase(at, 2);
  while (path.size() > 2 && path.compare(0, 2, "./") == 0) path.erase(0, 2);
  return path;
}

}  // namespace

bool IsPathSeparator(char c) {
  return c == '/';
}

bool IsAbsolutePath(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

std::string DirectoryPrefix(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string DirectoryWithoutSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

int SystemRuntimeCode(int err, bool writing) {
  switch (err) {
    case EDQUOT:
      return 101;  // Disk write error
    case ENOMEDIUM:
      return 152;  // Drive not ready
    default:
      return writing ? 101 : 100;
  }
}

std::string RunningProgramPath(const char* argv0) {
  // Started through a path, the program's directory is the one the BBS named,
  // links and all: a link to one installed binary in each door directory
  // serves each directory with its own data.
  if (argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos) {
    std::string path = WithoutDotSegments(argv0);
    return path.front() == '/' ? path : JoinPath(CurrentDirectory(), path);
  }
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) break;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    if (buf.size() > (1u << 16)) break;
    buf.resize(buf.size() * 2);
  }
  if (argv0 == nullptr || *argv0 == '\0') return "";
  std::string_view name(argv0);
  // A bare name was found through PATH by whoever started us.
  if (const char* path = std::getenv("PATH")) {
    std::string_view dirs(path);
    while (true) {
      size_t colon = dirs.find(':');
      std::string dir(dirs.substr(0, colon));
      std::string candidate = JoinPath(dir.empty() ? CurrentDirectory() : dir, name);
      if (::access(candidate.c_str(), X_OK) == 0) {
        return candidate.front() == '/' ? candidate : JoinPath(CurrentDirectory(), candidate);
      }
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  return JoinPath(CurrentDirectory(), name);
}

namespace {

bool MeansNothingToTheShell(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_./-,:@%+=").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view text) {
  // A leading '=' is a command's path to zsh.
  if (!text.empty() && text.front() != '=' &&
      std::all_of(text.begin(), text.end(), MeansNothingToTheShell))
    return std::string(text);
  std::string out;
  if (EscapedText(text) == text) {
    // Inside '...' nothing is special but the quote itself.
    out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  // Bytes a terminal would act on must not be printed raw; $'...' names them.
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return "$'" + EscapedText(out) + "'";
}

}  // namespace platform
