// SPDX-License-Identifier: MIT
// `dezevoz-config attach`: the local console of a running door on this
// terminal, through the door's console socket.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal_stream.h"

namespace tools {

// Runs args[0] when it is "attach" and returns its exit code; nullopt when
// args[0] is another command.
std::optional<int> RunAttachCommand(const std::vector<std::string>& args);
// Lines for the tool's usage text.
std::string AttachUsage();

// What the system's own attach (a socket on Linux, a pipe on Windows) shares.
namespace attach {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;
// Ctrl-], the key telnet leaves a session with.
inline constexpr char kDetachKey = 0x1D;
inline constexpr int kWelcomeWaitMs = 5000;
// The door's first line is a short greeting or the reason it turns the SysOp
// away; whatever sends a longer one is not a door.
inline constexpr size_t kMaxWelcome = 1024;
// Node numbers as the door takes them from /N.
inline constexpr int kFirstNode = 1;
inline constexpr int kLastNode = 255;

struct Options {
  int node = 1;
  std::string dir;  // "" for the current directory, else ending in "/"
};

// attach [NODE] [DIR]; nullopt (and a line on standard error) when the
// arguments are not that.
std::optional<Options> ParseOptions(const std::vector<std::string>& args);
// The door directory as the messages name it.
std::string Shown(const Options& o);
// Says why the door's console could not be opened (errno err); kFailed.
int Refused(const Options& o, int err);
// Waits up to wait_ms for more from the door and appends what came; false
// once the door has closed its end or the connection failed. Each system
// has its own.
using ReadMore = std::function<bool(std::string& into, int wait_ms)>;
// The door's first line, waited for up to kWelcomeWaitMs; what came after it
// stays in rest. nullopt when no line came in time, or a longer one than
// kMaxWelcome. A door that closes before its line ends has said what came.
std::optional<std::string> ReadWelcome(const ReadMore& read_more, std::string& rest);
// Whether the door's first line lets the SysOp in; if not, says why.
bool Welcomed(const std::optional<std::string>& first_line, int node);
// "Attached to node N. Ctrl-] detaches."
std::string ReminderText(int node);
// The line that reminds the SysOp how to detach, kept under the door's
// picture on a terminal taller than it: the door clears the whole terminal
// when it draws its picture afresh, and the line goes back after that, only
// where it cannot land inside one of the door's sequences.
class Reminder {
 public:
  Reminder(std::string text, bool below_picture) : text_(std::move(text)), below_(below_picture) {}
  // The door's next piece as the SysOp's terminal is to get it.
  std::string Joined(std::string_view piece);

 private:
  std::string text_;
  bool below_;
  platform::TerminalStream stream_;
};
// How a relay between the SysOp's terminal and the door ended.
enum class End { kDetached, kDoorClosed, kSignal };
// The screen's last line below the door's picture: the terminal's own
// colours, the cursor shown.
std::string Farewell();
// Says how the relay ended; the exit code.
int Ended(End end, int node);
// Attaches this terminal to the door's console until the SysOp detaches or
// the door ends; the exit code. Each system has its own.
int Attach(const Options& o);

}  // namespace attach

}  // namespace tools
