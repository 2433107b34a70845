// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "comm/fd_driver.h"
#include "comm/host_socket.h"
#include "comm/serial_driver.h"
#include "comm/socket_driver.h"
#include "comm/stdio_driver.h"
#include "comm/transport.h"
#include "platform/signals.h"
#include "platform/waiter.h"
#include "tests/comm/fd_helpers.h"

namespace {

using namespace std::string_literals;
using test::Eventually;
using test::Fd;

bool Carrier(comm::LineDriver& d) {
  return d.Status().carrier;
}
bool DataReady(comm::LineDriver& d) {
  return d.Status().data_ready;
}

// Everything the driver delivers until n bytes came or the time is up.
std::string ReceiveBytes(comm::LineDriver& d, size_t n) {
  std::string got;
  Eventually([&] {
    while (DataReady(d)) got.push_back(static_cast<char>(d.Receive()));
    return got.size() >= n;
  });
  return got;
}

// The flag belongs to the open file, not to the descriptor number, so whoever shares the file sees
// it as well. That is why the tests care that it is put back.
bool NonBlocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// Writes to a reader that is gone raise SIGPIPE for pipes; the door's signal
// watch turns it into a lost carrier, here we only want the EPIPE.
class IgnoreSigpipe {
 public:
  // Keeps the earlier handler and reinstates it at the end of the scope, so other tests run with
  // the normal signal behaviour.
  IgnoreSigpipe() { old_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

// ---- standard input and output ----

TEST(StdioDriverTest, TerminalGoesRawWithoutEchoAndComesBack) {
  auto pty = test::OpenPty();
  const int fd = pty.slave.get();
  termios before{};
  ASSERT_EQ(tcgetattr(fd, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    comm::StdioDriver d(false, fd, fd);
    ASSERT_TRUE(d.Open());
    termios raw{};
    tcgetattr(fd, &raw);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_TRUE(NonBlocking(fd));

    d.Release();
    termios after{};
    tcgetattr(fd, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // Still non-blocking until the restore, so a status check cannot hang.
    EXPECT_TRUE(NonBlocking(fd));
    EXPECT_TRUE(Carrier(d));
    d.Restore();
    EXPECT_FALSE(NonBlocking(fd));
  }
}

TEST(StdioDriverTest, StatusNeverBlocksOnceTheDescriptorsAreGivenBack) {
  auto [in_r, in_w] = test::Pipe();
  auto [out_r, out_w] = test::Pipe();
  comm::StdioDriver d(false, in_r.get(), out_w.get());
  ASSERT_TRUE(d.Open());
  d.Restore();  // blocking again, as the BBS left them
  ASSERT_FALSE(NonBlocking(in_r.get()));
  // A run-time error report after the close still asks for the carrier.
  EXPECT_TRUE(Carrier(d));
  EXPECT_FALSE(DataReady(d));
  EXPECT_EQ(d.PollFd(), -1);
}

TEST(StdioDriverTest, CloseRestoresTheTerminalToo) {
  auto pty = test::OpenPty();
  const int fd = pty.slave.get();
  {
    comm::StdioDriver d(false, fd, fd);
    ASSERT_TRUE(d.Open());
  }  // the exit path without a de-initialise call
  termios after{};
  tcgetattr(fd, &after);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_FALSE(NonBlocking(fd));
}

TEST(StdioDriverTest, BytesPassUntranslatedBothWays) {
  auto pty = test::OpenPty();
  comm::StdioDriver d(false, pty.slave.get(), pty.slave.get());
  ASSERT_TRUE(d.Open());
  test::WriteAllTo(pty.master.get(), "hi\r\x03\xFF");
  EXPECT_EQ(ReceiveBytes(d, 5), "hi\r\x03\xFF");
  d.SendBlock("a\r\nb\n\xFF");
  d.Push();
  EXPECT_EQ(test::ReadBytes(pty.master.get(), 6), "a\r\nb\n\xFF");
}

TEST(StdioDriverTest, CarrierLostWhenTheBbsSideCloses) {
  auto pty = test::OpenPty();
  comm::StdioDriver d(false, pty.slave.get(), pty.slave.get());
  ASSERT_TRUE(d.Open());
  EXPECT_TRUE(Carrier(d));
  pty.master.Reset();
  EXPECT_TRUE(Eventually([&] { return !Carrier(d); }));
  EXPECT_TRUE(d.CarrierLost());
  EXPECT_EQ(d.PollFd(), -1);  // nothing left to poll
}

TEST(StdioDriverTest, EndOfInputIsLossAfterTheLastByte) {
  auto [in_r, in_w] = test::Pipe();
  auto [out_r, out_w] = test::Pipe();
  comm::StdioDriver d(false, in_r.get(), out_w.get());
  ASSERT_TRUE(d.Open());
  test::WriteAllTo(in_w.get(), "q");
  in_w.Reset();
  EXPECT_EQ(ReceiveBytes(d, 1), "q");
  EXPECT_TRUE(Eventually([&] { return !Carrier(d); }));
}

TEST(StdioDriverTest, WriteToAGoneReaderIsLoss) {
  IgnoreSigpipe quiet;
  auto [in_r, in_w] = test::Pipe();
  auto [out_r, out_w] = test::Pipe();
  comm::StdioDriver d(false, in_r.get(), out_w.get());
  ASSERT_TRUE(d.Open());
  out_r.Reset();
  d.SendBlock("hello");
  d.Push();
  EXPECT_TRUE(d.CarrierLost());
  EXPECT_FALSE(Carrier(d));
  EXPECT_EQ(d.BufferedOutput(), 0u);
  d.SendBlock("more");  // after the loss, sends go nowhere
  EXPECT_EQ(d.BufferedOutput(), 0u);
}

TEST(StdioDriverTest, DtrDropLetsGoOfTheConnection) {
  auto [door, bbs] = test::SocketPair();
  const int fd = door.get();
  comm::StdioDriver d(false, fd, fd);
  ASSERT_TRUE(d.Open());
  d.SendBlock("bye");
  d.SetDtr(false);
  EXPECT_EQ(test::ReadUntil(bbs.get(), [](const std::string&) { return false; }), "bye");
  EXPECT_FALSE(Carrier(d));
  d.SetDtr(true);  // nothing comes back
  EXPECT_FALSE(Carrier(d));
  // The descriptor number stays taken (by /dev/null), so no file the door
  // opens later can receive the caller's output.
  EXPECT_GE(fcntl(fd, F_GETFL), 0);
}

TEST(StdioDriverTest, InitFailsWithoutValidDescriptors) {
  comm::StdioDriver d(false, 1000, 1001);
  EXPECT_FALSE(d.Open());
}

TEST(StdioDriverTest, Utf8CallerBothWays) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(true, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  d.SendBlock("\xC4\x1B[0m\xFF");  // ─, an escape sequence, no-break space
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 9), "\xE2\x94\x80\x1B[0m\xC2\xA0");
  // é (C3 A9) split across two writes, then ASCII.
  test::WriteAllTo(caller.get(), "\xC3");
  // Taken from the socket and held as half a character, not delivered.
  const int door_fd = door.get();
  EXPECT_TRUE(Eventually([&] {
    pollfd p{door_fd, POLLIN, 0};
    return !DataReady(d) && poll(&p, 1, 0) == 0;
  }));
  test::WriteAllTo(caller.get(), "\xA9z");
  EXPECT_EQ(ReceiveBytes(d, 2), "\x82z");
}

// ---- buffering, common to every backend ----

TEST(FdDriverTest, ManySmallSendsGoOutInOneWrite) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  std::string expected;
  for (int i = 0; i < 400; ++i) {
    const std::string piece = "\x1B[" + std::to_string(i % 24 + 1) + ";1H" + "line";
    d.SendBlock(piece);
    d.Send(static_cast<uint8_t>('0' + i % 10));
    expected += piece + static_cast<char>('0' + i % 10);
  }
  EXPECT_EQ(d.WriteCalls(), 0u);
  d.Push();
  EXPECT_EQ(d.WriteCalls(), 1u);
  EXPECT_EQ(test::ReadBytes(caller.get(), expected.size()), expected);
  d.Push();  // nothing buffered: no system call
  EXPECT_EQ(d.WriteCalls(), 1u);
}

TEST(FdDriverTest, PurgeDropsWhatIsStillBuffered) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  d.SendBlock("the rest of a long file");
  d.PurgeOutput();
  d.SendBlock("ok");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 2), "ok");
}

