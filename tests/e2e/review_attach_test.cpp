// dezevoz-config attach against a door that stops taking keys: the tool must
// go on showing the picture and still end on a signal.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"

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

TEST(AttachToABusyDoor, KeepsShowingThePictureAndEndsOnASignal) {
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
