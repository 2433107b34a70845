// The real dezevoz.exe serving a caller on a socket it inherits, started the
// way a Windows BBS starts a door: the test listens, accepts the caller's
// connection, writes the accepted socket's handle into DOOR32.SYS (comm type
// 2), and starts the door with handle inheritance. The test holds the
// caller's end and asserts the bytes that cross it; they are the bytes the
// Linux door sends for the same keys.
#include <winsock2.h>
#include <windows.h>
// Old Windows headers make Yield() a macro for nothing; the waiter has one.
#undef Yield

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/menu_bytes.h"
#include "tests/support/vt_screen.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace menu_bytes;
using Clock = std::chrono::steady_clock;

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// A program of this build by its name.
std::string Program(const char* name) {
  return std::string(DEZEVOZ_BINARY_DIR) + "/" + name;
}

// Runs a program to its end; its exit code, or -1 when it could not start.
int RunToEnd(const std::string& program, const std::string& arguments) {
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
  Door(const StagedDoor& staged, const Connection& line) {
    staged.dir.Write("DOOR32.SYS", "2\r\n" + std::to_string(line.DoorHandle()) +
                                       "\r\n38400\r\nTest BBS\r\n1\r\nZaphod Beeblebrox\r\n"
                                       "zaphod\r\n50\r\n59\r\n1\r\n1\r\n");
    const std::string program = staged.door();
    std::string command = "\"" + program + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    started_ = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                              DETACHED_PROCESS, nullptr, staged.dir.path().c_str(), &si, &pi);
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

 private:
  bool started_ = false;
  HANDLE process_ = nullptr;
  std::optional<Clock::time_point> ended_at_;
};

TEST(InheritedSocketVisit, TheMenuBytesAreTheLinuxDoorsAndQuitReturnsTheSocket) {
  StagedDoor staged;
  // The SysOp's opening screen comes first; its byte 255 is doubled on the
  // telnet line.
  staged.dir.Write("LOGO.ANS", "Welcome \xFF!\r\n");
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted))
      << line.Received() << "\n" << staged.dir.Read("DEZEVOZ.LOG");

  std::string expected = kGreeting;
  expected += kStartColours;
  expected += kLoading;
  expected += "Welcome \xFF\xFF!\r\n";
  expected += "\x1b[0m";
  const std::string golden = TestData("golden/menu_ansi_plain.bin");
  ASSERT_FALSE(golden.empty());
  expected += golden;
  expected += "\x1b[12;27f" + std::string(kFirstItemHighlighted);
  EXPECT_EQ(line.Received().substr(0, expected.size()), expected);
  EXPECT_TRUE(staged.dir.Exists("INUSE.FLG"));

  line.Type("q");
  ASSERT_TRUE(line.SeesOnScreen("Are You Sure?"));
  line.Type("y");
  ASSERT_TRUE(line.SeesOnScreen("·∙≈ Returning To Test BBS... ≈∙·"));
  EXPECT_EQ(door.Wait(), 0);

  // The BBS still owns a working connection: the door neither closed nor
  // shut it down.
  EXPECT_FALSE(line.ReadUntil([] { return false; }, 500ms));
  EXPECT_FALSE(line.Ended());
  const std::string after_the_door = "back at the BBS";
  EXPECT_EQ(send(static_cast<SOCKET>(line.DoorHandle()), after_the_door.data(),
                 static_cast<int>(after_the_door.size()), 0),
            static_cast<int>(after_the_door.size()));
  EXPECT_TRUE(line.Gets(after_the_door, 10s));

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox entered DezEvoz.  [38400 baud]  [ANSI]")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(InheritedSocketVisit, CarrierLossInTheMenuEndsTheVisitWithTheLogLineAndNoFlag) {
  StagedDoor staged;
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted))
      << line.Received() << "\n" << staged.dir.Read("DEZEVOZ.LOG");
  ASSERT_TRUE(staged.dir.Exists("INUSE.FLG"));

  // A down arrow: Leave drawn plain, the bar on View.
  const size_t mark = line.Received().size();
  line.Type("\x1b[B");
  const std::string moved =
      "\x1b[12;27f" + std::string(kLeavePlain) + "\x1b[13;27f" + std::string(kViewHighlighted);
  ASSERT_TRUE(line.ReadUntil([&] { return line.Received().size() >= mark + moved.size(); }));
  EXPECT_EQ(line.Received().substr(mark), moved);

  const auto dropped = Clock::now();
  line.CloseCaller();
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_LT(*door.ended_at() - dropped, 10s);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Lost carrier.")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(InheritedSocketVisit, TerminateCallShutsTheConnectionDown) {
  StagedDoor staged({"HangupAllowed=yes"});
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted))
      << line.Received() << "\n" << staged.dir.Read("DEZEVOZ.LOG");
  line.Type("t");
  ASSERT_TRUE(line.SeesOnScreen("Are You Sure?"));
  const size_t mark = line.Received().size();
  line.Type("y");
  // The confirmation leaves the cursor at 36, 19; the goodbye is framed at
  // row 23; then the connection ends, a second before the door does.
  const std::string goodbye = "\x1b[19;36f\x1b[23;31f" + std::string(kHangUpNow);
  EXPECT_FALSE(line.ReadUntil([] { return false; }, 30s));
  ASSERT_TRUE(line.Ended());
  EXPECT_EQ(line.Received().substr(mark), goodbye);
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_LT(*line.ended_at(), *door.ended_at());

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Disconnecting user...")) << log;
  EXPECT_FALSE(Contains(log, "Unable to hang up modem")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

}  // namespace
}  // namespace test
