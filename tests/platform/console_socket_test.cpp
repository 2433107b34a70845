// SPDX-License-Identifier: MIT
#include "platform/console_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/multi_console.h"
#include "platform/waiter.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vt_screen.h"

namespace {

using platform::ConsoleListener;
using platform::SysopConsole;
using Result = ConsoleListener::Result;

// Serves as both the user and the group id of the child in AttachAsNobody().
constexpr uid_t kNobody = 65534;

// The SysOp's end of a connection.
class Client {
 public:
  explicit Client(const std::string& path) : fd_(platform::ConnectConsole(path)) {}
  ~Client() { Close(); }
  bool Connected() const { return fd_ >= 0; }
  // Setting fd_ to -1 makes a second call harmless. Without it the destructor could close a
  // descriptor number that has since been given to something else.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Type(std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test program. A failed ASSERT here leaves only Type(), and the calling
    // test runs on.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // What the door has sent so far, waiting a little for the first byte.
  std::string Read(int wait_ms = 200) {
    std::string got;
    pollfd p{fd_, POLLIN, 0};
    // Waits up to wait_ms while nothing has come, then polls with 0 so that only bytes already
    // there are added. The text returned may therefore stop short of what the door sends a moment
    // later, and callers that need the end of the connection read again.
    while (poll(&p, 1, got.empty() ? wait_ms : 0) > 0) {
      char buf[8192];
      const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      // A hang-up also makes poll() report the descriptor, and recv() then returns 0. Errors are
      // counted as the end too.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Changes only through Read(), which has to meet the end first; asking here does not look at the
  // socket.
  bool SawEnd() const { return closed_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool closed_ = false;
};

// Must match the name that Open(dir.path(), 1) makes, since the fixture's clients connect through
// it.
std::string Name(const test::TempDir& dir) {
  return dir.File("DEZEVOZ.N1.SCK");
}

// A socket file that nobody listens on any more, as a crashed door leaves it.
void LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds, so the zeroed last byte still ends the
  // string.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  // Closing a bound Unix socket does not remove its file. The name stays behind, and connecting to
  // it is refused.
  close(fd);
}

TEST(ConsoleSocketPathTest, NamesTheNode) {
  EXPECT_EQ(platform::ConsoleSocketPath("/bbs/doors/dezevoz/", 1),
            "/bbs/doors/dezevoz/DEZEVOZ.N1.SCK");
  EXPECT_EQ(platform::ConsoleSocketPath("/d/", 12), "/d/DEZEVOZ.N12.SCK");
}

// ---------------------------------------------------------------------------
// Listening

TEST(ConsoleListenerTest, MakesAnOwnerOnlySocketWhateverTheUmaskAndRemovesItOnClose) {
  test::TempDir dir;
  ConsoleListener listener;
  std::string error;
  const mode_t old_mask = umask(0);
  const Result result = listener.Listen(Name(dir), error);
  umask(old_mask);
  ASSERT_EQ(result, Result::kListening) << error;
  struct stat st {};
  ASSERT_EQ(lstat(Name(dir).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(umask(old_mask), old_mask);  // the process's umask is as it was

  Client client(Name(dir));
  EXPECT_TRUE(client.Connected());
  listener.Close();
  EXPECT_FALSE(dir.Exists("DEZEVOZ.N1.SCK"));
}

TEST(ConsoleListenerTest, ReplacesASocketLeftByACrashedDoor) {
  test::TempDir dir;
  LeaveStaleSocket(Name(dir));
  ConsoleListener listener;
  std::string error;
  ASSERT_EQ(listener.Listen(Name(dir), error), Result::kListening) << error;
  Client client(Name(dir));
  EXPECT_TRUE(client.Connected());
  EXPECT_TRUE(listener.Accept().has_value());
}

TEST(ConsoleListenerTest, LeavesALiveDoorsSocketAlone) {
  test::TempDir dir;
  ConsoleListener first, second;
  std::string error;
  ASSERT_EQ(first.Listen(Name(dir), error), Result::kListening) << error;
  EXPECT_EQ(second.Listen(Name(dir), error), Result::kInUse);
  EXPECT_NE(error.find("another door answers"), std::string::npos) << error;
  second.Close();
  EXPECT_TRUE(dir.Exists("DEZEVOZ.N1.SCK"));
  Client client(Name(dir));
  EXPECT_TRUE(client.Connected());
}

TEST(ConsoleListenerTest, NeverRemovesWhatIsNotASocket) {
  test::TempDir dir;
  dir.Write("DEZEVOZ.N1.SCK", "notes");
  dir.Write("TARGET", "keep me");
  std::filesystem::create_symlink(dir.File("TARGET"), dir.File("DEZEVOZ.N2.SCK"));
  ConsoleListener listener;
  std::string error;
  EXPECT_EQ(listener.Listen(Name(dir), error), Result::kFailed);
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("DEZEVOZ.N1.SCK"), "notes");
  EXPECT_EQ(listener.Listen(dir.File("DEZEVOZ.N2.SCK"), error), Result::kFailed);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("DEZEVOZ.N2.SCK")));
  EXPECT_EQ(dir.Read("TARGET"), "keep me");
}

TEST(ConsoleListenerTest, CloseLeavesASocketThatReplacedItsOwn) {
  test::TempDir dir;
  ConsoleListener first, second;
  std::string error;
  ASSERT_EQ(first.Listen(Name(dir), error), Result::kListening);
  unlink(Name(dir).c_str());
  ASSERT_EQ(second.Listen(Name(dir), error), Result::kListening) << error;
  first.Close();
  EXPECT_TRUE(dir.Exists("DEZEVOZ.N1.SCK"));
  Client client(Name(dir));
  EXPECT_TRUE(client.Connected());
}

TEST(ConsoleListenerTest, FailsCleanlyWhereNoSocketCanBeMade) {
  ConsoleListener listener;
  std::string error;
  EXPECT_EQ(listener.Listen("/nonexistent-dir/DEZEVOZ.N1.SCK", error), Result::kFailed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(listener.Listen("/tmp/" + std::string(200, 'x') + "/DEZEVOZ.N1.SCK", error),
            Result::kFailed);
  EXPECT_NE(error.find("too long"), std::string::npos);
  EXPECT_EQ(listener.Fd(), -1);
}

// ---------------------------------------------------------------------------
// Knocking: what a tool may conclude about a node's door

// What ProbeConsole(path) says in a child process of its own, as uid when
// that is not -1; "hung" when it does not come back within a generous limit.
std::string ProbeElsewhere(const std::string& path, uid_t uid = static_cast<uid_t>(-1)) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
    const platform::ConsoleProbe probe = platform::ProbeConsole(path);
    const std::string answer = probe.found == platform::ConsoleProbe::Found::kAnswers ? "answers"
                               : probe.found == platform::ConsoleProbe::Found::kNobody
                                   ? "nobody"
                                   : std::strerror(probe.error);
    [[maybe_unused]] ssize_t w = write(out[1], answer.data(), answer.size());
    _exit(0);
  }
  close(out[1]);
  std::string answer;
  pollfd p{out[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      answer = "hung";
      break;
    }
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (answer == "hung") kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return answer;
}

TEST(ConsoleProbeTest, OnlyARefusalOrNoSocketMeansNoDoor) {
  test::TempDir dir;
  ConsoleListener door;
  std::string error;
  ASSERT_EQ(door.Listen(Name(dir), error), Result::kListening) << error;
  LeaveStaleSocket(dir.File("DEZEVOZ.N2.SCK"));
  const std::string too_long = "/tmp/" + std::string(200, 'x') + "/DEZEVOZ.N1.SCK";
  const std::pair<std::string, std::string> cases[] = {
      {Name(dir), "answers"},
      {dir.File("DEZEVOZ.N2.SCK"), "nobody"},
      {dir.File("DEZEVOZ.N3.SCK"), "nobody"},
      // No socket can have this path, so nothing can be said of a door.
      {too_long, std::strerror(ENAMETOOLONG)},
  };
  for (const auto& [path, said] : cases) EXPECT_EQ(ProbeElsewhere(path), said) << path;
}

// A door that is busy taking in SysOps is still a door, and the knock does
// not wait for it.
TEST(ConsoleProbeTest, ADoorWhoseQueueIsFullAnswersAtOnce) {
  test::TempDir dir;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, Name(dir).c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 0), 0);
  std::vector<int> queued;
  for (;;) {
    const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      close(c);
      break;
    }
    queued.push_back(c);
  }
  EXPECT_EQ(ProbeElsewhere(Name(dir)), "answers");
  for (int c : queued) close(c);
  close(fd);
}

