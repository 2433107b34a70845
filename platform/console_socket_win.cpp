// SPDX-License-Identifier: MIT
// The SysOp's console over a named pipe. Windows has no socket file in the
// door directory, so the console's path stands for a pipe whose name is
// made from the full path: the door and `dezevoz-config attach` find the
// same pipe from the same directory and node. The pipe admits only the
// door's own user and goes when the door goes, so nothing is ever left
// behind to be cleaned up. Reads, writes and the wait for a SysOp are
// overlapped; each ends on an event, which is the descriptor a waiter sees.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/console_socket.h"
#include "platform/system_win.h"
// After windows.h, which it needs.
#include <sddl.h>

namespace platform {

namespace {

namespace win = platform::win;

constexpr DWORD kReadChunk = 4096;
constexpr int kReadChunksPerCall = 16;
// The door's screen updates fit in the pipe whole as a rule; a SysOp who
// stops reading fills it, and then the backlog limit applies.
constexpr DWORD kOutBuffer = 64 * 1024;
constexpr DWORD kInBuffer = 4096;
// How long a client waits for a pipe instance while the door takes in
// another SysOp.
constexpr DWORD kBusyWaitMs = 2000;

// \\.\pipe\dezevoz-<hash of the full path>-<file name>: the path itself may
// be longer than a pipe's name can be, and may hold backslashes, which a
// pipe's name cannot.
std::string PipeName(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string key = n > 0 && n < sizeof full ? std::string(full, n) : path;
  for (char& c : key) {
    c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  const size_t slash = key.find_last_of('\\');
  const std::string file = slash == std::string::npos ? key : key.substr(slash + 1);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "\\\\.\\pipe\\dezevoz-" + std::string(hex) + "-" + file;
}

// How long a close waits for the system to give up reads and writes it
// was told to cancel.
constexpr ULONGLONG kCancelWaitMs = 1000;

// Whether the overlapped operation (cancelled already) is over within the
// wait; its buffers may be let go only then.
bool Settled(OVERLAPPED& op) {
  const ULONGLONG until = GetTickCount64() + kCancelWaitMs;
  while (!HasOverlappedIoCompleted(&op)) {
    if (GetTickCount64() >= until) return false;
    WaitForSingleObject(op.hEvent, 10);
  }
  return true;
}

HANDLE NewEvent() {
  return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// A security descriptor that lets this process's user, and nobody else,
// open the pipe; nullptr when it cannot be made.
PSECURITY_DESCRIPTOR OwnerOnly() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  char buf[256];
  DWORD len = 0;
  const bool got = GetTokenInformation(token, TokenUser, buf, sizeof buf, &len) != 0;
  CloseHandle(token);
  if (!got) return nullptr;
  char* sid = nullptr;
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &sid)) return nullptr;
  // Protected, so that nothing is inherited from above; full access for the
  // user alone.
  const std::string sddl = std::string("D:P(A;;GA;;;") + sid + ")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                            nullptr))
    return nullptr;
  return sd;
}

}  // namespace

// The pipe, the read under way (its event is the connection's descriptor)
// and what it brought, and the write under way with the bytes it holds.
struct ConsoleConnection::Os {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED read{};
  bool reading = false;
  char buf[kReadChunk];
  std::string arrived;
  bool broken = false;
  OVERLAPPED write{};
  bool writing = false;
  std::string in_flight;

  // Takes in what the reads under way brought and starts the next, until
  // one has to wait or the pipe has gone.
  void Pump() {
    for (int i = 0; i < kReadChunksPerCall && !broken; ++i) {
      if (reading) {
        if (!HasOverlappedIoCompleted(&read)) return;
        reading = false;
        DWORD n = 0;
        if (!GetOverlappedResult(pipe, &read, &n, FALSE)) {
          broken = true;
          return;
        }
        arrived.append(buf, n);
      }
      // A read that completes at once is taken in on the next round.
      if (ReadFile(pipe, buf, sizeof buf, nullptr, &read) || GetLastError() == ERROR_IO_PENDING) {
        reading = true;
      } else {
        broken = true;
      }
    }
  }

  // Whether the write under way is over; false when it failed.
  bool WriteDone() {
    if (!writing) return true;
    if (!HasOverlappedIoCompleted(&write)) return true;
    writing = false;
    in_flight.clear();
    DWORD n = 0;
    return GetOverlappedResult(pipe, &write, &n, FALSE) != 0;
  }
};

