// SPDX-License-Identifier: MIT
// The SysOp's console of a headless door: the real door with its caller on
// standard input and output, and the SysOp attaching from another terminal
// with dezevoz-config attach.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/vterm_screen.h"

namespace test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr auto kLong = 30s;

// A DOOR.SYS as a native BBS writes it for a caller on the door's own
// standard input and output.
std::string CallerDoorSys() {
  return test::DoorSys("COM0:");
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = kLong) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The caller's screen gets CP437 bytes; the SysOp's terminal gets UTF-8.
bool CallerSees(PtyProcess& p, std::string_view text) {
  return p.ReadUntil([&](const std::string& out) { return ScreenOf(out, false).Contains(text); },
                     kLong);
}
bool SysopSees(PtyProcess& p, std::string_view text) {
  return p.ReadUntil([&](const std::string& out) { return ScreenOf(out).Contains(text); }, kLong);
}

class SysopConsoleTest : public ::testing::Test {
 protected:
  SysopConsoleTest() { staged.dir.Write("DOOR.SYS", CallerDoorSys()); }

  // The door with its caller on the pty, waiting at the main menu.
  void StartDoor(std::vector<std::string> args = {"/X"}) {
    door = std::make_unique<PtyProcess>(staged.Options(std::move(args)));
    ASSERT_TRUE(CallerSees(*door, "Quit To BBS")) << ScreenOf(door->output(), false).Text();
    ASSERT_TRUE(WaitFor([&] { return staged.dir.Exists("DEZEVOZ.N1.SCK"); }));
  }

  std::unique_ptr<PtyProcess> Attach(std::vector<std::string> args = {"attach", "1"}, int rows = 25,
                                     int cols = 80) {
    PtyProcess::Options o;
    o.program = ConfigTool();
    o.args = std::move(args);
    o.args.push_back(staged.dir.path());
    o.cwd = "/";
    o.rows = rows;
    o.cols = cols;
    return std::make_unique<PtyProcess>(o);
  }

  std::string Socket() const { return staged.dir.File("DEZEVOZ.N1.SCK"); }
  std::string Log() const { return staged.dir.Read("DEZEVOZ.LOG"); }

  StagedDoor staged;
  std::unique_ptr<PtyProcess> door;
};