TEST(FdDriverTest, DrainWritesMoreThanTheSocketHolds) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  std::string big;
  for (int i = 0; i < 300 * 1024; ++i) big.push_back(static_cast<char>('a' + i % 26));
  // The caller reads while the door waits for room, as a real one would.
  std::string got;
  std::thread reader([&, fd = caller.get()] { got = test::ReadBytes(fd, big.size()); });
  d.SendBlock(big);
  d.Drain();
  EXPECT_EQ(d.BufferedOutput(), 0u);
  reader.join();
  EXPECT_EQ(got, big);
  EXPECT_FALSE(d.CarrierLost());
}

TEST(FdDriverTest, CallerWhoStopsReadingIsGivenUpAfterTheStallLimit) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  d.SetStallLimitMs(200);
  const auto start = std::chrono::steady_clock::now();
  // Far more than a socket buffer; the sends push as the buffer passes its
  // high-water mark, so memory stays bounded and the stall is noticed.
  const std::string chunk(64 * 1024, 'y');
  for (int i = 0; i < 64 && !d.CarrierLost(); ++i) d.SendBlock(chunk);
  EXPECT_TRUE(d.CarrierLost());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(d.BufferedOutput(), 0u);
}

TEST(FdDriverTest, ReceiveWithNothingWaitingReturnsZeroAtOnce) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DataReady(d));
  EXPECT_EQ(d.Receive(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(Carrier(d));
}

TEST(FdDriverTest, WaiterWakesForInputAndSeesDecodedBytes) {
  auto [door, caller] = test::SocketPair();
  comm::StdioDriver d(false, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  platform::PollWaiter waiter;
  waiter.AddSource(comm::PollSourceFor(d));
  test::WriteAllTo(caller.get(), "ab");
  auto start = std::chrono::steady_clock::now();
  waiter.WaitForInput(20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(DataReady(d));
  EXPECT_EQ(d.Receive(), 'a');
  // 'b' is in memory now, not in the socket: the wait must not block on it.
  EXPECT_TRUE(d.InputBuffered());
  start = std::chrono::steady_clock::now();
  waiter.WaitForInput(20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(d.Receive(), 'b');
}

// ---- the telnet socket ----

constexpr char kIac = '\xFF', kWill = '\xFB', kDo = '\xFD', kDont = '\xFE';
// The server offers to echo (option 1) and to suppress go-ahead (option 3), three bytes each. The
// empty std::string in front makes each plus append a character.
const std::string kGreeting = ""s + kIac + kWill + '\x01' + kIac + kWill + '\x03';

TEST(SocketDriverTest, TelnetOnASocketPair) {
  auto [door, caller] = test::SocketPair();
  comm::SocketDriver d(::dup(door.get()), false);  // the driver closes its own copy
  ASSERT_TRUE(d.Open());
  EXPECT_EQ(test::ReadBytes(caller.get(), 6), kGreeting);
  // The client agrees, offers window size, types "a", 255, Enter as CR LF.
  test::WriteAllTo(caller.get(), ""s + kIac + kDo + '\x01' + kIac + kDo + '\x03' + kIac + kWill +
                                     '\x1F' + "a" + kIac + kIac + "\r\n");
  EXPECT_EQ(ReceiveBytes(d, 3), "a\xFF\r");
  d.SendBlock("x\xFFy");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 7), ""s + kIac + kDont + '\x1F' + "x\xFF\xFFy");
}

TEST(SocketDriverTest, TelnetOnLoopbackTcp) {
  auto [door, caller] = test::TcpPair();
  comm::SocketDriver d(::dup(door.get()), false);  // the driver closes its own copy
  ASSERT_TRUE(d.Open());
  EXPECT_EQ(test::ReadBytes(caller.get(), 6), kGreeting);
  // A terminal-type subnegotiation split across two sends, and CR NUL.
  test::WriteAllTo(caller.get(), "Q"s + kIac + '\xFA' + '\x18' + '\x00' + "XTE");
  EXPECT_EQ(ReceiveBytes(d, 1), "Q");
  test::WriteAllTo(caller.get(), "RM"s + kIac + '\xF0' + "\r" + '\0' + "L");
  EXPECT_EQ(ReceiveBytes(d, 2), "\rL");
  d.SendBlock("\xFF\xFF");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 4), "\xFF\xFF\xFF\xFF");
  caller.Reset();
  EXPECT_TRUE(Eventually([&] { return !Carrier(d); }));
}