ConsoleConnection::ConsoleConnection(int fd) : fd_(-1), os_(std::make_unique<Os>()) {
  os_->pipe = win::ToHandle(fd);
  os_->read.hEvent = NewEvent();
  os_->write.hEvent = NewEvent();
  if (os_->read.hEvent == nullptr || os_->write.hEvent == nullptr) {
    fd_ = fd;  // closed below like any other
    Close();
    return;
  }
  fd_ = win::FromHandle(os_->read.hEvent);
  os_->Pump();
}

ConsoleConnection::~ConsoleConnection() {
  Close();
}

bool ConsoleConnection::Flush() {
  if (!IsOpen()) return false;
  Os& o = *os_;
  for (;;) {
    if (!o.WriteDone()) {
      Close();
      return false;
    }
    if (o.writing || out_.empty()) return true;
    // The bytes of a write under way must stay where they are until it is
    // over, while out_ goes on taking more.
    const size_t take = std::min<size_t>(out_.size(), kOutBuffer);
    o.in_flight.assign(out_, 0, take);
    out_.erase(0, take);
    if (!WriteFile(o.pipe, o.in_flight.data(), static_cast<DWORD>(take), nullptr, &o.write) &&
        GetLastError() != ERROR_IO_PENDING) {
      Close();
      return false;
    }
    o.writing = true;
  }
}

void ConsoleConnection::Drain(int ms) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(ms, 0));
  while (IsOpen() && (os_->writing || !out_.empty())) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return;
    if (os_->writing) WaitForSingleObject(os_->write.hEvent, static_cast<DWORD>(until - now));
    if (!Flush()) return;
  }
}

bool ConsoleConnection::Receive(std::string& into) {
  if (!IsOpen()) return false;
  Os& o = *os_;
  // Reset before looking, so that a read ending after the look still sets
  // the event for the next wait.
  ResetEvent(o.read.hEvent);
  o.Pump();
  into.append(o.arrived);
  o.arrived.clear();
  if (o.broken) {
    Close();
    return false;
  }
  return true;
}

void ConsoleConnection::Close() {
  if (fd_ < 0 && (!os_ || os_->pipe == INVALID_HANDLE_VALUE)) return;
  if (os_) {
    Os& o = *os_;
    if (o.pipe != INVALID_HANDLE_VALUE) {
      CancelIoEx(o.pipe, nullptr);
      const bool settled = (!o.reading || Settled(o.read)) && (!o.writing || Settled(o.write));
      CloseHandle(o.pipe);
      o.pipe = INVALID_HANDLE_VALUE;
      if (!settled) {
        // The buffers of reads and writes under way must outlive them: left
        // to the system rather than the door waiting on.
        static_cast<void>(os_.release());
        fd_ = -1;
        out_.clear();
        return;
      }
      o.reading = o.writing = false;
    }
    for (HANDLE* ev : {&o.read.hEvent, &o.write.hEvent}) {
      if (*ev != nullptr) CloseHandle(*ev);
      *ev = nullptr;
    }
  }
  fd_ = -1;
  out_.clear();
}

// The pipe's name and security, and the instance waiting for a SysOp (its
// connection's event is the listener's descriptor).
struct ConsoleListener::Os {
  std::string name;
  PSECURITY_DESCRIPTOR sd = nullptr;
  HANDLE waiting = INVALID_HANDLE_VALUE;
  OVERLAPPED connect{};
  bool connected = false;

  // A new instance of the pipe, waiting for a SysOp; false when none can be
  // made. The first is made only if no other door has the name.
  bool Arm(bool first) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = sd;
    sa.bInheritHandle = FALSE;
    DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    waiting = CreateNamedPipeA(
        name.c_str(), open_mode,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kOutBuffer, kInBuffer, 0, &sa);
    if (waiting == INVALID_HANDLE_VALUE) return false;
    ResetEvent(connect.hEvent);
    connected = false;
    if (ConnectNamedPipe(waiting, &connect)) {
      connected = true;
    } else if (GetLastError() == ERROR_PIPE_CONNECTED) {
      connected = true;  // came between the two calls
    } else if (GetLastError() != ERROR_IO_PENDING) {
      CloseHandle(waiting);
      waiting = INVALID_HANDLE_VALUE;
      return false;
    }
    if (connected) SetEvent(connect.hEvent);
    return true;
  }

  // Ends the wait for a SysOp; false when the system has not given it up,
  // and this state must be left to it.
  bool Disarm() {
    if (waiting == INVALID_HANDLE_VALUE) return true;
    if (!connected) CancelIoEx(waiting, &connect);
    const bool settled = connected || Settled(connect);
    CloseHandle(waiting);
    waiting = INVALID_HANDLE_VALUE;
    return settled;
  }
};

ConsoleListener::ConsoleListener() = default;

ConsoleListener::~ConsoleListener() {
  Close();
}

