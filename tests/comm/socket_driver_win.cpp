// SPDX-License-Identifier: MIT
// The Windows socket driver on a loopback TCP connection held by the test:
// telnet on the line, carrier as the connection, and the rule that the
// handle the door was given stays the BBS's (never closed, never shut down,
// blocking again afterwards).
#include <winsock2.h>
#include <windows.h>
#undef Yield

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "comm/socket_driver.h"
#include "platform/waiter.h"

namespace {

using namespace std::string_literals;

const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03";

// A connected pair on the loopback: the BBS's accepted socket, the caller.
struct TcpLine {
  TcpLine() {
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
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    bbs = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  ~TcpLine() {
    if (caller != INVALID_SOCKET) closesocket(caller);
    if (bbs != INVALID_SOCKET) closesocket(bbs);
  }
  int Handle() const { return static_cast<int>(static_cast<uint32_t>(bbs)); }

  // Exactly n bytes from the caller's end, or what came within 10 s.
  std::string CallerReads(size_t n) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < n && std::chrono::steady_clock::now() < until) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(caller, &readable);
      timeval tv{0, 200'000};
      if (select(0, &readable, nullptr, nullptr, &tv) <= 0) continue;
      char buf[256];
      const int r = recv(caller, buf, static_cast<int>(std::min<size_t>(sizeof buf, n - got.size())), 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  // Whether the caller's end sees the connection end within ms.
  bool CallerSeesEnd(int ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(caller, &readable);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &tv) <= 0) return false;
    char c;
    return recv(caller, &c, 1, 0) <= 0;
  }
  void CallerSends(const std::string& bytes) {
    send(caller, bytes.data(), static_cast<int>(bytes.size()), 0);
  }

  SOCKET bbs = INVALID_SOCKET;
  SOCKET caller = INVALID_SOCKET;
};

bool Eventually(const std::function<bool()>& pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Sleep(10);
  }
  return true;
}

std::string ReceiveBytes(comm::FdDriver& d, size_t n) {
  std::string got;
  Eventually([&] {
    while (got.size() < n && d.Status().data_ready) got.push_back(static_cast<char>(d.Receive()));
    return got.size() >= n;
  });
  return got;
}

bool Carrier(comm::FdDriver& d) {
  return d.Status().carrier;
}

TEST(InheritedSocketDriverTest, TelnetOnTheInheritedSocket) {
  TcpLine line;
  comm::SocketDriver d(line.Handle(), false);
  ASSERT_TRUE(d.Open());
  EXPECT_EQ(line.CallerReads(6), kGreeting);
  // The client agrees, offers its window size, types "a", 255, Enter.
  line.CallerSends("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F"s + "a\xFF\xFF\r\n");
  EXPECT_EQ(ReceiveBytes(d, 3), "a\xFF\r");
  d.SendBlock("x\xFFy");
  d.Push();
  EXPECT_EQ(line.CallerReads(7), "\xFF\xFE\x1F"s + "x\xFF\xFFy");
  EXPECT_TRUE(Carrier(d));
}

// /I: the host speaks the telnet; the door offers nothing and passes 255.
TEST(InheritedSocketDriverTest, RawOnTheInheritedSocket) {
  TcpLine line;
  comm::SocketDriver d(line.Handle(), false, comm::SocketProtocol::kRaw);
  ASSERT_TRUE(d.Open());
  line.CallerSends("\xFF\xFD\x01"s + "a");
  EXPECT_EQ(ReceiveBytes(d, 4), "\xFF\xFD\x01"s + "a");
  d.SendBlock("x\xFFy");
  d.Push();
  // No offers came first and nothing answered the "command".
  EXPECT_EQ(line.CallerReads(3), "x\xFFy");
  EXPECT_TRUE(Carrier(d));
}

TEST(InheritedSocketDriverTest, TheWaiterWakesForTheCallersBytes) {
  TcpLine line;
  comm::SocketDriver d(line.Handle(), false);
  ASSERT_TRUE(d.Open());
  line.CallerReads(6);
  platform::PollWaiter waiter;
  waiter.AddSource({[&] { return d.PollFd(); }, [&] { return d.InputBuffered(); }, nullptr});
  line.CallerSends("k");
  const auto start = std::chrono::steady_clock::now();
  waiter.WaitForInput(20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(ReceiveBytes(d, 1), "k");
}

TEST(InheritedSocketDriverTest, TheCallerHangingUpIsCarrierLoss) {
  TcpLine line;
  comm::SocketDriver d(line.Handle(), false);
  ASSERT_TRUE(d.Open());
  closesocket(line.caller);
  line.caller = INVALID_SOCKET;
  EXPECT_TRUE(Eventually([&] { return !Carrier(d); }));
}

TEST(InheritedSocketDriverTest, AtTheEndTheBbsKeepsAWorkingBlockingSocket) {
  TcpLine line;
  {
    comm::SocketDriver d(line.Handle(), false);
    ASSERT_TRUE(d.Open());
    d.SendBlock("bye");
    d.Release();
    d.Close();
  }
  EXPECT_EQ(line.CallerReads(9), kGreeting + "bye");
  EXPECT_FALSE(line.CallerSeesEnd(300));
  // Blocking again: a receive with nothing there waits (for the bytes the
  // caller sends meanwhile) instead of failing at once.
  HANDLE sender = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        Sleep(300);
        static_cast<TcpLine*>(p)->CallerSends("back");
        return 0;
      },
      &line, 0, nullptr);
  char buf[8];
  const int n = recv(line.bbs, buf, 4, MSG_WAITALL);
  WaitForSingleObject(sender, INFINITE);
  CloseHandle(sender);
  ASSERT_EQ(n, 4) << WSAGetLastError();
  EXPECT_EQ(std::string(buf, 4), "back");
  const std::string more = "the BBS goes on";
  EXPECT_EQ(send(line.bbs, more.data(), static_cast<int>(more.size()), 0),
            static_cast<int>(more.size()));
  EXPECT_EQ(line.CallerReads(more.size()), more);
}

TEST(InheritedSocketDriverTest, TerminateCallShutsTheConnectionDown) {
  TcpLine line;
  comm::SocketDriver d(line.Handle(), false);
  ASSERT_TRUE(d.Open());
  d.SendBlock("goodbye");
  d.SetDtr(false);
  EXPECT_EQ(line.CallerReads(13), kGreeting + "goodbye");
  EXPECT_TRUE(line.CallerSeesEnd(10000));
  EXPECT_FALSE(Carrier(d));
}

TEST(InheritedSocketDriverTest, AHandleThatIsNoSocketFailsTheInitialise) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  comm::SocketDriver d(static_cast<int>(reinterpret_cast<intptr_t>(event)), false);
  EXPECT_FALSE(d.Open());
  d.Close();
  // Still the caller's to close: the driver never owned it.
  EXPECT_NE(WaitForSingleObject(event, 0), WAIT_FAILED);
  CloseHandle(event);
}

}  // namespace
