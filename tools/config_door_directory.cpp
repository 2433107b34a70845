// SPDX-License-Identifier: MIT
// The consoles and the door program of a door directory, as check, unlock
// and init look at them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string_view>

#include "app/version_stamp.h"
#include "platform/console_socket.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "tools/door_directory.h"

namespace tools {

namespace fs = std::filesystem;

std::vector<NodeSocket> NodeSockets(const std::string& dir) {
  std::vector<NodeSocket> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 14 || !platform::SameNameIgnoringCase(name.substr(0, 9), "DEZEVOZ.N") ||
        !platform::SameNameIgnoringCase(name.substr(name.size() - 4), ".SCK"))
      continue;
    const std::string digits = name.substr(9, name.size() - 13);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    NodeSocket s;
    s.node = std::stoi(digits.substr(0, 6));
    s.path = platform::DirectoryPrefix(dir) + name;
    std::error_code kind_ec;
    s.is_socket = e.symlink_status(kind_ec).type() == fs::file_type::socket;
    if (s.is_socket) s.probe = platform::ProbeConsole(s.path);
    found.push_back(std::move(s));
  }
  std::sort(found.begin(), found.end(),
            [](const NodeSocket& a, const NodeSocket& b) { return a.node < b.node; });
  return found;
}

std::string UnknownReason(const std::string& path, int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "this user may not connect to " + path +
             " (Permission denied): a door's console admits its own user and root alone";
    case ENAMETOOLONG:
      return "the path " + path + " is too long for a socket, so no door can listen there";
    default:
      return path + ": " + std::strerror(err);
  }
}

std::string DoorFileName(const std::string& tool_path) {
  return fs::path(tool_path).extension() == ".exe" ? "dezevoz.exe" : "dezevoz";
}

std::optional<std::string> DoorBinaryNear(const std::string& tool_path) {
  const fs::path here = fs::path(tool_path).parent_path();
  const std::string name = DoorFileName(tool_path);
  for (const fs::path& p : {here / name, here / DEZEVOZ_DOOR_FROM_TOOL / name}) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec).string();
  }
  return std::nullopt;
}

namespace {

constexpr size_t kChunk = 64 * 1024;
// A version is a short word: digits, letters and a few marks.
constexpr size_t kLongestVersion = 32;

bool VersionChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '-' || c == '+' || c == '~' || c == '_';
}

// The version after a mark in bytes, when one stands there whole.
std::optional<std::string> VersionIn(std::string_view bytes) {
  const std::string_view mark = app::kVersionMark;
  for (size_t at = bytes.find(mark); at != std::string_view::npos; at = bytes.find(mark, at + 1)) {
    const std::string_view rest = bytes.substr(at + mark.size());
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos || end == 0 || end > kLongestVersion) continue;
    const std::string_view version = rest.substr(0, end);
    if (std::all_of(version.begin(), version.end(), VersionChar)) return std::string(version);
  }
  return std::nullopt;
}

// Whether two files hold the same bytes; false when either cannot be read.
bool SameBytes(const std::string& a, const std::string& b) {
  platform::FileReader ra, rb;
  if (ra.Open(a) != 0 || rb.Open(b) != 0) return false;
  std::string ba(kChunk, '\0'), bb(kChunk, '\0');
  for (;;) {
    const size_t na = ra.Read(ba.data(), ba.size());
    size_t nb = 0;
    while (nb < na) {
      const size_t n = rb.Read(bb.data() + nb, na - nb);
      if (n == 0) break;
      nb += n;
    }
    if (na != nb || ba.compare(0, na, bb, 0, nb) != 0) return false;
    if (na == 0) {
      char extra = 0;
      return rb.Read(&extra, 1) == 0;
    }
  }
}

// A name in dir nobody can guess, for a link that is renamed into place.
std::string TemporaryName(const std::string& dir, std::string_view name) {
  std::random_device random;
  char hex[17];
  const unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
  (void)std::snprintf(hex, sizeof hex, "%016llx", bits);
  return dir + "." + std::string(name) + "." + hex + ".tmp";
}

void Say(const std::string& line) {
  std::cout << platform::EscapedText(line) << "\n";
}

}  // namespace

