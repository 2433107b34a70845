// SPDX-License-Identifier: MIT
// The SysOp's console from any console window: connects to a running door's
// console pipe, shows what the door's local screen shows and types on its
// local keyboard, hot keys included, until Ctrl-] detaches or the door ends.
// The console is switched to virtual-terminal input and output, so keys go
// to the door as a terminal sends them and the door's picture is drawn as a
// terminal draws it.
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/console_socket.h"
#include "platform/signals.h"
#include "platform/system_win.h"
#include "platform/tty.h"
#include "tools/attach.h"

namespace tools {

namespace {

using namespace attach;
namespace win = platform::win;

HANDLE Stdin() {
  return GetStdHandle(STD_INPUT_HANDLE);
}
HANDLE Stdout() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool WriteAll(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0)
      return false;
    bytes.remove_prefix(n);
  }
  return true;
}

// The user a process runs as, by its token; false when it cannot be read.
bool UserOf(HANDLE process, std::string& sid_bytes) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
  char buf[256];
  DWORD len = 0;
  const bool got = GetTokenInformation(token, TokenUser, buf, sizeof buf, &len) != 0;
  CloseHandle(token);
  if (!got) return false;
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf)->User.Sid;
  sid_bytes.assign(static_cast<const char*>(sid), GetLengthSid(sid));
  return true;
}

// Whoever serves the pipe gets the SysOp's keys and writes to the SysOp's
// console, so only a door run by this user is trusted; the door's pipe
// lets nobody else in either.
bool TrustedDoor(HANDLE pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid)) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  std::string door, me;
  const bool known = UserOf(process, door) && UserOf(GetCurrentProcess(), me);
  CloseHandle(process);
  return known && door == me;
}

// Reads from the pipe, overlapped so that the wait can also end for a
// signal or the SysOp's detaching.
class PipeReader {
 public:
  explicit PipeReader(HANDLE pipe) : pipe_(pipe) {
    read_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~PipeReader() {
    if (reading_) {
      CancelIoEx(pipe_, &read_);
      DWORD n = 0;
      GetOverlappedResult(pipe_, &read_, &n, TRUE);
    }
    if (read_.hEvent != nullptr) CloseHandle(read_.hEvent);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Starts a read unless one is under way; the event is set once it ends.
  HANDLE Arm() {
    if (!reading_) {
      reading_ =
          ReadFile(pipe_, buf_, sizeof buf_, nullptr, &read_) || GetLastError() == ERROR_IO_PENDING;
      if (!reading_) SetEvent(read_.hEvent);  // the failure is seen by Take
    }
    return read_.hEvent;
  }
  // What the read brought; false once the door has closed its end.
  bool Take(std::string& into) {
    if (!reading_) return false;
    if (!HasOverlappedIoCompleted(&read_)) return true;
    reading_ = false;
    DWORD n = 0;
    if (!GetOverlappedResult(pipe_, &read_, &n, FALSE) || n == 0) return false;
    into.append(buf_, n);
    return true;
  }

 private:
  HANDLE pipe_;
  OVERLAPPED read_{};
  bool reading_ = false;
  char buf_[16384];
};

// Waits up to wait_ms for the door and takes what its read brought.
bool ReadFromDoor(PipeReader& reader, std::string& into, int wait_ms) {
  WaitForSingleObject(reader.Arm(), static_cast<DWORD>(wait_ms));
  return reader.Take(into);
}

// The SysOp's keys, read where a console or a pipe on standard input
// cannot be waited on with the door's pipe: on a thread of their own, which
// passes them on as they come and says when the SysOp has detached.
class KeyPump {
 public:
  explicit KeyPump(HANDLE pipe) : pipe_(pipe), done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // Left to run: at the end it may still wait for a key, and the program
    // ends without it.
    std::thread([this] { Run(); }).detach();
  }
  HANDLE Done() const { return done_; }

 private:
  void Run() {
    OVERLAPPED write{};
    write.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
      char buf[1024];
      DWORD n = 0;
      if (!ReadFile(Stdin(), buf, sizeof buf, &n, nullptr) || n == 0) break;
      const std::string_view got(buf, n);
      const size_t detach = got.find(kDetachKey);
      const std::string_view keys = got.substr(0, detach);
      if (!keys.empty()) {
        DWORD put = 0;
        if (!WriteFile(pipe_, keys.data(), static_cast<DWORD>(keys.size()), nullptr, &write) &&
            GetLastError() != ERROR_IO_PENDING)
          break;
        if (!GetOverlappedResult(pipe_, &write, &put, TRUE)) break;
      }
      if (detach != std::string_view::npos) break;
    }
    SetEvent(done_);
  }