TEST(SocketDriverTest, GreetingIsSentOnceAcrossReopens) {
  auto [door, caller] = test::SocketPair();
  comm::SocketDriver d(::dup(door.get()), false);  // the driver closes its own copy
  d.Release();
  ASSERT_TRUE(d.Open());
  d.Release();
  ASSERT_TRUE(d.Open());
  d.SendBlock("!");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 7), kGreeting + "!");
}

TEST(SocketDriverTest, WriteAfterTheClientWentIsLossWithoutASignal) {
  auto [door, caller] = test::SocketPair();
  comm::SocketDriver d(::dup(door.get()), false);  // the driver closes its own copy
  ASSERT_TRUE(d.Open());
  caller.Reset();
  d.SendBlock("anyone?");
  d.Push();  // EPIPE, and no SIGPIPE to kill us
  EXPECT_TRUE(d.CarrierLost());
  EXPECT_FALSE(Carrier(d));
}

TEST(SocketDriverTest, DtrDropShutsTheConnectionDown) {
  auto [door, caller] = test::TcpPair();
  comm::SocketDriver d(::dup(door.get()), false);  // the driver closes its own copy
  ASSERT_TRUE(d.Open());
  d.SendBlock("Hang up now!");
  d.SetDtr(false);
  EXPECT_EQ(test::ReadUntil(caller.get(), [](const std::string&) { return false; }),
            kGreeting + "Hang up now!");  // and then end of file
  EXPECT_FALSE(Carrier(d));
}

TEST(SocketDriverTest, InitFailsOnWhatIsNoSocket) {
  auto [r, w] = test::Pipe();
  comm::SocketDriver pipe_driver(::dup(r.get()), false);
  EXPECT_FALSE(pipe_driver.Open());
  comm::SocketDriver none(-1, false);
  EXPECT_FALSE(none.Open());
  r.Reset();  // the failed drivers did not take it over
}

