// SPDX-License-Identifier: MIT
// A serial line the BBS opened and hands over as a descriptor: which
// descriptors are taken for one, and the serial driver on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "comm/serial_driver.h"
#include "comm/transport.h"
#include "tests/comm/fd_helpers.h"

namespace {

using test::Fd;

TEST(InheritedSerialLineTest, OnlyATerminalAboveStandardErrorIsTakenForOne) {
  test::PtyPair pty = test::OpenPty();
  EXPECT_TRUE(comm::IsInheritedSerialLine(pty.slave.get()));
  auto [a, b] = test::SocketPair();
  EXPECT_FALSE(comm::IsInheritedSerialLine(a.get()));
  Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  EXPECT_FALSE(comm::IsInheritedSerialLine(null.get()));
  const int gone = pty.slave.get();
  pty.slave.Reset();
  EXPECT_FALSE(comm::IsInheritedSerialLine(gone));
  // The door's own standard streams are never the caller's serial line,
  // even where one is the SysOp's terminal.
  for (int fd : {-1, 0, 1, 2}) EXPECT_FALSE(comm::IsInheritedSerialLine(fd)) << fd;
}

TEST(InheritedSerialLineTest, TheDriverServesTheDescriptorAndGivesItsFlagsAndSettingsBack) {
  test::PtyPair pty = test::OpenPty();
  const int line = pty.slave.get();
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);
  const int flags_before = fcntl(line, F_GETFL);
  ASSERT_EQ(flags_before & O_NONBLOCK, 0);
  // The driver closes its descriptor at the end: it gets a copy, as a BBS's
  // child gets its own.
  comm::SerialDriver d(dup(line), false);
  ASSERT_TRUE(d.Open());
  d.SetSpeed(38400);
  EXPECT_EQ(d.Note(), "");
  EXPECT_NE(fcntl(line, F_GETFL) & O_NONBLOCK, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(line, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B38400));
  d.SendBlock("\xFFhi\r\n");
  d.Push();
  EXPECT_EQ(test::ReadBytes(pty.master.get(), 5), "\xFFhi\r\n");
  test::WriteAllTo(pty.master.get(), "q");
  ASSERT_TRUE(test::Eventually([&] { return d.Status().data_ready; }));
  EXPECT_EQ(d.Receive(), 'q');
  d.Close();
  EXPECT_EQ(fcntl(line, F_GETFL), flags_before);
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

}  // namespace