TEST_F(SysopConsoleTest, AttachedSysopChatsWithTheCallerAndEjectsThem) {
  StartDoor();
  struct stat st {};
  ASSERT_EQ(lstat(Socket().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto sysop = Attach();
  ASSERT_TRUE(SysopSees(*sysop, "Quit To BBS")) << ScreenOf(sysop->output()).Text();
  EXPECT_NE(sysop->output().find("Ctrl-] detaches"), std::string::npos);
  // The status line, which the caller never sees.
  ASSERT_TRUE(sysop->ReadUntil(
      [](const std::string& out) {
        const std::string row = ScreenOf(out).Row(25);
        return row.find("Zaphod Beeblebrox") != std::string::npos &&
               row.find("Qel Note To Next User v0.05") != std::string::npos &&
               row.find("38400") != std::string::npos;
      },
      kLong))
      << ScreenOf(sysop->output()).Row(25);
  EXPECT_EQ(door->output().find("Qel Note To Next User v0.05"), std::string::npos);

  // Only one SysOp at a time.
  auto second = Attach();
  EXPECT_TRUE(second->ReadUntilContains("Another SysOp is attached to node 1.", kLong))
      << second->output();
  EXPECT_EQ(second->Wait(kLong), 1);

  // Alt-C from the SysOp's terminal: ESC c.
  sysop->Write(
      "\x1b"
      "c");
  ASSERT_TRUE(CallerSees(*door, "The Sysop has broken into chat with you."))
      << ScreenOf(door->output(), false).Text();
  ASSERT_TRUE(SysopSees(*sysop, "[ESC] exits")) << ScreenOf(sysop->output()).Text();
  sysop->Write("Hello there");
  EXPECT_TRUE(CallerSees(*door, "Hello there")) << ScreenOf(door->output(), false).Text();
  door->Write("Hi SysOp");
  EXPECT_TRUE(SysopSees(*sysop, "Hi SysOp")) << ScreenOf(sysop->output()).Text();

  // Esc alone ends the chat; then Alt-T (ESC t) puts the caller out.
  sysop->Write("\x1b");
  ASSERT_TRUE(sysop->ReadUntil(
      [](const std::string& out) { return !ScreenOf(out).Contains("[ESC] exits"); }, kLong))
      << ScreenOf(sysop->output()).Text();
  sysop->Write(
      "\x1b"
      "t");
  EXPECT_TRUE(CallerSees(*door, "Returning You To Test BBS..."));
  EXPECT_EQ(door->Wait(kLong), 0);
  EXPECT_TRUE(sysop->ReadUntilContains("The door on node 1 closed the console.", kLong))
      << sysop->output();
  EXPECT_EQ(sysop->Wait(kLong), 0);

  const std::string log = Log();
  EXPECT_NE(log.find("User ejected from DezEvoz by SysOp."), std::string::npos) << log;
  EXPECT_EQ(log.find("SysOp console not available"), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.N1.SCK"));
}

TEST_F(SysopConsoleTest, DetachingLeavesTheVisitRunningAndTheNextAttachSeesTheScreen) {
  // A crashed door's socket is in the way; the new door takes its place.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, Socket().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(stale);

  StartDoor();
  auto sysop = Attach();
  ASSERT_TRUE(SysopSees(*sysop, "Quit To BBS"));
  sysop->Write("\x1d");  // Ctrl-]
  EXPECT_TRUE(sysop->ReadUntilContains("Detached from node 1; the visit goes on.", kLong))
      << sysop->output();
  EXPECT_EQ(sysop->Wait(kLong), 0);

  // The caller goes on: down to View.
  door->Write("\x1b[B");
  auto again = Attach();
  ASSERT_TRUE(SysopSees(*again, "Quit To BBS")) << ScreenOf(again->output()).Text();
  // The SysOp's keys are the local keyboard: F1 shows the help line.
  again->Write("\x1bOP");
  EXPECT_TRUE(again->ReadUntil(
      [](const std::string& out) {
        return ScreenOf(out).Row(25).find("Toggle") != std::string::npos;
      },
      kLong))
      << ScreenOf(again->output()).Row(25);

  door->Signal(SIGTERM);
  EXPECT_EQ(door->Wait(kLong), 0);
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.N1.SCK"));
  EXPECT_EQ(again->Wait(kLong), 0);
}

TEST_F(SysopConsoleTest, ATallerTerminalShowsTheWholePictureWithTheReminderBelowIt) {
  if (!VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
  StartDoor();
  auto sysop = Attach({"attach", "1"}, 30, 100);
  // What a 100 x 30 terminal shows: the picture in its 80 x 25 corner, its
  // status line at the foot, the reminder under it, nothing else.
  auto shown = [](const std::string& out) {
    VtermScreen terminal(true, 30, 100);
    terminal.Feed(out);
    std::string report;
    bool menu = false;
    for (int row = 1; row <= 25; ++row) {
      menu = menu || terminal.Row(row).find("Quit To BBS") != std::string::npos;
      if (terminal.At(81, row).ch != U' ') report += "row " + std::to_string(row) + " is wide\n";
    }
    if (!menu) report += "no menu\n";
    if (terminal.Row(25).find("Zaphod Beeblebrox") == std::string::npos) report += "no status\n";
    if (terminal.Row(26) != "Attached to node 1. Ctrl-] detaches.") report += "no reminder\n";
    for (int row = 27; row <= 30; ++row)
      if (!terminal.Row(row).empty()) report += "row " + std::to_string(row) + " is not blank\n";
    return report.empty() ? report : report + terminal.Text();
  };
  EXPECT_TRUE(sysop->ReadUntil([&](const std::string& out) { return shown(out).empty(); }, kLong))
      << shown(sysop->output());
  // The picture changes; the reminder stays.
  door->Write("\x1b[B");
  sysop->Write("\x1bOP");  // F1: the help line on the status row
  EXPECT_TRUE(sysop->ReadUntil(
      [&](const std::string& out) {
        VtermScreen terminal(true, 30, 100);
        terminal.Feed(out);
        return terminal.Row(25).find("Toggle") != std::string::npos &&
               terminal.Row(26) == "Attached to node 1. Ctrl-] detaches.";
      },
      kLong))
      << shown(sysop->output());
  sysop->Write("\x1d");  // Ctrl-]
  EXPECT_EQ(sysop->Wait(kLong), 0);
  door->Signal(SIGTERM);
  EXPECT_EQ(door->Wait(kLong), 0);
}

TEST_F(SysopConsoleTest, AttachingWithoutARunningDoorSaysSo) {
  auto sysop = Attach({"attach", "3"});
  EXPECT_TRUE(sysop->ReadUntilContains(
      "No door is running on node 3 (no DEZEVOZ.N3.SCK in " + staged.dir.path() + ").", kLong))
      << sysop->output();
  EXPECT_EQ(sysop->Wait(kLong), 1);
}

TEST_F(SysopConsoleTest, TheTerminalADoorRunsOnStaysItsConsoleAndShowsTheSameScreen) {
  StartDoor({"/L"});
  auto sysop = Attach();
  ASSERT_TRUE(SysopSees(*sysop, "Quit To BBS"));
  // Keys from the attached SysOp drive the menu the local terminal shows.
  sysop->Write("\x1b[B\x1b[B\r");
  EXPECT_TRUE(SysopSees(*sysop, "Are You Sure?"));
  EXPECT_TRUE(door->ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Are You Sure?"); }, kLong));
  door->Write("y");
  EXPECT_TRUE(SysopSees(*sysop, "Returning To Test BBS..."));
  EXPECT_EQ(door->Wait(kLong), 0);
  EXPECT_EQ(sysop->Wait(kLong), 0);
}

TEST_F(SysopConsoleTest, ASecondDoorOnTheSameNodeLeavesTheFirstOnesConsoleAlone) {
  StartDoor();
  PtyProcess other(staged.Options({"/X"}));
  ASSERT_TRUE(CallerSees(other, "Someone Is Currently Using This Door"))
      << ScreenOf(other.output(), false).Text();
  other.Write("\r");
  EXPECT_EQ(other.Wait(kLong), 0);
  EXPECT_NE(Log().find("SysOp console not available: another door answers on"), std::string::npos)
      << Log();
  EXPECT_TRUE(staged.dir.Exists("DEZEVOZ.N1.SCK"));
  auto sysop = Attach();
  EXPECT_TRUE(SysopSees(*sysop, "Quit To BBS")) << ScreenOf(sysop->output()).Text();
  door->Signal(SIGTERM);
  EXPECT_EQ(door->Wait(kLong), 0);
}

// Connects as user nobody from a child process; what the door answered, or
// "connect: <error>".
std::string AttachAsNobody(const std::string& path) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    std::string answer;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      answer = std::string("connect: ") + std::strerror(errno);
    } else {
      char buf[512];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
    [[maybe_unused]] ssize_t w = write(out[1], answer.data(), answer.size());
    _exit(0);
  }
  close(out[1]);
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return answer;
}

TEST_F(SysopConsoleTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  StartDoor();
  chmod(staged.dir.path().c_str(), 0755);
  EXPECT_EQ(AttachAsNobody(Socket()), "connect: Permission denied");
  // Even with the socket opened up, the door asks who is connecting.
  chmod(Socket().c_str(), 0666);
  EXPECT_EQ(AttachAsNobody(Socket()),
            "NO Permission denied: only the owner of the door on node 1 may attach.\n");
  // The owner still gets in, and the visit was not disturbed.
  auto sysop = Attach();
  EXPECT_TRUE(SysopSees(*sysop, "Quit To BBS"));
  door->Signal(SIGTERM);
  EXPECT_EQ(door->Wait(kLong), 0);
}

}  // namespace
}  // namespace test

// dezevoz-config attach against a door that stops taking keys: the tool must
// go on showing the picture and still end on a signal.
namespace test {
namespace {

using namespace std::chrono_literals;

// Writes into a pipe whose reader has gone fail with EPIPE instead of ending
// the test program.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, &old_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

// Bytes waiting unread on a socket.
int Queued(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

TEST(AttachToABusyDoorTest, KeepsShowingThePictureAndEndsOnASignal) {
  IgnoreSigpipe no_sigpipe;
  TempDir dir;
  const std::string path = dir.File("DEZEVOZ.N1.SCK");
  // The door's end, played by the test: it welcomes the SysOp, then never
  // reads what they type.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);

  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"attach", "1", dir.path()};
  o.cwd = "/";
  o.use_pty = false;
  PtyProcess sysop(o);
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20'000), 1);
  const int door = accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);
  const std::string hello = "OK DezEvoz node 1\nfirst picture";
  ASSERT_EQ(send(door, hello.data(), hello.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(hello.size()));
  ASSERT_TRUE(sysop.ReadUntilContains("first picture")) << sysop.output();

  // The SysOp keeps typing far more than the socket holds.
  std::atomic<bool> stop{false};
  std::thread typist([&] {
    const std::string keys(4096, 'k');
    while (!stop) sysop.Write(keys);
  });
  // Until the socket is full and nothing more goes into it.
  int last = -1, still = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (still < 25 && std::chrono::steady_clock::now() < deadline) {
    const int now = Queued(door);
    still = now == last && now > 0 ? still + 1 : 0;
    last = now;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(still, 25) << "queued " << last;

  const std::string more = "second picture";
  ASSERT_EQ(send(door, more.data(), more.size(), MSG_NOSIGNAL), static_cast<ssize_t>(more.size()));
  EXPECT_TRUE(sysop.ReadUntilContains("second picture", 5s));
  sysop.Signal(SIGTERM);
  const auto code = sysop.Wait(5s);
  EXPECT_EQ(code, 1);
  if (!code) sysop.Signal(SIGKILL);
  stop = true;
  typist.join();
  close(door);
  close(listener);
}

}  // namespace
}  // namespace test
