// SPDX-License-Identifier: MIT
// The SysOp attaches to a running dezevoz.exe with the real
// dezevoz-config.exe, through the door's console pipe: the SysOp sees the
// door's screen, types on its local keyboard, and detaches while the visit
// goes on.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/windows_door.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

// `dezevoz-config attach` with pipes for its standard input and output, as
// a terminal program that the test types on and reads.
class Attached {
 public:
  explicit Attached(const std::string& arguments) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_, &sa, 0) || !CreatePipe(&out_, &out_write, &sa, 0)) return;
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    const std::string program = Program("dezevoz-config.exe");
    std::string line = "\"" + program + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                       nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      process_ = pi.hProcess;
    }
    CloseHandle(in_read);
    CloseHandle(out_write);
  }
  ~Attached() {
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    for (HANDLE h : {in_, out_})
      if (h != nullptr) CloseHandle(h);
  }
  bool Started() const { return process_ != nullptr; }
  const std::string& Output() const { return output_; }
  void Type(std::string_view keys) {
    DWORD n = 0;
    WriteFile(in_, keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr);
  }
  // Reads what the tool wrote until pred holds or the time is up.
  bool ReadUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
    const auto until = Clock::now() + timeout;
    while (!pred()) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &waiting, nullptr)) return false;
      if (waiting == 0) {
        if (Clock::now() > until) return false;
        Sleep(10);
        continue;
      }
      char buf[4096];
      DWORD n = 0;
      if (!ReadFile(out_, buf, sizeof buf, &n, nullptr)) return false;
      output_.append(buf, n);
    }
    return true;
  }
  bool Sees(std::string_view utf8) {
    return ReadUntil([&] {
      VtScreen screen(true);
      screen.Feed(output_);
      return screen.Contains(utf8);
    });
  }
  bool Says(std::string_view text) {
    return ReadUntil([&] { return Contains(output_, text); });
  }
  std::optional<int> Wait(std::chrono::milliseconds timeout = 30s) {
    if (process_ == nullptr ||
        WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }

 private:
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  HANDLE process_ = nullptr;
  std::string output_;
};

TEST(SysopAttachTest, TheSysopSeesTheScreenTypesOnItAndDetachesWhileTheVisitGoesOn) {
  StagedDoor staged;
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(menu_bytes::kFirstItemHighlighted)) << line.Received() << "\n"
                                                            << staged.dir.Read("DEZEVOZ.LOG");

  Attached sysop("attach 1 \"" + staged.dir.path() + "\"");
  ASSERT_TRUE(sysop.Started());
  ASSERT_TRUE(sysop.Says("Attached to node 1. Ctrl-] detaches.")) << sysop.Output();
  EXPECT_TRUE(sysop.Sees("Quit To BBS")) << sysop.Output();
  // The status line is the local screen's alone.
  EXPECT_TRUE(sysop.Sees("Zaphod Beeblebrox")) << sysop.Output();

  // One SysOp at a time.
  Attached second("attach 1 \"" + staged.dir.path() + "\"");
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_TRUE(second.Says("Another SysOp is attached to node 1.")) << second.Output();

  // The SysOp's key is the local keyboard's: both screens ask.
  sysop.Type("q");
  EXPECT_TRUE(line.SeesOnScreen("Are You Sure?")) << line.Received();
  EXPECT_TRUE(sysop.Sees("Are You Sure?")) << sysop.Output();
  sysop.Type("n");
  sysop.Type("\x1d");  // Ctrl-]
  EXPECT_TRUE(sysop.Says("Detached from node 1; the visit goes on.")) << sysop.Output();
  EXPECT_EQ(sysop.Wait(), 0);

  // The caller goes on, and a second SysOp may come.
  line.Type("q");
  Attached again("attach 1 \"" + staged.dir.path() + "\"");
  EXPECT_TRUE(again.Sees("Are You Sure?")) << again.Output();
  line.Type("y");
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_TRUE(again.Says("The door on node 1 closed the console.")) << again.Output();
  EXPECT_EQ(again.Wait(), 0);
}

TEST(SysopAttachTest, WithoutARunningDoorTheSysopIsToldSo) {
  TempDir dir;
  Attached sysop("attach 3 \"" + dir.path() + "\"");
  ASSERT_TRUE(sysop.Started());
  EXPECT_EQ(sysop.Wait(), 1);
  sysop.ReadUntil([] { return false; }, 100ms);
  EXPECT_TRUE(Contains(sysop.Output(), "No door is running on node 3 (no DEZEVOZ.N3.SCK in "))
      << sysop.Output();
}

}  // namespace
}  // namespace test