ProgramFile InspectProgram(const std::string& path) {
  ProgramFile f;
  platform::FileReader reader;
  if (reader.Open(path) != 0) return f;
  f.readable = true;
  // Each piece is looked at with the end of the one before, so a mark that
  // straddles two pieces is found too.
  const size_t keep = app::kVersionMark.size() + kLongestVersion + 1;
  std::string window;
  std::string chunk(kChunk, '\0');
  bool first = true;
  for (;;) {
    const size_t n = reader.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    window.append(chunk, 0, n);
    if (first) {
      f.script = window.starts_with("#!");
      if (f.script) return f;
      first = false;
    }
    if (auto version = VersionIn(window)) {
      f.version = *version;
      return f;
    }
    if (window.size() > keep) window.erase(0, window.size() - keep);
  }
  return f;
}

namespace {

// DIR/dezevoz where there is none: a link to door, or on Windows (copy) a
// copy of it.
void PlaceNewDoor(const std::string& placed, const std::optional<std::string>& door, bool copy) {
  if (!door) {
    Say("No door binary found near dezevoz-config; start the door as " + placed +
        ", a link to it (ln -s /path/to/dezevoz " + platform::ShellWord(placed) + ")");
    return;
  }
  std::error_code ec;
  if (copy)
    fs::copy_file(*door, placed, ec);
  else
    fs::create_symlink(*door, placed, ec);
  if (ec) {
    Say(std::string("Could not ") + (copy ? "copy " : "link ") + *door + " to " + placed + " (" +
        ec.message() + "); put the door there yourself");
    return;
  }
  Say((copy ? "Copied " : "Linked ") + placed + (copy ? " from " : " -> ") + *door);
}

// What stands at placed (a link or a regular file, as type says) when door
// is to replace it, for the message that says what was replaced; nullopt,
// and why it is kept said, when it stays.
std::optional<std::string> Replaced(const std::string& placed, fs::file_type type,
                                    const std::string& door) {
  const auto kept = [&](std::string_view why) {
    Say("Kept " + placed + " (" + std::string(why) + ")");
    return std::nullopt;
  };
  std::error_code ec;
  if (type != fs::file_type::symlink) {
    if (SameBytes(placed, door)) return kept("already there");
    const ProgramFile f = InspectProgram(placed);
    if (f.script) return kept("a script, which is left to you");
    return f.version.empty() ? "a program without a version" : "version " + f.version;
  }
  std::string was = "a link to " + fs::read_symlink(placed, ec).string();
  const fs::path resolved = fs::canonical(placed, ec);
  if (ec) return was + ", which does not exist";
  if (resolved == fs::weakly_canonical(door, ec)) return kept("already there");
  const ProgramFile f = InspectProgram(resolved.string());
  if (f.script) return kept("a link to a script, which is left to you");
  if (!f.version.empty()) was += ", version " + f.version;
  return was;
}

// The new one is made under a name of its own and renamed over the old
// one: a BBS starting the door meanwhile finds the old one or the new one,
// never none. A copy takes the program's permissions with it.
void ReplaceDoor(const std::string& dir, std::string_view name, const std::string& door,
                 bool copies, const std::string& was) {
  const std::string placed = dir + std::string(name);
  const std::string temp = TemporaryName(dir, name);
  std::error_code ec;
  if (copies)
    fs::copy_file(door, temp, ec);
  else
    fs::create_symlink(door, temp, ec);
  if (!ec) fs::rename(temp, placed, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    Say("Could not replace " + placed + " (" + was + "): " + ec.message() +
        "; it is kept as it was");
    return;
  }
  Say("Replaced " + placed + " (" + was + ") with " + (copies ? "a copy of " : "a link to ") +
      door);
}

}  // namespace

void PlaceDoor(const std::string& dir, const std::optional<std::string>& door) {
  const bool copy = door && fs::path(*door).extension() == ".exe";
  const std::string name = copy ? "dezevoz.exe" : "dezevoz";
  const std::string placed = dir + name;
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(placed, ec).type();
  if (type == fs::file_type::not_found) return PlaceNewDoor(placed, door, copy);
  if (!door || (type != fs::file_type::symlink && type != fs::file_type::regular)) {
    Say("Kept " + placed + " (already there)");
    return;
  }
  if (const auto was = Replaced(placed, type, *door))
    ReplaceDoor(dir, name, *door, copy || type == fs::file_type::regular, *was);
}

}  // namespace tools