// ---- the serial device ----

TEST(SerialDriverTest, PtyAsSerialDevice) {
  auto pty = test::OpenPty();
  comm::SerialDriver d(pty.slave_path, false);
  ASSERT_TRUE(d.Open());
  d.SetSpeed(38400);
  termios t{};
  tcgetattr(pty.slave.get(), &t);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  EXPECT_TRUE(d.Note().empty());

  // A pty has no modem lines: it carries while the other side is open.
  EXPECT_TRUE(Carrier(d));
  EXPECT_FALSE(d.HasModemLines());
  test::WriteAllTo(pty.master.get(), "AT\r");
  EXPECT_EQ(ReceiveBytes(d, 3), "AT\r");
  d.SendBlock("OK\r\n");
  d.Drain();
  EXPECT_EQ(test::ReadBytes(pty.master.get(), 4), "OK\r\n");
}

TEST(SerialDriverTest, UnknownSpeedRunsAt19200WithANote) {
  auto pty = test::OpenPty();
  comm::SerialDriver d(pty.slave_path, false);
  d.SetSpeed(76800);  // before the open: kept for it
  ASSERT_TRUE(d.Open());
  termios t{};
  tcgetattr(pty.slave.get(), &t);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_NE(d.Note().find("76800"), std::string::npos);
  d.SetSpeed(57600);  // a real 57600, not the code it shares with 300
  tcgetattr(pty.slave.get(), &t);
  EXPECT_EQ(cfgetospeed(&t), B57600);
  EXPECT_TRUE(d.Note().empty());
}

TEST(SerialDriverTest, LineStaysUsableAfterReleaseForTheModemCommands) {
  auto pty = test::OpenPty();
  comm::SerialDriver d(pty.slave_path, false);
  ASSERT_TRUE(d.Open());
  d.SetDtr(false);
  d.SetDtr(true);
  d.Release();
  EXPECT_TRUE(Carrier(d));
  for (char c : "+++ATH0\r"s) {
    d.Send(static_cast<uint8_t>(c));
    d.Push();
  }
  EXPECT_EQ(test::ReadBytes(pty.master.get(), 8), "+++ATH0\r");
  pty.master.Reset();
  EXPECT_TRUE(Eventually([&] { return !Carrier(d); }));
}

