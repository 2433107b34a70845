// SPDX-License-Identifier: MIT
// `dezevoz-config attach` as every system has it: the arguments, and what
// the SysOp is told when the door cannot be reached or turns them away.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/console_socket.h"
#include "platform/cp437.h"
#include "platform/program.h"
#include "tools/attach.h"

namespace tools {

namespace attach {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The node a first argument of digits names; nullopt, and a line on standard
// error, when there is no such node. (A directory named by digits alone is
// written ./300.)
std::optional<int> NodeNumber(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < kFirstNode || n > kLastNode) {
    std::cerr << "dezevoz-config attach: there is no node " << text << "; nodes are " << kFirstNode
              << " to " << kLastNode << ".\n";
    return std::nullopt;
  }
  return n;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool have_node = false, have_dir = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!have_node && !have_dir && AllDigits(a)) {
      const auto n = NodeNumber(a);
      if (!n) return std::nullopt;
      o.node = *n;
      have_node = true;
      continue;
    }
    if (!a.empty() && a[0] != '-' && !have_dir) {
      o.dir = platform::DirectoryPrefix(a);
      have_dir = true;
      continue;
    }
    std::cerr << "dezevoz-config attach: unexpected argument '" << a << "'\n";
    return std::nullopt;
  }
  return o;
}

std::string Shown(const Options& o) {
  return o.dir.empty() ? platform::DirectoryPrefix(".") : o.dir;
}

int Refused(const Options& o, int err) {
  const std::string name = platform::ConsoleSocketName(o.node);
  const std::string node = std::to_string(o.node);
  switch (err) {
    case ENOENT:
      std::cerr << "No door is running on node " << node << " (no " << name << " in " << Shown(o)
                << ").\n";
      break;
    case ECONNREFUSED:
      std::cerr << "No door is running on node " << node << " (" << name << " in " << Shown(o)
                << " was left by a door that did not end normally).\n";
      break;
    case EACCES:
    case EPERM:
      std::cerr << "Permission denied: the door on node " << node << " belongs to another user.\n";
      break;
    default:
      std::cerr << "dezevoz-config attach: " << Shown(o) << name << ": " << std::strerror(err)
                << "\n";
  }
  return kFailed;
}

std::optional<std::string> ReadWelcome(const ReadMore& read_more, std::string& rest) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWelcomeWaitMs);
  std::string got;
  bool closed = false;
  for (;;) {
    const size_t eol = got.find('\n');
    if (std::min(eol, got.size()) > kMaxWelcome) return std::nullopt;
    if (eol != std::string::npos) {
      rest = got.substr(eol + 1);
      return got.substr(0, eol);
    }
    if (closed) return got.empty() ? std::nullopt : std::optional<std::string>(got);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    closed = !read_more(got, static_cast<int>(left.count()));
  }
}

bool Welcomed(const std::optional<std::string>& first_line, int node) {
  if (first_line && first_line->rfind(platform::kConsoleWelcome, 0) == 0) return true;
  if (first_line && first_line->rfind(platform::kConsoleRefusal, 0) == 0) {
    // Whatever answers on the socket wrote it: shown as text, never as the
    // terminal's controls.
    std::cerr << platform::EscapedText(first_line->substr(platform::kConsoleRefusal.size()))
              << "\n";
  } else {
    std::cerr << "dezevoz-config attach: no answer from the door on node " << node << ".\n";
  }
  return false;
}

std::string ReminderText(int node) {
  return "Attached to node " + std::to_string(node) + ". Ctrl-] detaches.";
}

std::string Reminder::Joined(std::string_view piece) {
  const size_t place = below_ ? stream_.PlaceAfterClear(piece) : platform::TerminalStream::kNone;
  if (place == platform::TerminalStream::kNone) return std::string(piece);
  // Cursor and colours are saved around it, so the door's picture does not
  // notice.
  std::string out(piece.substr(0, place));
  out +=
      "\x1b"
      "7\x1b[" +
      std::to_string(platform::Console::kRows + 1) + ";1H\x1b[0m" + text_ +
      "\x1b[K\x1b"
      "8";
  out += piece.substr(place);
  return out;
}

std::string Farewell() {
  return "\x1b[0m\x1b[?25h\x1b[" + std::to_string(platform::Console::kRows) + ";1H\r\n";
}

int Ended(End end, int node) {
  switch (end) {
    case End::kDetached:
      std::cout << "Detached from node " << node << "; the visit goes on.\n";
      return kOk;
    case End::kDoorClosed:
      std::cout << "The door on node " << node << " closed the console.\n";
      return kOk;
    case End::kSignal:
      break;
  }
  return kFailed;
}

}  // namespace attach

std::optional<int> RunAttachCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "attach") return std::nullopt;
  const auto options = attach::ParseOptions(args);
  if (!options) {
    std::cerr << AttachUsage();
    return attach::kBadUsage;
  }
  return attach::Attach(*options);
}

std::string AttachUsage() {
  return "  attach [NODE] [DIR]        the local console of the door running on NODE\n"
         "                             (1 to 255, default 1) on this terminal: its screen,\n"
         "                             status line included, and the SysOp's keys (F1,\n"
         "                             PgUp, PgDn, Alt-C, Alt-T); Ctrl-] detaches and the\n"
         "                             visit goes on. DIR is the door's directory (default:\n"
         "                             the current directory; one named by digits alone\n"
         "                             is written ./NAME).\n";
}

}  // namespace tools