ConsoleListener::Result ConsoleListener::Listen(const std::string& path, std::string& error) {
  Close();
  os_ = std::make_unique<Os>();
  Os& o = *os_;
  o.name = PipeName(path);
  auto fail = [&](Result result, std::string why) {
    Close();
    error = std::move(why);
    return result;
  };
  // Asked without connecting, so the other door is not disturbed; the
  // first-instance flag below makes sure of it where the system has it.
  if (WaitNamedPipeA(o.name.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND)
    return fail(Result::kInUse, "another door answers on " + o.name);
  o.sd = OwnerOnly();
  if (o.sd == nullptr) return fail(Result::kFailed, "no security for " + o.name);
  o.connect.hEvent = NewEvent();
  if (o.connect.hEvent == nullptr) return fail(Result::kFailed, "no event for " + o.name);
  if (!o.Arm(true)) {
    const DWORD err = GetLastError();
    // The first instance is somebody else's: a door that runs on the node.
    if (err == ERROR_ACCESS_DENIED || err == ERROR_PIPE_BUSY)
      return fail(Result::kInUse, "another door answers on " + o.name);
    return fail(Result::kFailed, o.name + ": error " + std::to_string(err));
  }
  fd_ = win::FromHandle(o.connect.hEvent);
  path_ = path;
  return Result::kListening;
}

std::optional<ConsoleListener::Incoming> ConsoleListener::Accept() {
  if (fd_ < 0 || !os_) return std::nullopt;
  Os& o = *os_;
  if (o.waiting == INVALID_HANDLE_VALUE && !o.Arm(false)) return std::nullopt;
  if (!o.connected) {
    if (!HasOverlappedIoCompleted(&o.connect)) return std::nullopt;
    DWORD n = 0;
    if (!GetOverlappedResult(o.waiting, &o.connect, &n, FALSE)) {
      // The SysOp went before being let in: wait for the next.
      CloseHandle(o.waiting);
      o.waiting = INVALID_HANDLE_VALUE;
      o.Arm(false);
      return std::nullopt;
    }
  }
  Incoming in;
  in.connection = std::make_unique<ConsoleConnection>(win::FromHandle(o.waiting));
  in.uid = CurrentUserId();  // the pipe lets no other user in
  o.waiting = INVALID_HANDLE_VALUE;
  o.connected = false;
  out_of_descriptors_ = !o.Arm(false);
  if (out_of_descriptors_) ResetEvent(o.connect.hEvent);
  return in;
}

void ConsoleListener::Close() {
  if (os_ && !os_->Disarm()) {
    static_cast<void>(os_.release());
  } else if (os_) {
    if (os_->connect.hEvent != nullptr) CloseHandle(os_->connect.hEvent);
    if (os_->sd != nullptr) LocalFree(os_->sd);
    os_.reset();
  }
  fd_ = -1;
}

int ConnectConsole(const std::string& path) {
  const std::string name = PipeName(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The door may know who it talks to, but may not act as them.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) return win::FromHandle(h);
    const DWORD err = GetLastError();
    // Between two SysOps the door has no instance waiting for a moment.
    if (err == ERROR_PIPE_BUSY && attempt == 0 && WaitNamedPipeA(name.c_str(), kBusyWaitMs))
      continue;
    errno = err == ERROR_PIPE_BUSY ? EAGAIN : win::ErrnoFromWin32(err);
    return -1;
  }
  errno = EAGAIN;
  return -1;
}

ConsoleProbe ProbeConsole(const std::string& path) {
  const int fd = ConnectConsole(path);
  if (fd >= 0) {
    CloseHandle(win::ToHandle(fd));
    return {ConsoleProbe::Found::kAnswers, 0};
  }
  const int err = errno;
  if (err == EAGAIN) return {ConsoleProbe::Found::kAnswers, 0};  // busy is there
  // The pipe goes with its door: no pipe, no door.
  if (err == ENOENT) return {ConsoleProbe::Found::kNobody, 0};
  return {ConsoleProbe::Found::kUnknown, err};
}

bool ConsoleAnswers(const std::string& path) {
  return ProbeConsole(path).found == ConsoleProbe::Found::kAnswers;
}

UserId CurrentUserId() {
  return 0;
}

bool ConsoleReadable(int fd_a, int fd_b) {
  HANDLE handles[2];
  DWORD count = 0;
  for (int fd : {fd_a, fd_b})
    if (fd >= 0) handles[count++] = win::ToHandle(fd);
  if (count == 0) return false;
  const DWORD r = WaitForMultipleObjects(count, handles, FALSE, 0);
  return r < WAIT_OBJECT_0 + count;
}

}  // namespace platform