TEST(SerialDriverTest, CloseGivesTheDeviceItsSettingsBack) {
  auto pty = test::OpenPty();
  termios before{};
  tcgetattr(pty.slave.get(), &before);
  {
    comm::SerialDriver d(pty.slave_path, false);
    ASSERT_TRUE(d.Open());
    d.SetSpeed(2400);
  }
  termios after{};
  tcgetattr(pty.slave.get(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST(SerialDriverTest, InitFailsWhenTheDeviceCannotBeUsed) {
  comm::SerialDriver missing("/nonexistent/ttyS9", false);
  EXPECT_FALSE(missing.Open());
  comm::SerialDriver not_a_tty("/dev/null", false);
  EXPECT_FALSE(not_a_tty.Open());
  EXPECT_FALSE(Carrier(not_a_tty));
}

TEST(SerialDriverTest, SpeedsAndDefaultDevices) {
  EXPECT_EQ(comm::TermiosSpeed(300), B300);
  EXPECT_EQ(comm::TermiosSpeed(115200), B115200);
  // A rate without a termios constant gives an empty result and not a nearby rate.
  EXPECT_FALSE(comm::TermiosSpeed(14400));
  EXPECT_FALSE(comm::TermiosSpeed(0));
  // COM ports count from 1 and the devices from 0, so port 4 is ttyS3.
  EXPECT_EQ(comm::DefaultSerialDevice(1), "/dev/ttyS0");
  EXPECT_EQ(comm::DefaultSerialDevice(4), "/dev/ttyS3");
}

// The speeds the configuration tool lets pass without a warning are the ones
// a device really takes.
TEST(SerialDriverTest, EveryListedLineSpeedCanBeSet) {
  for (int32_t bps : comm::kLineSpeeds) EXPECT_TRUE(comm::TermiosSpeed(bps)) << bps;
}

// ---- the choice ----

struct ChoiceCase {
  const char* name;
  comm::TransportRequest request;
  comm::TransportKind kind;
};

// GoogleTest uses this to print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const ChoiceCase& c) {
  return os << c.name;
}

class TransportChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TransportChoiceTest, Chooses) {
  EXPECT_EQ(comm::ChooseTransport(GetParam().request), GetParam().kind);
}

// Builds one request per table row. In the table, -1 marks a handle or type that was not given,
// while 0 is a valid socket handle; port 0 and an empty device name mean that no serial line was
// named.
comm::TransportRequest Req(bool local, bool stdio, int sock, int type, int handle,
                           std::string device, uint8_t com) {
  comm::TransportRequest r;
  r.local = local;
  r.stdio = stdio;
  r.socket_handle = sock;
  r.door32_comm_type = type;
  r.door32_handle = handle;
  r.serial_device = std::move(device);
  r.com_port = com;
  return r;
}

comm::TransportRequest Raw(comm::TransportRequest r, int handle) {
  r.raw_socket_handle = handle;
  return r;
}

comm::TransportRequest Host(comm::TransportRequest r, std::string target) {
  r.host_socket = std::move(target);
  return r;
}

comm::TransportRequest BadSwitch(comm::TransportRequest r) {
  r.switch_error = "/H names no descriptor; give the caller's socket as /H<n>.";
  return r;
}

using K = comm::TransportKind;
INSTANTIATE_TEST_SUITE_P(
    Rules, TransportChoiceTest,
    ::testing::Values(
        ChoiceCase{"local_wins_over_everything", Req(true, true, 5, 2, 5, "/dev/x", 1), K::kNone},
        ChoiceCase{"stdio_whatever_the_port", Req(false, true, -1, -1, -1, "", 1), K::kStdio},
        ChoiceCase{"stdio_before_socket", Req(false, true, 5, -1, -1, "", 0), K::kStdio},
        ChoiceCase{"socket_switch", Req(false, false, 5, -1, -1, "", 1), K::kSocket},
        ChoiceCase{"socket_switch_zero", Req(false, false, 0, -1, -1, "", 0), K::kSocket},
        ChoiceCase{"raw_socket_switch", Raw(Req(false, false, -1, 2, 7, "", 1), 4), K::kRawSocket},
        ChoiceCase{"telnet_socket_before_raw", Raw(Req(false, false, 5, -1, -1, "", 0), 4),
                   K::kSocket},
        ChoiceCase{"stdio_before_raw", Raw(Req(false, true, -1, -1, -1, "", 0), 4), K::kStdio},
        ChoiceCase{"local_before_raw", Raw(Req(true, false, -1, -1, -1, "", 0), 4), K::kNone},
        ChoiceCase{"host_socket_switch", Host(Req(false, false, -1, 2, 7, "/dev/x", 1), "2323"),
                   K::kHostSocket},
        ChoiceCase{"raw_before_host", Host(Raw(Req(false, false, -1, -1, -1, "", 0), 4), "2323"),
                   K::kRawSocket},
        ChoiceCase{"local_before_host", Host(Req(true, false, -1, -1, -1, "", 0), "2323"),
                   K::kNone},
        ChoiceCase{"bad_switch_names_no_line",
                   BadSwitch(Host(Req(false, true, 5, 2, 7, "/dev/x", 1), "2323")), K::kNone},
        ChoiceCase{"local_before_bad_switch", BadSwitch(Req(true, false, -1, -1, -1, "", 0)),
                   K::kNone},
        ChoiceCase{"door32_telnet", Req(false, false, -1, 2, 7, "", 1), K::kSocket},
        ChoiceCase{"door32_telnet_without_handle", Req(false, false, -1, 2, -1, "", 0), K::kNone},
        ChoiceCase{"door32_serial_is_the_com_port", Req(false, false, -1, 1, 3, "", 2), K::kSerial},
        ChoiceCase{"device_switch", Req(false, false, -1, -1, -1, "/dev/ttyUSB0", 0), K::kSerial},
        ChoiceCase{"com_port", Req(false, false, -1, -1, -1, "", 2), K::kSerial},
        ChoiceCase{"nothing_named", Req(false, false, -1, -1, -1, "", 0), K::kNone}));

TEST(TransportTest, MakesTheDriverTheChoiceNames) {
  auto pty = test::OpenPty();
  comm::TransportRequest r;
  r.serial_device = pty.slave_path;
  comm::Transport t = comm::MakeTransport(r);
  EXPECT_EQ(t.kind, K::kSerial);
  ASSERT_NE(dynamic_cast<comm::SerialDriver*>(t.driver.get()), nullptr);
  EXPECT_TRUE(t.driver->Open());
  EXPECT_GE(t.source.fd(), 0);
  EXPECT_EQ(t.source.fd(), t.driver->PollFd());
  EXPECT_NE(t.description.find(pty.slave_path), std::string::npos);

  comm::Transport none = comm::MakeTransport(comm::TransportRequest{});
  ASSERT_NE(none.driver, nullptr);
  EXPECT_FALSE(none.driver->Open());  // the FOSSIL failure box follows
  EXPECT_EQ(none.source.fd(), -1);
  EXPECT_FALSE(none.source.pending());

  // A switch that names no line: the SysOp is told why, and no line opens.
  comm::TransportRequest bad = BadSwitch(Req(false, false, -1, -1, -1, "", 1));
  comm::Transport refused = comm::MakeTransport(bad);
  EXPECT_EQ(refused.kind, K::kNone);
  EXPECT_EQ(refused.error, bad.switch_error);
  EXPECT_EQ(refused.description, bad.switch_error);
  EXPECT_FALSE(refused.driver->Open());
}

TEST(TransportTest, SwitchesThatForceRemote) {
  using L = comm::LineSwitches;
  EXPECT_TRUE(comm::SwitchesForceRemote(false, L{true, -1, -1, false}));
  EXPECT_TRUE(comm::SwitchesForceRemote(false, L{false, 0, -1, false}));
  EXPECT_TRUE(comm::SwitchesForceRemote(false, L{false, -1, 0, false}));
  EXPECT_TRUE(comm::SwitchesForceRemote(false, L{false, -1, -1, true}));
  EXPECT_TRUE(comm::SwitchesForceRemote(false, L{false, -1, -1, false, true}));
  EXPECT_FALSE(comm::SwitchesForceRemote(true, L{false, -1, -1, false, true}));
  EXPECT_FALSE(comm::SwitchesForceRemote(true, L{true, 3, 4, true}));
  EXPECT_FALSE(comm::SwitchesForceRemote(false, L{false, -1, -1, false}));
}

// What a BBS may hand over in place of the caller's connection, and what
// the SysOp is told of it; a connected stream socket is taken.
TEST(TransportTest, AHandedOverSocketMustBeTheCallersConnection) {
  struct Case {
    const char* name;
    test::Fd fd;
    std::string fault;  // "" when the socket is taken
  };
  uint16_t port = 0;
  auto [pair_door, pair_caller] = test::SocketPair();
  auto [tcp_door, tcp_caller] = test::TcpPair();
  auto [pipe_read, pipe_write] = test::Pipe();
  // A number far above any descriptor the test holds.
  const int closed_number = 900;
  ASSERT_LT(::fcntl(closed_number, F_GETFD), 0);
  Case cases[] = {
      {"socket pair", std::move(pair_door), ""},
      {"connected tcp", std::move(tcp_door), ""},
      {"listening", test::ListenOnLoopback(port), "it is a listening socket"},
      {"unconnected", test::Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
       "it is a socket that is not connected"},
      {"datagram", test::Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
       "it is a datagram socket"},
      {"pipe", std::move(pipe_read), "it is not a socket"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(comm::CallerSocketFault(c.fd.get()), c.fault) << c.name;
    for (const bool raw : {false, true}) {
      comm::TransportRequest r;
      (raw ? r.raw_socket_handle : r.socket_handle) = ::dup(c.fd.get());
      const int fd = raw ? r.raw_socket_handle : r.socket_handle;
      comm::Transport t = comm::MakeTransport(r);
      if (c.fault.empty()) {
        EXPECT_EQ(t.error, "") << c.name;
        // (Telnet's offers would wait at the end for a reader.)
        if (raw) {
          EXPECT_TRUE(t.driver->Open()) << c.name;
        }
      } else {
        EXPECT_EQ(t.error, "Descriptor " + std::to_string(fd) +
                               " is not the caller's connection: " + c.fault +
                               "; the BBS must hand over the connected socket.")
            << c.name;
        EXPECT_EQ(t.description, t.error);
        EXPECT_FALSE(t.driver->Open()) << c.name << ": the failure box follows";
        ::close(fd);  // no driver took it
      }
    }
  }
  // DOOR32.SYS comm type 2 names the socket the same way.
  comm::TransportRequest door32;
  door32.door32_comm_type = 2;
  door32.door32_handle = closed_number;
  EXPECT_EQ(comm::MakeTransport(door32).error,
            "Descriptor " + std::to_string(closed_number) +
                " is not the caller's connection: it is not open; the BBS must hand over the "
                "connected socket.");
}

// ---- the raw socket and the host's socket ----

TEST(SocketDriverTest, RawSocketSendsNoGreetingAndPassesEveryByteBothWays) {
  auto [door, caller] = test::SocketPair();
  comm::SocketDriver d(::dup(door.get()), false, comm::SocketProtocol::kRaw);
  ASSERT_TRUE(d.Open());
  // What telnet would take as commands and CR NUL is the caller's data here.
  test::WriteAllTo(caller.get(), ""s + kIac + kDo + '\x01' + kIac + kIac + "\r" + '\0' + "a");
  EXPECT_EQ(ReceiveBytes(d, 8), ""s + kIac + kDo + '\x01' + kIac + kIac + "\r" + '\0' + "a");
  d.SendBlock("x\xFFy\xFF");
  d.Push();
  // No offers first, no answers to the "commands", 255 single.
  EXPECT_EQ(test::ReadBytes(caller.get(), 4), "x\xFFy\xFF");
  caller.Reset();
  EXPECT_TRUE(Eventually([&] { return !Carrier(d); }));
}

TEST(SocketDriverTest, RawSocketPurgeKeepsNothingOfA255AlreadySent) {
  auto [door, caller] = test::SocketPair();
  comm::SocketDriver d(::dup(door.get()), false, comm::SocketProtocol::kRaw);
  ASSERT_TRUE(d.Open());
  d.SendBlock("\xFF");
  d.Push();
  d.SendBlock("\xFB\x01rest");
  d.PurgeOutput();
  d.SendBlock("!");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 2), "\xFF!");
}