// The socket is its door's user's alone: another user's knock fails, and
// that says nothing about whether the door runs.
TEST(ConsoleProbeTest, AnotherUsersKnockCannotTell) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to knock as another user";
  test::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  ConsoleListener door;
  std::string error;
  ASSERT_EQ(door.Listen(Name(dir), error), Result::kListening) << error;
  EXPECT_EQ(ProbeElsewhere(Name(dir), kNobody), std::strerror(EACCES));
  EXPECT_EQ(ProbeElsewhere(Name(dir)), "answers");
}

// ---------------------------------------------------------------------------
// The attached SysOp

class SysopConsoleTest : public ::testing::Test {
 protected:
  // Leaves text on row 3 and, from column 2, on row 25, so that a full paint can be told from a
  // partial one. Nobody is attached yet, and nothing is sent.
  SysopConsoleTest() {
    std::string error;
    EXPECT_EQ(sysop.Open(dir.path(), 1, error), Result::kListening) << error;
    console.GotoXY(1, 3);
    console.Write("Hello from the door");
    console.GotoXY(2, 25);
    console.Write("Arthur Dent");
  }

  // Lets the door look at its socket as its key wait would.
  void Pass() { sysop.KeyPressed(); }

  std::vector<uint8_t> Keys() {
    // KeyPressed() both takes in what the socket holds and reports decoded keys, so the loop runs
    // until neither yields a key. An extended key appears as two entries, 0 and its scan code.
    std::vector<uint8_t> keys;
    while (sysop.KeyPressed()) keys.push_back(sysop.ReadKey());
    return keys;
  }

