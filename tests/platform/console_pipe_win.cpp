// SPDX-License-Identifier: MIT
// The SysOp's console pipe on Windows: only the door's user may open it, one
// door holds a node's pipe, and bytes go both ways without the door waiting.
#include <windows.h>
#undef Yield
#include <aclapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/console_socket.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::ConsoleListener;
using Result = ConsoleListener::Result;

HANDLE AsHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

std::string UserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char buf[256];
  DWORD len = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buf, sizeof buf, &len));
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf)->User.Sid;
  return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

// The client's end, read until some bytes came or the time is up.
std::string ReadSome(HANDLE pipe) {
  OVERLAPPED op{};
  op.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char buf[256];
  DWORD n = 0;
  if (!ReadFile(pipe, buf, sizeof buf, nullptr, &op) && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(op.hEvent);
    return "";
  }
  if (WaitForSingleObject(op.hEvent, 10'000) != WAIT_OBJECT_0) CancelIoEx(pipe, &op);
  GetOverlappedResult(pipe, &op, &n, TRUE);
  CloseHandle(op.hEvent);
  return std::string(buf, n);
}

bool WriteAll(HANDLE pipe, std::string_view bytes) {
  OVERLAPPED op{};
  op.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  const bool ok =
      (WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &op) ||
       GetLastError() == ERROR_IO_PENDING) &&
      GetOverlappedResult(pipe, &op, &n, TRUE) && n == bytes.size();
  CloseHandle(op.hEvent);
  return ok;
}

// Waits on the door's descriptor as its waiter does.
bool Signalled(int fd, DWORD ms = 10'000) {
  return WaitForSingleObject(AsHandle(fd), ms) == WAIT_OBJECT_0;
}

TEST(ConsolePipeTest, OnlyTheDoorsUserIsLetIn) {
  test::TempDir dir;
  ConsoleListener listener;
  std::string error;
  ASSERT_EQ(listener.Listen(dir.File("DEZEVOZ.N1.SCK"), error), Result::kListening) << error;
  const int client = platform::ConnectConsole(dir.File("DEZEVOZ.N1.SCK"));
  ASSERT_GE(client, 0) << errno;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetSecurityInfo(AsHandle(client), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);  // a null DACL would let everybody in
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  PSID sid = &allowed->SidStart;
  EXPECT_EQ(std::string(static_cast<const char*>(sid), GetLengthSid(sid)), UserSid());
  LocalFree(sd);
  CloseHandle(AsHandle(client));
}

TEST(ConsolePipeTest, OneDoorHoldsANodesPipeUntilItCloses) {
  test::TempDir dir;
  const std::string path = dir.File("DEZEVOZ.N2.SCK");
  std::string error;
  EXPECT_FALSE(platform::ConsoleAnswers(path));
  EXPECT_EQ(platform::ConnectConsole(path), -1);
  EXPECT_EQ(errno, ENOENT);
  {
    ConsoleListener first;
    ASSERT_EQ(first.Listen(path, error), Result::kListening) << error;
    EXPECT_TRUE(platform::ConsoleAnswers(path));
    // The same directory however it is written: Windows names are the
    // same in any case and with either slash.
    std::string other = path;
    std::transform(other.begin(), other.end(), other.begin(), [](char c) {
      return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    ConsoleListener same;
    EXPECT_EQ(same.Listen(path, error), Result::kInUse) << path;
    ConsoleListener second;
    EXPECT_EQ(second.Listen(other, error), Result::kInUse) << other;
    EXPECT_NE(error.find("another door answers"), std::string::npos) << error;
    ConsoleListener next_node;
    EXPECT_EQ(next_node.Listen(dir.File("DEZEVOZ.N3.SCK"), error), Result::kListening) << error;
  }
  // Nothing is left behind for the next door.
  EXPECT_FALSE(platform::ConsoleAnswers(path));
  ConsoleListener again;
  EXPECT_EQ(again.Listen(path, error), Result::kListening) << error;
}

TEST(ConsolePipeTest, BytesGoBothWaysAndTheDescriptorsWakeTheWaiter) {
  test::TempDir dir;
  const std::string path = dir.File("DEZEVOZ.N1.SCK");
  ConsoleListener listener;
  std::string error;
  ASSERT_EQ(listener.Listen(path, error), Result::kListening) << error;
  EXPECT_FALSE(listener.Accept());
  EXPECT_FALSE(Signalled(listener.Fd(), 0));

  const HANDLE client = AsHandle(platform::ConnectConsole(path));
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Signalled(listener.Fd()));
  auto incoming = listener.Accept();
  ASSERT_TRUE(incoming);
  platform::ConsoleConnection& door = *incoming->connection;
  EXPECT_FALSE(listener.Accept());  // waiting for the next one already

  ASSERT_TRUE(door.Send("OK DezEvoz node 1\n"));
  EXPECT_EQ(ReadSome(client), "OK DezEvoz node 1\n");
  EXPECT_FALSE(platform::ConsoleReadable(-1, door.Fd()));
  ASSERT_TRUE(WriteAll(client, "\x1bOPq"));
  ASSERT_TRUE(Signalled(door.Fd()));
  std::string typed;
  ASSERT_TRUE(door.Receive(typed));
  EXPECT_EQ(typed, "\x1bOPq");
  EXPECT_FALSE(platform::ConsoleReadable(-1, door.Fd()));

  // The SysOp leaves: the door is woken and sees them go.
  CloseHandle(client);
  ASSERT_TRUE(Signalled(door.Fd()));
  EXPECT_FALSE(door.Receive(typed));
  EXPECT_FALSE(door.IsOpen());
}

}  // namespace
