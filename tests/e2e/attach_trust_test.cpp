// SPDX-License-Identifier: MIT
// The attach client trusts only a door run by this user, root, or the owner
// of the door directory: a socket planted by somebody else who can write to
// the directory never gets the SysOp's keys or terminal.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

TEST(AttachTrustTest, ASocketPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // anybody may write here
  const std::string path = dir.File("DEZEVOZ.N1.SCK");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t impostor = ::fork();
  ASSERT_GE(impostor, 0);
  if (impostor == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    ::chmod(path.c_str(), 0666);
    ::listen(fd, 1);
    (void)!::write(ready[1], "x", 1);
    const int c = ::accept(fd, nullptr, nullptr);
    // A door would greet the SysOp here; the impostor tries to.
    if (c >= 0) (void)!::write(c, "OK DezEvoz node 1\n\x1b]0;owned\x07", 29);
    ::sleep(5);
    ::_exit(0);
  }
  char b;
  ASSERT_EQ(::read(ready[0], &b, 1), 1);

  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"attach", "1", dir.path()};
  PtyProcess attach(o);
  EXPECT_EQ(attach.Wait(), 1);
  EXPECT_NE(attach.output().find("not attaching"), std::string::npos) << attach.output();
  EXPECT_EQ(attach.output().find("owned"), std::string::npos);
  ::kill(impostor, SIGKILL);
  ::waitpid(impostor, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace test