  test::TempDir dir;
  test::FakeClock clock;
  platform::Console console;
  // Declared last and so destroyed first, while the clock it was given and the directory with its
  // socket file still exist.
  SysopConsole sysop{clock, platform::CurrentUserId()};
};

TEST_F(SysopConsoleTest, AnAttachedSysopIsWelcomedAndSeesTheWholeScreen) {
  Client client(Name(dir));
  Pass();
  EXPECT_TRUE(sysop.Attached());
  sysop.Paint(console);
  const std::string got = client.Read();
  // rfind() with position 0 tests for a prefix. The greeting is one plain line, and the terminal
  // data starts right after its line feed, which is why it is cut off before the screen is fed.
  ASSERT_EQ(got.rfind("OK DezEvoz node 1\n", 0), 0u) << got;
  test::VtScreen screen;
  screen.Feed(got.substr(got.find('\n') + 1));
  EXPECT_EQ(screen.Row(3), "Hello from the door");
  EXPECT_EQ(screen.Row(25), " Arthur Dent");

  // Afterwards only what changed.
  console.GotoXY(1, 4);
  console.Write("X");
  sysop.Paint(console);
  const std::string change = client.Read();
  EXPECT_NE(change.find('X'), std::string::npos);
  EXPECT_EQ(change.find("Hello"), std::string::npos);
}

