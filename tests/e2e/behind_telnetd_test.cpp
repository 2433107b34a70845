// The door behind the telnet server many Linux BBS set-ups use: a listener
// on a loopback port hands each connection to telnetd, which runs the door
// on a pty of its own (telnetd -E "dezevoz /X"); the caller is the real
// telnet client on a pty of ours. Nothing here stands in for either program.
// telnetd tears its session down as soon as its child ends, so whatever the
// door wrote last must have been taken from the pty before the door exits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// Debian's inetutils-telnetd and inetutils-telnet.
constexpr const char* kTelnetd = "/usr/sbin/telnetd";
constexpr const char* kTelnetClient = "/usr/bin/inetutils-telnet";

// The start of the logo frame, the bar on the first and on the second item.
const std::string kLogoStart = "\x1b[0m\x1b[2J\x1b[2;6H\x1b[0;34m\xDC\x1b[1;44m\xDC";
const std::string kBarOnFirst = "\x1b[12;27f\x1b[0;43m";
const std::string kBarOnSecond = "\x1b[13;27f\x1b[0;43m";

bool Executable(const char* path) {
  return access(path, X_OK) == 0;
}

// Processes running the program at `path` (the staged copy of the door).
int RunningCopies(const std::string& path) {
  int n = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<size_t>(len)) == path) ++n;
  }
  closedir(proc);
  return n;
}

// A listening socket on a free loopback port, as inetd or a BBS's telnet
// front end holds one.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(fd_.get(), 4) < 0 ||
        getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len) < 0)
      throw std::runtime_error("listen");
    port_ = ntohs(addr.sin_port);
  }
  int port() const { return port_; }
  // The next connection, or nothing within the time.
  Fd Accept(std::chrono::milliseconds timeout) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return Fd();
    return Fd(accept(fd_.get(), nullptr, nullptr));
  }

 private:
  Fd fd_;
  int port_ = 0;
};

// One call: the telnet client started on our pty, its connection handed to
// telnetd (standard input and output, as inetd does) started in the door's
// directory with the door as its login program.
struct TelnetCall {
  std::unique_ptr<DoorProcess> client;
  std::unique_ptr<DoorProcess> server;
  LineEnd terminal;  // what the client shows its user, and what they type

  bool Sees(const std::function<bool(std::string_view)>& pred,
            std::chrono::milliseconds timeout = 30s) {
    return WaitFor(terminal, pred, {}, timeout);
  }
  bool SeesOnScreen(std::string_view text, std::chrono::milliseconds timeout = 30s) {
    return Sees(
        [&](std::string_view out) { return ScreenOf(std::string(out), false).Contains(text); },
        timeout);
  }
  std::string Screen() const { return ScreenOf(terminal.data(), false).Text(); }
};

std::optional<TelnetCall> Call(Listener& listener, const StagedDoor& staged) {
  TelnetCall call;
  PtyPair pty = OpenPty();
  SetWindowSize(pty.slave.get());
  Launch client;
  client.program = kTelnetClient;
  client.args = {"127.0.0.1", std::to_string(listener.port())};
  client.stdin_fd = client.stdout_fd = pty.slave.get();
  client.controlling_tty = true;
  call.client = std::make_unique<DoorProcess>(client);
  pty.slave.Reset();
  call.terminal = LineEnd(std::move(pty.master));

  Fd conn = listener.Accept(30s);
  if (conn.get() < 0) return std::nullopt;
  Launch server;
  server.program = kTelnetd;
  server.args = {"-h", "-E", staged.door() + " /X"};
  server.cwd = staged.dir.path();
  server.stdin_fd = server.stdout_fd = conn.get();
  call.server = std::make_unique<DoorProcess>(server);
  return call;
}

class BehindTelnetdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Executable(kTelnetd) || !Executable(kTelnetClient))
      GTEST_SKIP() << "needs " << kTelnetd << " and " << kTelnetClient
                   << " (Debian: apt-get install inetutils-telnetd inetutils-telnet)";
    staged_.dir.Write("door.sys", DoorSys("COM0:"));
  }

  // Waits for the whole call to be over: the client, telnetd and the door.
  void ExpectAllEnded(TelnetCall& call) {
    EXPECT_TRUE(call.client->Wait(30s, {&call.terminal}).has_value()) << "the telnet client is still running";
    EXPECT_TRUE(call.server->Wait(30s, {}).has_value()) << "telnetd is still running";
    EXPECT_TRUE(Eventually([&] { return RunningCopies(staged_.door()) == 0; }, 30s))
        << "the door is still running";
  }

  StagedDoor staged_;
  Listener listener_;
};

TEST_F(BehindTelnetdTest, EveryQuitShowsTheFarewellBeforeTheSessionCloses) {
  constexpr int kVisits = 20;
  for (int visit = 1; visit <= kVisits; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    std::optional<TelnetCall> call = Call(listener_, staged_);
    ASSERT_TRUE(call) << "telnet never connected";
    ASSERT_TRUE(call->Sees([](std::string_view out) { return Contains(out, kLogoStart); }))
        << call->Screen();
    ASSERT_TRUE(call->Sees([](std::string_view out) { return Contains(out, kBarOnFirst); }))
        << call->Screen();
    ASSERT_TRUE(call->SeesOnScreen("Leave Note To Next User")) << call->Screen();

    // Down and up again: the arrows cross both programs as escape sequences.
    size_t mark = call->terminal.data().size();
    call->terminal.Write("\x1b[B");
    ASSERT_TRUE(call->Sees([&](std::string_view) {
      return Contains(call->terminal.DataFrom(mark), kBarOnSecond);
    })) << call->Screen();
    mark = call->terminal.data().size();
    call->terminal.Write("\x1b[A");
    ASSERT_TRUE(call->Sees([&](std::string_view) {
      return Contains(call->terminal.DataFrom(mark), kBarOnFirst);
    })) << call->Screen();

    call->terminal.Write("q");
    ASSERT_TRUE(call->SeesOnScreen("Are You Sure?")) << call->Screen();
    call->terminal.Write("y");
    // The client ends once telnetd closes the connection; the farewell must
    // have come before.
    EXPECT_TRUE(call->SeesOnScreen("Returning To Test BBS...")) << call->Screen();
    ExpectAllEnded(*call);
    EXPECT_TRUE(Eventually([&] { return !staged_.dir.Exists("INUSE.FLG"); }, 10s));
    if (::testing::Test::HasFailure()) break;
  }
  const std::string log = staged_.dir.Read("DEZEVOZ.LOG");
  size_t exits = 0;
  for (size_t at = log.find("exited DezEvoz."); at != std::string::npos;
       at = log.find("exited DezEvoz.", at + 1))
    ++exits;
  EXPECT_EQ(exits, static_cast<size_t>(kVisits)) << log;
  EXPECT_EQ(log.find("Lost carrier."), std::string::npos) << log;
}

TEST_F(BehindTelnetdTest, ClosingTheClientEndsTheDoorAsALostCarrier) {
  std::optional<TelnetCall> call = Call(listener_, staged_);
  ASSERT_TRUE(call) << "telnet never connected";
  ASSERT_TRUE(call->Sees([](std::string_view out) { return Contains(out, kBarOnFirst); }))
      << call->Screen();
  ASSERT_TRUE(staged_.dir.Exists("INUSE.FLG"));

  // The caller closes the terminal the client runs in.
  call->terminal.Close();
  ExpectAllEnded(*call);
  EXPECT_FALSE(staged_.dir.Exists("INUSE.FLG"));
  const std::string log = staged_.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Lost carrier.")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
}

}  // namespace
}  // namespace test