// A loopback listener standing in for the host.
struct HostListener {
  uint16_t port = 0;
  test::Fd fd{test::ListenOnLoopback(port)};
};

TEST(HostSocketTest, ConnectsToTheHostsLoopbackPortAndSpeaksRaw) {
  HostListener host;
  comm::TransportRequest r;
  r.host_socket = std::to_string(host.port);
  r.com_port = 1;  // the switch wins over the drop file's port
  comm::Transport t = comm::MakeTransport(r);
  EXPECT_EQ(t.kind, K::kHostSocket);
  EXPECT_EQ(t.error, "");
  EXPECT_EQ(t.description, "Caller on the host's socket 127.0.0.1:" + std::to_string(host.port) + ".");
  test::Fd accepted(accept(host.fd.get(), nullptr, nullptr));
  ASSERT_GE(accepted.get(), 0);
  ASSERT_TRUE(t.driver->Open());
  t.driver->SendBlock("\xFFhi");
  t.driver->Push();
  EXPECT_EQ(test::ReadBytes(accepted.get(), 3), "\xFFhi");
  test::WriteAllTo(accepted.get(), "\xFFk");
  EXPECT_EQ(ReceiveBytes(*t.driver, 2), "\xFFk");
  accepted.Reset();
  EXPECT_TRUE(Eventually([&] { return !Carrier(*t.driver); }));
}

