// SPDX-License-Identifier: MIT
// The files the SysOp keeps in the door's directory: the lockout list, the
// filter words, and the bulletin's header and footer.
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sysop_files.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "setup/dropfile.h"
#include "setup/session.h"
#include "term/display.h"
#include "term/output.h"

namespace app {

using namespace platform::literals;

namespace {

constexpr size_t kMaxFilterWords = 20;
constexpr size_t kFilterWordLength = 30;
constexpr size_t kFrameTextSize = 1024;

[[noreturn]] void FileFailed(int err, bool writing, std::string_view operation,
                             const std::string& path) {
  platform::RaiseFileFatal(err, writing, operation, path);
}

// The SysOp's text file, under its own name or one that differs only in
// case; a missing one is created empty under the exact name. One that is
// refused (a link, not a regular file, over the cap) cannot be read: the
// run-time error ends the visit, and the log says why.
std::string ReadOrCreateTextFile(Door& d, std::string_view name) {
  const std::string exact = d.Session.DoorDirectory() + std::string(name);
  std::optional<std::string> path = platform::FindCaseInsensitive(exact);
  if (!path) {
    errno = 0;
    if (!platform::CreateEmptyFile(exact)) FileFailed(errno, true, "create", exact);
    path = exact;
  }
  errno = 0;
  std::optional<std::string> text = platform::ReadFileBytes(*path);
  if (!text) {
    const int err = errno;
    LogRefusedFile(d, std::string(name), err);
    FileFailed(err, false, "read", *path);
  }
  return std::move(*text);
}

bool IsEntry(const std::string& line) {
  return !line.empty() && line[0] != ';';
}

}  // namespace

void LogRefusedFile(Door& d, const std::string& name, int err) {
  if (err == ELOOP || err == EISDIR || err == ENXIO || err == EFBIG)
    d.Session.LogWrite("Cannot use " + name + ": it " + platform::FileErrorText(err) + ".");
}

bool IsLockedOut(std::string_view lockout_text, const std::string& user_name) {
  platform::LineReader lines{std::string(lockout_text)};
  std::string line;
  while (lines.Next(line)) {
    if (IsEntry(line) && setup::ProperCase(line) == user_name) return true;
  }
  return false;
}

std::vector<std::string> ParseFilterWords(std::string_view filter_text) {
  platform::LineReader lines{std::string(filter_text)};
  std::vector<std::string> words;
  std::string line;
  // Reading stops once the list is full: later lines are never looked at.
  while (words.size() < kMaxFilterWords && lines.Next(line)) {
    if (!IsEntry(line)) continue;
    words.push_back(term::UpperText(line.substr(0, kFilterWordLength)));
  }
  return words;
}

bool CallerLockedOut(Door& d) {
  return IsLockedOut(ReadOrCreateTextFile(d, "DEZEVOZ.LOK"), d.Caller().UserName);
}

void LoadFilterWords(Door& d) {
  d.Data.FilterWords = ParseFilterWords(ReadOrCreateTextFile(d, "DEZEVOZ.FLT"));
}

std::string LoadFrameText(Door& d, std::string_view name) {
  const std::optional<std::string> path =
      platform::FindCaseInsensitive(d.Session.DoorDirectory() + std::string(name));
  std::optional<std::string> bytes;
  int err = ENOENT;
  if (path) {
    bytes = platform::ReadFilePrefix(*path, kFrameTextSize);
    if (!bytes) {
      err = errno;
      LogRefusedFile(d, std::string(name), err);
    }
  }
  if (!bytes) {
    // Said before the pause, which a caller may never end.
    const std::string dir = setup::DirectoryForShell(d.Session.DoorDirectory());
    if (!path)
      d.Session.Trace("no " + std::string(name) + " in " + dir + "; " +
                      setup::InstalledProgramAdvice(d.Session).value_or(
                          "write a sample with: dezevoz-config init " + dir +
                          " (it keeps the files that are there)"));
    else
      d.Session.Trace("cannot use " + *path + ": it " + platform::FileErrorText(err) +
                      "; put a regular file there that the BBS's user may read");
    term::WriteClassColoured(d.Term, "Unable To Find " + std::string(name) + "!\r\n\r\n");
    term::PausePrompt(d.Term);
    setup::DoorShutdown(d.Session);
  }
  return std::move(*bytes);
}

}  // namespace app