  HANDLE pipe_;
  HANDLE done_;
};

End Relay(HANDLE pipe, PipeReader& reader, platform::SignalWatch& signals) {
  KeyPump keys(pipe);
  for (;;) {
    HANDLE waits[3] = {reader.Arm(), keys.Done(), win::ToHandle(signals.PollFd())};
    const DWORD r = WaitForMultipleObjects(waits[2] == nullptr ? 2 : 3, waits, FALSE, INFINITE);
    if (signals.Take() != 0) return End::kSignal;
    if (r == WAIT_OBJECT_0) {
      std::string got;
      if (!reader.Take(got)) return End::kDoorClosed;
      if (!WriteAll(Stdout(), got)) return End::kSignal;
    } else if (r == WAIT_OBJECT_0 + 1) {
      return End::kDetached;
    } else if (r == WAIT_FAILED) {
      return End::kDoorClosed;
    }
  }
}

// Virtual-terminal modes on the SysOp's console, and the code page the
// door's picture is written in; all given back at the end.
class TerminalConsole {
 public:
  TerminalConsole() {
    had_in_ = GetConsoleMode(Stdin(), &in_mode_) != 0;
    had_out_ = GetConsoleMode(Stdout(), &out_mode_) != 0;
    if (had_out_) {
      code_page_ = GetConsoleOutputCP();
      SetConsoleOutputCP(CP_UTF8);
      SetConsoleMode(Stdout(),
                     out_mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
    }
    // Raw keys first (Ctrl-C a key), then as a terminal sends them.
    if (had_in_ && tty_.EnterRaw()) {
      DWORD raw = 0;
      if (GetConsoleMode(Stdin(), &raw))
        SetConsoleMode(Stdin(), raw | ENABLE_VIRTUAL_TERMINAL_INPUT);
    }
  }
  ~TerminalConsole() {
    tty_.Restore();
    if (had_in_) SetConsoleMode(Stdin(), in_mode_);
    if (had_out_) {
      SetConsoleMode(Stdout(), out_mode_);
      SetConsoleOutputCP(code_page_);
    }
  }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

 private:
  platform::TtySession tty_{0};
  bool had_in_ = false, had_out_ = false;
  DWORD in_mode_ = 0, out_mode_ = 0;
  UINT code_page_ = 0;
};

}  // namespace

int attach::Attach(const Options& o) {
  const std::string path = o.dir + platform::ConsoleSocketName(o.node);
  const int fd = platform::ConnectConsole(path);
  if (fd < 0) return Refused(o, errno);
  const HANDLE pipe = win::ToHandle(fd);
  if (!TrustedDoor(pipe)) {
    CloseHandle(pipe);
    std::cerr << "dezevoz-config attach: the console of node " << o.node << " in " << Shown(o)
              << " is served by another user; not attaching.\n";
    return kFailed;
  }
  End end;
  {
    PipeReader reader(pipe);
    std::string first_screen;
    const auto welcome =
        ReadWelcome([&reader](std::string& into, int ms) { return ReadFromDoor(reader, into, ms); },
                    first_screen);
    if (!Welcomed(welcome, o.node)) return kFailed;
    platform::SignalWatch signals;
    signals.Install();
    TerminalConsole console;
    WriteAll(Stdout(), ReminderText(o.node) + "\r\n");
    WriteAll(Stdout(), first_screen);
    end = Relay(pipe, reader, signals);
    // Below the picture, in the console's own colours again.
    WriteAll(Stdout(), Farewell());
  }
  return Ended(end, o.node);
}

}  // namespace tools