TEST(HostSocketTest, FailedConnectionLeavesNoLineAndSaysWhy) {
  uint16_t closed_port = 0;
  {
    HostListener gone;  // a port nobody listens on once it is closed
    closed_port = gone.port;
  }
  struct Case {
    std::string switch_value;
    std::string error;
  };
  const std::string port = std::to_string(closed_port);
  const Case cases[] = {
      {port, "Cannot connect to 127.0.0.1:" + port + ": Connection refused."},
      {"10.1.2.3:23",
       "Cannot connect to the host: 10.1.2.3 is not a loopback address (127.x.y.z or [::1])."},
      {"x", "Cannot connect to the host: \"x\" is not a port number from 1 to 65535."},
  };
  for (const Case& c : cases) {
    comm::TransportRequest r;
    r.host_socket = c.switch_value;
    comm::Transport t = comm::MakeTransport(r);
    EXPECT_EQ(t.kind, K::kHostSocket);
    EXPECT_EQ(t.error, c.error);
    ASSERT_NE(t.driver, nullptr);
    EXPECT_FALSE(t.driver->Open()) << "the FOSSIL failure box follows";
    EXPECT_EQ(t.source.fd(), -1);
  }
}

// The host's queue is full, so the connect waits for its time limit; the
// door is stopped meanwhile (SIGTERM from the BBS or the system).
TEST(HostSocketTest, ASignalEndsTheWaitForAHostWhoseQueueIsFull) {
  test::FullListener host = test::ListenWithAFullQueue();
  platform::SignalWatch signals;
  signals.Install();
  std::string error;
  comm::HostAddress address{"127.0.0.1", host.port, false};
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::SignalWatch::Raise(SIGTERM);
  });
  const auto start = std::chrono::steady_clock::now();
  const int fd = comm::ConnectToHost(address, 30000, error);
  const auto took = std::chrono::steady_clock::now() - start;
  stop.join();
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, "stopped by a signal");
  EXPECT_LT(took, std::chrono::seconds(10));
  // The signal is still there for the door to act on.
  EXPECT_EQ(signals.Take(), SIGTERM);
}

}  // namespace

namespace {

// A device whose queue the test decides: a line held back by flow control
// (a modem that is gone with CTS low) never shrinks it.
class QueueOfTheTest : public comm::SerialDriver {
 public:
  QueueOfTheTest(std::string device, int queued, int step)
      : SerialDriver(std::move(device), false), queued_(queued), step_(step) {}
  int asked = 0;

 protected:
  int DeviceOutputQueued() override {
    ++asked;
    const int now = queued_;
    queued_ = queued_ > step_ ? queued_ - step_ : 0;
    return now;
  }