TEST_F(SysopConsoleTest, KeysTypedThereAreTheLocalKeyboardsHotKeysIncluded) {
  Client client(Name(dir));
  Pass();
  // The literal is split after \x1b because a hex escape takes in every hex digit that follows,
  // and the letter c is one. Esc followed by a letter stands for Alt and that letter.
  client.Type(
      "a\x1b"
      "c\x1bOP\x1b[5~\x1b[6~\x1bt");
  EXPECT_EQ(Keys(), (std::vector<uint8_t>{'a', 0, platform::scan::kAltC, 0, platform::scan::kF1, 0,
                                          platform::scan::kPgUp, 0, platform::scan::kPgDn, 0,
                                          platform::scan::kAltT}));
  // A lone Esc is a key once the silence after it has lasted.
  client.Type("\x1b");
  EXPECT_TRUE(Keys().empty());
  clock.Advance(platform::KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(Keys(), std::vector<uint8_t>{27});
}

TEST_F(SysopConsoleTest, ASecondSysopIsTurnedAwayWhileTheFirstIsOn) {
  Client first(Name(dir));
  Pass();
  Client second(Name(dir));
  Pass();
  EXPECT_EQ(second.Read(), "NO Another SysOp is attached to node 1.\n");
  // The refusal text can arrive before the hang-up, and Read() returns once nothing more is ready.
  // The further reads give the end time to show.
  EXPECT_TRUE(second.SawEnd() || second.Read().empty());
  second.Read();
  EXPECT_TRUE(second.SawEnd());
  EXPECT_TRUE(sysop.Attached());
  sysop.Paint(console);
  EXPECT_EQ(first.Read().rfind("OK DezEvoz node 1\n", 0), 0u);
}

TEST_F(SysopConsoleTest, DetachingLeavesRoomForTheNextWhoGetsTheWholeScreenAgain) {
  {
    Client first(Name(dir));
    Pass();
    sysop.Paint(console);
    // The byte is still in the socket when the client closes at the end of this block, so the door
    // finds the key and the hang-up together.
    first.Type("q");
  }
  Pass();
  EXPECT_FALSE(sysop.Attached());
  EXPECT_EQ(Keys(), std::vector<uint8_t>{'q'});  // typed before leaving
  sysop.Paint(console);                          // nobody to paint for

  Client next(Name(dir));
  Pass();
  EXPECT_TRUE(sysop.Attached());
  sysop.Paint(console);
  const std::string got = next.Read();
  // The newcomer's terminal knows nothing of earlier paints, so it must get a clear and the full
  // contents, not the differences from what the first SysOp saw.
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(got.find("Hello from the door"), std::string::npos);
}

TEST_F(SysopConsoleTest, ASysopWhoLeftJustBeforeTheNextArrivedMakesRoomForThem) {
  auto first = std::make_unique<Client>(Name(dir));
  Pass();
  ASSERT_TRUE(sysop.Attached());
  // The departure has not been noticed when the next connection is queued. If the door judged the
  // newcomer first, it would turn them away for a SysOp who has already gone.
  first.reset();
  Client next(Name(dir));
  Pass();  // both seen in one look
  ASSERT_TRUE(sysop.Attached());
  sysop.Paint(console);
  EXPECT_EQ(next.Read().rfind("OK DezEvoz node 1\n", 0), 0u);
}

TEST_F(SysopConsoleTest, BellsRungBeforeTheSysopCameAreNotRungAgain) {
  console.Write(7);
  console.Write(7);
  Client client(Name(dir));
  Pass();
  sysop.Paint(console);
  EXPECT_EQ(client.Read().find('\a'), std::string::npos);
  // No cell has changed since the last paint, so the bell has to be the only byte sent.
  console.Write(7);
  sysop.Paint(console);
  EXPECT_EQ(client.Read(), "\a");
}

TEST_F(SysopConsoleTest, ASysopWhoStopsReadingIsDroppedAndTheDoorNeverWaits) {
  Client client(Name(dir));
  Pass();
  const auto start = std::chrono::steady_clock::now();
  int paints = 0;
  // The client reads nothing, so the socket's buffers fill up. The limit of 5000 ends the loop if
  // the door never drops it.
  for (; paints < 5000 && sysop.Attached(); ++paints) {
    // Every cell changes on every paint.
    console.SetWindow(1, 25);
    console.TextColor(paints % 16);
    console.ClrScr();
    // Colour and letter run with different periods: paint 27 writes B in colour 11, since 27 % 26
    // is 1 and 27 % 16 is 11.
    console.Write(static_cast<uint8_t>('A' + paints % 26));
    sysop.Paint(console);
    Pass();
  }
  EXPECT_FALSE(sysop.Attached()) << paints << " paints";
  // A door that blocked in sending would be stuck in Paint(); the generous bound leaves room for
  // slow machines.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The SysOp's end sees what fitted, then the end of the connection.
  std::string rest;
  for (int i = 0; i < 1000 && !client.SawEnd(); ++i) rest += client.Read(50);
  EXPECT_TRUE(client.SawEnd());
  EXPECT_EQ(rest.rfind("OK DezEvoz node 1\n", 0), 0u);
}

TEST_F(SysopConsoleTest, TheWaiterWakesForAnArrivingSysopAndForTheirKeys) {
  platform::PollWaiter waiter;
  waiter.AddSource(sysop.ListenSource());
  // Both sources are added before anybody is attached, so the client source has to follow a
  // connection that is made later.
  waiter.AddSource(sysop.ClientSource());
  Client client(Name(dir));
  auto start = std::chrono::steady_clock::now();
  // The limit is meant to be far longer than the five seconds allowed, so an early return shows
  // that a source woke the waiter.
  waiter.WaitForInput(10'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  Pass();
  ASSERT_TRUE(sysop.Attached());
  client.Type("ab");
  start = std::chrono::steady_clock::now();
  waiter.WaitForInput(10'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(sysop.KeyPressed());
  EXPECT_EQ(sysop.ReadKey(), 'a');
  // 'b' is decoded and waiting: the wait does not block on the socket.
  start = std::chrono::steady_clock::now();
  waiter.WaitForInput(10'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// While the caller's input keeps the door from waiting, the key checks that
// find nothing stop costing a look each, but a SysOp's key is still taken
// within a bounded number of checks; once the door waits, the first check
// looks again.
TEST_F(SysopConsoleTest, ABusyDoorStillSeesTheSysopsKeySoonAndAWaitingOneAtOnce) {
  platform::PollWaiter waiter;
  waiter.AddSource(sysop.ListenSource());
  waiter.AddSource(sysop.ClientSource());
  Client client(Name(dir));
  Pass();
  ASSERT_TRUE(sysop.Attached());
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10'000; ++i) ASSERT_FALSE(sysop.KeyPressed());
    client.Type("k");
    int checks = 1;
    while (!sysop.KeyPressed() && checks < 1000) ++checks;
    EXPECT_LE(checks, 64) << "round " << round;
    EXPECT_EQ(sysop.ReadKey(), 'k');
  }
  for (int i = 0; i < 10'000; ++i) ASSERT_FALSE(sysop.KeyPressed());
  waiter.WaitForInput(0);
  client.Type("w");
  EXPECT_TRUE(sysop.KeyPressed());
  EXPECT_EQ(sysop.ReadKey(), 'w');
}

TEST_F(SysopConsoleTest, CloseDropsTheSysopAndRemovesTheSocket) {
  Client client(Name(dir));
  Pass();
  sysop.Paint(console);
  sysop.Close();
  EXPECT_FALSE(dir.Exists("DEZEVOZ.N1.SCK"));
  std::string got;
  // What was painted before Close() must still reach the client ahead of the end. The count bounds
  // the loop should the end not come.
  for (int i = 0; i < 20 && !client.SawEnd(); ++i) got += client.Read(50);
  EXPECT_TRUE(client.SawEnd());
  EXPECT_NE(got.find("Hello from the door"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Who may attach

TEST(SysopConsoleCredentialsTest, RootMayAttachToAnotherUsersDoor) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  test::TempDir dir;
  test::FakeClock clock;
  SysopConsole sysop(clock, 4242);  // a door run by user 4242
  std::string error;
  ASSERT_EQ(sysop.Open(dir.path(), 1, error), Result::kListening) << error;
  Client client(Name(dir));
  sysop.KeyPressed();
  EXPECT_TRUE(sysop.Attached());
}

// Connects as user nobody from a child process; what the door answered, or
// "connect: <error>".
std::string AttachAsNobody(SysopConsole& sysop, const std::string& path) {
  // The pipe carries the child's answer back. The child plays the stranger while the parent keeps
  // the door running.
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // The group goes first, because a process that has given up root may no longer change it. If
    // either call fails the child leaves no answer, and the comparison in the test fails.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    std::string answer;
    const int fd = platform::ConnectConsole(path);
    if (fd < 0) {
      answer = std::string("connect: ") + std::strerror(errno);
    } else {
      char buf[512];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
    }
    [[maybe_unused]] ssize_t w = write(out[1], answer.data(), answer.size());
    // _exit() skips the exit handlers and the buffered output copied from the parent, which would
    // otherwise run or print twice.
    _exit(0);
  }
  // The parent's copy of the writing end has to be closed, or the read loop below would never see
  // the end of the pipe.
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  // Zero means the child is still running. The child reads until the door hangs up, so the parent
  // must keep serving the door here; a plain blocking wait would leave both waiting.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    sysop.KeyPressed();
    // With no descriptors, poll() is just a pause of 5 milliseconds between looks.
    poll(nullptr, 0, 5);
  }
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  close(out[0]);
  return answer;
}

TEST(SysopConsoleCredentialsTest, AnotherUserIsRefusedByTheModeAndByThePeerCredentials) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  test::TempDir dir;
  test::FakeClock clock;
  SysopConsole sysop(clock, platform::CurrentUserId());
  std::string error;
  ASSERT_EQ(sysop.Open(dir.path(), 1, error), Result::kListening) << error;

  // As made, the socket file does not let the stranger connect at all.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(AttachAsNobody(sysop, Name(dir)), "connect: Permission denied");

  // Opened up by mistake, the door still turns them away.
  chmod(Name(dir).c_str(), 0666);
  EXPECT_EQ(AttachAsNobody(sysop, Name(dir)),
            "NO Permission denied: only the owner of the door on node 1 may attach.\n");
  EXPECT_FALSE(sysop.Attached());

  // The owner still may.
  Client client(Name(dir));
  sysop.KeyPressed();
  EXPECT_TRUE(sysop.Attached());
}

// ---------------------------------------------------------------------------
// Combining the local terminal and the attached SysOp

TEST(MultiKeyboardTest, KeepsTheHalvesOfAnExtendedKeyTogether) {
  test::FakeClock clock;
  test::FakeKeyboard local(clock), attached(clock);
  local.Extended(platform::scan::kF1);
  attached.Type("x");
  attached.Extended(platform::scan::kPgUp);
  local.Type("y");
  platform::MultiKeyboard keys;
  keys.Add(local);
  keys.Add(attached);
  std::vector<uint8_t> got;
  while (keys.KeyPressed()) got.push_back(keys.ReadKey());
  EXPECT_EQ(got,
            (std::vector<uint8_t>{0, platform::scan::kF1, 'y', 'x', 0, platform::scan::kPgUp}));
}

TEST(MultiKeyboardTest, ReadsTheOtherKeyboardsWhenTheFirstHasNothing) {
  test::FakeClock clock;
  test::FakeKeyboard local(clock), attached(clock);
  platform::MultiKeyboard keys;
  keys.Add(local);
  keys.Add(attached);
  EXPECT_FALSE(keys.KeyPressed());
  attached.Type("a");
  local.Type("b", 100);
  ASSERT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), 'a');
  EXPECT_FALSE(keys.KeyPressed());
  clock.Advance(100);
  ASSERT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.ReadKey(), 'b');
}

// Keeps the address of the console it was given, so a test can tell that the very same object was
// passed on and not a copy.
class CountingPresenter : public platform::Presenter {
 public:
  void Paint(const platform::Console& console) override {
    ++paints;
    last = &console;
  }
  int paints = 0;
  const platform::Console* last = nullptr;
};

TEST(MultiPresenterTest, PaintsOntoEveryPresenter) {
  CountingPresenter a, b;
  platform::MultiPresenter both;
  both.Add(a);
  both.Add(b);
  platform::Console console;
  both.Paint(console);
  EXPECT_EQ(a.paints, 1);
  EXPECT_EQ(b.paints, 1);
  EXPECT_EQ(b.last, &console);
}

}  // namespace
