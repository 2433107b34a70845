// SPDX-License-Identifier: MIT
// The door behind the telnet server many Linux BBS set-ups use: a listener
// on a loopback port hands each connection to telnetd, which runs the door
// on a pty of its own (telnetd -E "dezevoz /X"); the caller is the real
// telnet client on a pty of ours. The listener is either inetd's way (the
// connection itself is telnetd's standard input and output) or socat
// forking one telnetd per connection. Nothing here stands in for telnetd,
// telnet or socat. telnetd tears its session down as soon as its child
// ends, so whatever the door wrote last must have been taken from the pty
// before the door exits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
constexpr const char* kSocatProgram = "/usr/bin/socat";

// The start of the logo frame, the bar on the first and on the second item.
const std::string kLogoStart = "\x1b[0m\x1b[2J\x1b[H\x1b[2;6H\x1b[0;34m\xDC\x1b[1;44m\xDC";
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
  Listener() : fd_(ListenOnLoopback(port_, 4)) {}
  int port() const { return port_; }
  // The next connection, or nothing within the time.
  Fd Accept(std::chrono::milliseconds timeout) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return Fd();
    return Fd(accept(fd_.get(), nullptr, nullptr));
  }

 private:
  uint16_t port_ = 0;  // set while fd_ is made
  Fd fd_;
};

// One call: the telnet client on our pty, and telnetd running the door as
// its login program in the door's directory.
struct TelnetCall {
  std::unique_ptr<DoorProcess> client;
  std::unique_ptr<DoorProcess> server;  // when we started telnetd ourselves
  LineEnd terminal;                     // what the client shows its user, and what they type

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

// How the calls reach telnetd.
enum class Host {
  kInetd,  // we accept and start telnetd on the connection
  kSocat,  // socat listens and starts telnetd per connection
};

struct HostCase {
  const char* name;
  Host host;
};

void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.name;
}

class BehindTelnetdTest : public ::testing::TestWithParam<HostCase> {
 protected:
  void SetUp() override {
    if (!Executable(kTelnetd) || !Executable(kTelnetClient))
      GTEST_SKIP() << "needs " << kTelnetd << " and " << kTelnetClient
                   << " (Debian: apt-get install inetutils-telnetd inetutils-telnet)";
    if (GetParam().host == Host::kSocat && !Executable(kSocatProgram))
      GTEST_SKIP() << "needs " << kSocatProgram << " (Debian: apt-get install socat)";
    staged_.dir.Write("door.sys", DoorSys("COM0:"));
    if (GetParam().host == Host::kInetd) {
      listener_.emplace();
      port_ = listener_->port();
    } else {
      StartSocat();
    }
  }

  // socat's EXEC splits its command at blanks and has no quoting, so the
  // door's command line for telnetd goes through a script, as a SysOp's
  // would.
  void StartSocat() {
    const std::string script = staged_.dir.File("telnet-host.sh");
    staged_.dir.Write("telnet-host.sh", "#!/bin/sh\ncd '" + staged_.dir.path() + "' && exec " +
                                            kTelnetd + " -h -E '" + staged_.door() + " /X'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Port 0: the kernel picks a free one, and socat's notices say which.
    const std::string notices = staged_.dir.File("socat.log");
    Launch l;
    l.program = "/bin/sh";
    l.args = {"-c", std::string("exec ") + kSocatProgram +
                        " -d -d TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork EXEC:" + script + " 2>" +
                        notices};
    socat_ = std::make_unique<DoorProcess>(l);
    const std::string listening = "listening on AF=2 127.0.0.1:";
    ASSERT_TRUE(Eventually([&] { return Contains(staged_.dir.Read("socat.log"), listening); }, 30s))
        << staged_.dir.Read("socat.log");
    const std::string log = staged_.dir.Read("socat.log");
    port_ = std::stoi(log.substr(log.find(listening) + listening.size()));
  }

  // A call: the client started on a pty of ours; with inetd's way, its
  // connection then handed to telnetd started in the door's directory.
  std::optional<TelnetCall> Call() {
    TelnetCall call;
    PtyPair pty = OpenPty();
    SetWindowSize(pty.slave.get());
    Launch client;
    client.program = kTelnetClient;
    client.args = {"127.0.0.1", std::to_string(port_)};
    client.stdin_fd = client.stdout_fd = pty.slave.get();
    client.controlling_tty = true;
    call.client = std::make_unique<DoorProcess>(client);
    pty.slave.Reset();
    call.terminal = LineEnd(std::move(pty.master));
    if (!listener_) return call;

    Fd conn = listener_->Accept(30s);
    if (conn.get() < 0) return std::nullopt;
    Launch server;
    server.program = kTelnetd;
    server.args = {"-h", "-E", staged_.door() + " /X"};
    server.cwd = staged_.dir.path();
    server.stdin_fd = server.stdout_fd = conn.get();
    call.server = std::make_unique<DoorProcess>(server);
    return call;
  }

  // Waits for the whole call to be over: the client, telnetd and the door.
  void ExpectAllEnded(TelnetCall& call) {
    EXPECT_TRUE(call.client->Wait(30s, {&call.terminal}).has_value())
        << "the telnet client is still running";
    if (call.server) {
      EXPECT_TRUE(call.server->Wait(30s, {}).has_value()) << "telnetd is still running";
    }
    EXPECT_TRUE(Eventually([&] { return RunningCopies(staged_.door()) == 0; }, 30s))
        << "the door is still running";
  }

  StagedDoor staged_;
  std::optional<Listener> listener_;
  std::unique_ptr<DoorProcess> socat_;
  int port_ = 0;
};

TEST_P(BehindTelnetdTest, EveryQuitShowsTheFarewellBeforeTheSessionCloses) {
  constexpr int kVisits = 20;
  for (int visit = 1; visit <= kVisits; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    std::optional<TelnetCall> call = Call();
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

TEST_P(BehindTelnetdTest, ClosingTheClientEndsTheDoorAsALostCarrier) {
  std::optional<TelnetCall> call = Call();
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

INSTANTIATE_TEST_SUITE_P(Hosts, BehindTelnetdTest,
                         ::testing::Values(HostCase{"Inetd", Host::kInetd},
                                           HostCase{"Socat", Host::kSocat}),
                         [](const ::testing::TestParamInfo<HostCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace test