 private:
  int queued_;
  int step_;
};

TEST(SerialDrainTest, OutputHeldBackByFlowControlIsGivenUpAfterTheStallLimit) {
  auto pty = test::OpenPty();
  QueueOfTheTest d(pty.slave_path, 512, 0);
  ASSERT_TRUE(d.Open());
  d.SetStallLimitMs(100);
  const auto start = std::chrono::steady_clock::now();
  d.Drain();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(d.CarrierLost());
}

TEST(SerialDrainTest, AQueueThatShrinksIsWaitedForToTheEnd) {
  auto pty = test::OpenPty();
  QueueOfTheTest d(pty.slave_path, 5, 1);
  ASSERT_TRUE(d.Open());
  d.SetStallLimitMs(60000);
  d.Drain();
  EXPECT_EQ(d.asked, 6);  // 5, 4, 3, 2, 1, then empty
  EXPECT_FALSE(d.CarrierLost());
}

// A carrier that dropped while the modem still holds the line back (or a
// caller on a slow line, after a signal): the drain at the end takes no
// longer than the close limit, whether the queue stands still or crawls.
TEST(SerialDrainTest, AQuickEndGivesUpTheQueueAtTheCloseLimit) {
  for (const int step : {0, 1}) {
    auto pty = test::OpenPty();
    QueueOfTheTest d(pty.slave_path, 1000000, step);
    ASSERT_TRUE(d.Open());
    d.SetStallLimitMs(20000);
    d.SetCloseStallLimitMs(200);
    const auto start = std::chrono::steady_clock::now();
    d.EndQuickly();
    d.Drain();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(195)) << step;
    EXPECT_LT(took, std::chrono::seconds(5)) << step;
    EXPECT_TRUE(d.CarrierLost()) << step;
  }
}

// A signal ends the drain of a queue that flow control holds back, at once
// and whether it came before the drain or while it waits, so that the door
// can act on it. The line is not counted as lost, and the signal is still
// there for the door to take.
TEST(SerialDrainTest, ASignalEndsTheDrainAtOnce) {
  struct Case {
    const char* name;
    int after_ms;  // from the start of the drain; < 0: before it
  };
  const Case cases[] = {{"before the drain", -1}, {"while it waits", 300}};
  platform::SignalWatch signals;
  signals.Install();
  for (const Case& c : cases) {
    auto pty = test::OpenPty();
    QueueOfTheTest d(pty.slave_path, 512, 0);
    ASSERT_TRUE(d.Open()) << c.name;
    d.SetStallLimitMs(60000);
    if (c.after_ms < 0) platform::SignalWatch::Raise(SIGTERM);
    std::thread stop([&c] {
      if (c.after_ms < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
      platform::SignalWatch::Raise(SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    d.Drain();
    const auto took = std::chrono::steady_clock::now() - start;
    stop.join();
    EXPECT_LT(took, std::chrono::seconds(20)) << c.name;
    EXPECT_FALSE(d.CarrierLost()) << c.name;
    EXPECT_EQ(signals.Take(), SIGTERM) << c.name;
  }
}

// A line that takes only the first `take` bytes of the next write and then
// stops taking any (the push ends with the rest still buffered), until
// Resume.
template <typename Driver>
class StallsAfter : public Driver {
 public:
  using Driver::Driver;
  size_t take = SIZE_MAX;
  void Resume() { this->out_fd_ = fd_; }

 protected:
  ssize_t WriteSome(const char* buf, size_t len) override {
    const ssize_t n = Driver::WriteSome(buf, std::min(len, take));
    if (take != SIZE_MAX) {
      fd_ = this->out_fd_;
      this->out_fd_ = -1;
      take = SIZE_MAX;
    }
    return n;
  }

 private:
  int fd_ = -1;
};

// A purge while a doubled 255 is half written still sends its second half:
// a lone IAC would make the client read the next byte (here the CP437 0xFA,
// which is SB) as a command and swallow what follows.
TEST(PurgeTest, TelnetPairHalfWrittenIsFinished) {
  auto [door, caller] = test::SocketPair();
  StallsAfter<comm::SocketDriver> d(dup(door.get()), false);  // the driver closes its own
  ASSERT_TRUE(d.Open());
  const std::string greeting = "\xFF\xFB\x01\xFF\xFB\x03";
  ASSERT_EQ(test::ReadBytes(caller.get(), greeting.size()), greeting);
  d.take = 3;
  d.SendBlock(
      "ab\xFF"
      "cd");
  d.Push();
  d.Resume();
  d.PurgeOutput();
  d.SendBlock("\xFAx");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 6), "ab\xFF\xFF\xFAx");
}

TEST(PurgeTest, TelnetCommandHalfWrittenIsFinished) {
  auto [door, caller] = test::SocketPair();
  StallsAfter<comm::SocketDriver> d(dup(door.get()), false);  // the driver closes its own
  d.take = 4;                                                 // IAC WILL ECHO IAC | WILL SGA
  ASSERT_TRUE(d.Open());
  d.Resume();
  d.SendBlock("more");
  d.PurgeOutput();
  d.SendBlock("x");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 7), "\xFF\xFB\x01\xFF\xFB\x03x");
}

TEST(PurgeTest, Utf8CharacterHalfWrittenIsFinished) {
  auto [door, caller] = test::SocketPair();
  StallsAfter<comm::StdioDriver> d(true, door.get(), door.get());
  ASSERT_TRUE(d.Open());
  d.take = 1;
  d.SendBlock("\xC9\xCD");  // two box corners, three bytes each
  d.Push();
  d.Resume();
  d.PurgeOutput();
  d.SendBlock("x");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 4), "\xE2\x95\x94x");
}

}  // namespace
