// SPDX-License-Identifier: MIT
// The real dezevoz.exe in a door directory, started the way a Windows BBS
// starts a door, and the BBS's end of the caller's connection: what the
// end-to-end tests of the Windows build share.
#pragma once

#include <windows.h>
#include <winsock2.h>
// Old Windows headers make Yield() a macro for nothing; the waiter has one.
#undef Yield

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/vt_screen.h"

namespace test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// A program of this build by its name; DEZEVOZ_PROGRAM_DIR, when set, names
// another directory that holds the programs (the release zip, unpacked).
inline std::string Program(const char* name) {
  const char* dir = std::getenv("DEZEVOZ_PROGRAM_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : DEZEVOZ_BINARY_DIR) + "/" + name;
}

// Runs a program to its end; its exit code, or -1 when it could not start.
inline int RunToEnd(const std::string& program, const std::string& arguments) {
  std::string line = "\"" + program + "\" " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                      nullptr, nullptr, &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, 60'000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// A program run to its end with its standard output and error read from a
// pipe: what it wrote, and its exit code (-1 when it could not start). It
// starts in directory, or in the test's own current directory when that is
// "". Handles marked for inheritance (a Connection's door end) go with it.
struct Finished {
  int code = -1;
  std::string output;
};
inline Finished RunCaptured(const std::string& program, const std::string& arguments,
                            const std::string& directory = "") {
  Finished done;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return done;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::string line = "\"" + program + "\" " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                     nullptr, directory.empty() ? nullptr : directory.c_str(), &si, &pi);
  // Only the program holds the write end now: the reads below end with it.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return done;
  }
  CloseHandle(pi.hThread);
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) done.output.append(buf, n);
  CloseHandle(read_end);
  WaitForSingleObject(pi.hProcess, 60'000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  done.code = static_cast<int>(code);
  return done;
}

// A door directory as the Linux end-to-end tests stage it: the door's own
// copy of the program (the door directory is the program's), the
// configuration written by the real tool.
struct StagedDoor {
  explicit StagedDoor(const std::vector<std::string>& settings = {}) {
    std::filesystem::copy_file(Program("dezevoz.exe"), door());
    const std::string cfg = dir.File("DEZEVOZ.CFG");
    const std::string tool = Program("dezevoz-config.exe");
    EXPECT_EQ(RunToEnd(tool, "init \"" + cfg + "\""), 0);
    std::string set = "set \"" + cfg + "\" \"SysopName=Test Sysop\" \"BbsName=Test BBS\"" +
                      " \"LogFileName=" + dir.File("DEZEVOZ.LOG") + "\"" +
                      " \"BulletinBaseName=" + dir.File("NOTE") + "\"";
    for (const std::string& s : settings) set += " \"" + s + "\"";
    EXPECT_EQ(RunToEnd(tool, set), 0);
    dir.Write("DEZEVOZ.HDR", "\x1b[1;34m-- header --\x1b[0m\r\n");
    dir.Write("DEZEVOZ.FTR", "\x1b[1;34m-- footer --\x1b[0m\r\n");
  }
  std::string door() const { return dir.File("dezevoz.exe"); }
  TempDir dir;
};

// The BBS's side: a listening socket on the loopback, the caller's end of
// the connection, and the accepted socket the door inherits.
class Connection {
 public:
  Connection() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    int len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    caller_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(caller_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    door_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    // Only the door's end goes to the door: the caller's end must close
    // when the test closes it.
    SetHandleInformation(reinterpret_cast<HANDLE>(caller_), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(door_), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  ~Connection() {
    CloseCaller();
    if (door_ != INVALID_SOCKET) closesocket(door_);
  }
  bool Valid() const { return caller_ != INVALID_SOCKET && door_ != INVALID_SOCKET; }
  uintptr_t DoorHandle() const { return static_cast<uintptr_t>(door_); }

  const std::string& Received() const { return received_; }
  bool Ended() const { return ended_; }
  // Reads what the door sent until pred holds, the door's end closes or
  // timeout passes; whether pred held.
  bool ReadUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
    const auto until = Clock::now() + timeout;
    while (!pred()) {
      if (ended_) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(caller_, &readable);
      timeval tv{static_cast<long>(left.count() / 1000),
                 static_cast<long>(left.count() % 1000) * 1000};
      if (select(0, &readable, nullptr, nullptr, &tv) <= 0) continue;
      char buf[4096];
      const int n = recv(caller_, buf, sizeof buf, 0);
      if (n <= 0) {
        ended_ = true;
        ended_at_ = Clock::now();
      } else {
        received_.append(buf, static_cast<size_t>(n));
      }
    }
    return true;
  }
  bool Gets(std::string_view bytes, std::chrono::milliseconds timeout = 30s) {
    return ReadUntil([&] { return Contains(received_, bytes); }, timeout);
  }
  bool SeesOnScreen(std::string_view utf8, std::chrono::milliseconds timeout = 30s) {
    return ReadUntil(
        [&] {
          VtScreen screen(false);
          screen.Feed(received_);
          return screen.Contains(utf8);
        },
        timeout);
  }
  void Type(std::string_view keys) { send(caller_, keys.data(), static_cast<int>(keys.size()), 0); }
  void CloseCaller() {
    if (caller_ == INVALID_SOCKET) return;
    closesocket(caller_);
    caller_ = INVALID_SOCKET;
  }
  std::optional<Clock::time_point> ended_at() const { return ended_at_; }

 private:
  SOCKET caller_ = INVALID_SOCKET;
  SOCKET door_ = INVALID_SOCKET;
  std::string received_;
  bool ended_ = false;
  std::optional<Clock::time_point> ended_at_;
};

// dezevoz.exe started in the door directory with the socket to inherit,
// headless as a BBS starts a door on a telnet node.
class Door {
 public:
  Door(const StagedDoor& staged, const Connection& line) : Door(staged.dir, staged.door(), line) {}
  // The door's program in the door directory dir, which also holds the drop
  // file and is the door's current directory.
  Door(const TempDir& dir, const std::string& program, const Connection& line) {
    dir.Write("DOOR32.SYS", "2\r\n" + std::to_string(line.DoorHandle()) +
                                "\r\n38400\r\nTest BBS\r\n1\r\nZaphod Beeblebrox\r\n"
                                "zaphod\r\n50\r\n59\r\n1\r\n1\r\n");
    std::string command = "\"" + program + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // In a process group of its own, as BBSes start doors, which also
    // starts it with Ctrl-C turned off.
    started_ = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                              DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                              dir.path().c_str(), &si, &pi);
    if (started_) {
      CloseHandle(pi.hThread);
      process_ = pi.hProcess;
    }
  }
  ~Door() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }
  bool Started() const { return started_; }
  // The exit code once the door has ended within timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout = 30s) {
    if (process_ == nullptr) return std::nullopt;
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    ended_at_ = Clock::now();
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }
  std::optional<Clock::time_point> ended_at() const { return ended_at_; }
  // Delivers a console control event as Windows does: a thread started in
  // the process at the system's control routine, which calls the handlers
  // the program registered.
  bool SendControl(DWORD event) {
    auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    if (routine == nullptr || process_ == nullptr) return false;
    HANDLE thread =
        CreateRemoteThread(process_, nullptr, 0, routine,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
  }

 private:
  bool started_ = false;
  HANDLE process_ = nullptr;
  std::optional<Clock::time_point> ended_at_;
};

}  // namespace test
