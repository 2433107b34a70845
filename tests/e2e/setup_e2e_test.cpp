// SPDX-License-Identifier: MIT
// Start-up and every way out on the real binary: the failures before the
// visit, a DOOR.SYS as Linux BBSes write it, signals at the main menu for a
// caller on standard input and output, and a fatal run-time error.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "setup/session.h"
#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

// The presenter paints the whole screen at once, but a pty hands it over in
// pieces: the menu is up once the status row, painted last, is there too.
bool LocalMenuShown(const std::string& out) {
  const VtScreen screen = ScreenOf(out);
  return screen.Contains("Quit To BBS") &&
         screen.Row(25).find_first_not_of(' ') != std::string::npos;
}
// A caller on /X gets CP437, not the presenter's UTF-8.
bool CallerMenuShown(const std::string& out) {
  return ScreenOf(out, false).Contains("Quit To BBS");
}

// A DOOR.SYS for a remote caller, in LF lines.
std::string RemoteDoorSys(const std::string& port_line) {
  return test::DoorSys(
      {.port = port_line, .name = "JANE DOE", .lines = 20, .filler = "X", .line_end = "\n"});
}

VtScreen FinalPicture(const std::string& out) {
  return ScreenOf(PictureOnly(out));
}

std::string Box(std::string_view left, std::string_view fill, int n, std::string_view right) {
  std::string s(left);
  for (int i = 0; i < n; ++i) s += fill;
  s += right;
  return s;
}

// ---- failures before the visit ----

TEST(SetupEndToEndTest, MissingConfigurationIsToldOnTheScreenAndEndsWithCodeZero) {
  StagedDoor staged;
  std::filesystem::remove(staged.dir.File("DEZEVOZ.CFG"));
  PtyProcess door(staged.Options({"/L"}));
  EXPECT_EQ(door.Wait(), 0);
  const VtScreen screen = FinalPicture(door.output());
  EXPECT_EQ(screen.Row(1),
            "ERROR!  Unable to locate DEZEVOZ.CFG!  Run CONFIG.EXE to create a new one.")
      << screen.Text();
  EXPECT_NE(door.output().find('\a'), std::string::npos);  // the bell
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.LOG"));
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(SetupEndToEndTest, WrongVersionShowsBothMessagesAndEndsWithCodeZero) {
  // One byte short, and a full record whose first byte is not 0.
  for (const std::string& bytes :
       {std::string(254, '\0'), std::string(1, '\1') + std::string(254, '\0')}) {
    StagedDoor staged;
    staged.dir.Write("DEZEVOZ.CFG", bytes);
    PtyProcess door(staged.Options({"/L"}));
    EXPECT_EQ(door.Wait(), 0);
    const VtScreen screen = FinalPicture(door.output());
    EXPECT_EQ(screen.Row(1), "ERROR!  An invalid version of DEZEVOZ.CFG is begin used!")
        << screen.Text();
    EXPECT_EQ(screen.Row(2), "");
    EXPECT_EQ(screen.Row(3), "Please run CONFIG.EXE to upgrade to v0.05.");
    EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.LOG"));
  }
}

TEST(SetupEndToEndTest, NoDropFileShowsTheErrorBoxLogsTheReasonAndEndsWithCodeZero) {
  StagedDoor staged;
  PtyProcess door(staged.Options({}));
  EXPECT_EQ(door.Wait(), 0);
  const VtScreen screen = FinalPicture(door.output());
  // "No drop file found!" is 19 long: the box runs from column 25 to 55, the
  // message starts at column 31.
  const std::string indent(24, ' ');
  EXPECT_EQ(screen.Row(2), indent + Box("┌─┤ Error ├", "─", 19, "┐")) << screen.Text();
  EXPECT_EQ(screen.Row(3), indent + "│" + std::string(29, ' ') + "│");
  EXPECT_EQ(screen.Row(4), indent + "│     No drop file found!     │");
  EXPECT_EQ(screen.Row(5), indent + "│" + std::string(29, ' ') + "│");
  EXPECT_EQ(screen.Row(6), indent + Box("└", "─", 29, "┘"));
  // The reason, as the log wraps it, then the empty line that ends a visit.
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  std::string flat = log;
  const std::string continued = "\r\n" + std::string(18, ' ');
  for (size_t at; (at = flat.find(continued)) != std::string::npos;)
    flat.erase(at, continued.size());
  EXPECT_NE(flat.find("node 1: no drop file in " + staged.dir.path() +
                      " (DOOR.SYS, DORINFO1.DEF, DOOR32.SYS: No such file or directory); have "
                      "the BBS write one there, or name its directory with /P"),
            std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with("/P\r\n\r\n")) << log;
  EXPECT_EQ(log.find("entered DezEvoz"), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

// ---- a DOOR.SYS as a Linux BBS writes it ----

// LF line ends and a lower-case name; COM0: is a caller at the local
// console, who then uses the SysOp's terminal.
TEST(SetupEndToEndTest, LinuxDoorSysWithComZeroIsALocalCallerOnTheSysopsTerminal) {
  StagedDoor staged;
  std::string door_sys = TestData("drop/synchronet-native-lf/DOOR.SYS");
  ASSERT_EQ(door_sys.substr(0, 6), "COM1:\n");
  ASSERT_EQ(door_sys.find('\r'), std::string::npos);
  door_sys.replace(0, 5, "COM0:");
  staged.dir.Write("door.sys", door_sys);

  PtyProcess door(staged.Options({}));
  ASSERT_TRUE(door.ReadUntil(LocalMenuShown)) << ScreenOf(door.output()).Text();
  // The drop file's line 10, proper-cased, names the caller.
  const VtScreen screen = ScreenOf(door.output());
  EXPECT_NE(screen.Row(25).find("Zaphod"), std::string::npos) << screen.Row(25);
  EXPECT_EQ(screen.Row(25).find("Test Sysop"), std::string::npos) << screen.Row(25);

  // Esc puts the bar on Quit and asks at once.
  door.Write("\x1b");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find("Zaphod entered DezEvoz.  [Local]  [ANSI]"), std::string::npos) << log;
  EXPECT_NE(log.find("Zaphod exited DezEvoz."), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

// ---- signals for a caller on standard input and output ----

// The terminal settings of the caller's side of the pty: the master shares
// them with the slave, so the slave is opened again by its name.
std::optional<termios> CallerTerminal(const std::string& slave) {
  const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  termios t{};
  const bool ok = tcgetattr(fd, &t) == 0;
  close(fd);
  if (!ok) return std::nullopt;
  return t;
}

std::string SlaveOf(pid_t pid) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", ec).string();
}

class StdioCallerTest : public ::testing::Test {
 protected:
  StdioCallerTest() { staged.dir.Write("DOOR.SYS", RemoteDoorSys("COM1:")); }
  StagedDoor staged;
};

TEST_F(StdioCallerTest, SigtermAtTheMainMenuLogsTheExitAndGivesTheTerminalBack) {
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil(CallerMenuShown)) << ScreenOf(door.output(), false).Text();
  ASSERT_TRUE(staged.dir.Exists("INUSE.FLG"));
  const std::string slave = SlaveOf(door.pid());
  ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
  const auto during = CallerTerminal(slave);
  ASSERT_TRUE(during);
  // The door reads the caller's keys one by one, unechoed.
  EXPECT_EQ(during->c_lflag & (ECHO | ICANON), 0u);

  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(), 0);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find("Jane Doe entered DezEvoz.  [38400 baud]  [ANSI]"), std::string::npos) << log;
  EXPECT_NE(log.find("SIGTERM"), std::string::npos) << log;
  EXPECT_NE(log.find("Jane Doe exited DezEvoz."), std::string::npos) << log;
  EXPECT_EQ(log.find("Lost carrier."), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));

  const auto after = CallerTerminal(slave);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

TEST_F(StdioCallerTest, SighupAtTheMainMenuIsALostCarrier) {
  PtyProcess door(staged.Options({"/X"}));
  ASSERT_TRUE(door.ReadUntil(CallerMenuShown)) << ScreenOf(door.output(), false).Text();
  ASSERT_TRUE(staged.dir.Exists("INUSE.FLG"));
  door.Signal(SIGHUP);
  EXPECT_EQ(door.Wait(), 0);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  const size_t lost = log.find("Lost carrier.");
  const size_t exited = log.find("Jane Doe exited DezEvoz.");
  ASSERT_NE(lost, std::string::npos) << log;
  ASSERT_NE(exited, std::string::npos) << log;
  EXPECT_LT(lost, exited);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

// ---- a fatal run-time error ----

struct FatalSeen {
  int code = -1;
  std::string text;
  std::string where;  // SSSS:OOOO
};

// Finds the report in the screen's text.
std::optional<FatalSeen> FindReport(const std::string& screen_text) {
  static const std::regex report(
      R"(Runtime Error \((\d+)\): ([^\n]*)\n(?:[^\n]*\n)*?Address = ([0-9A-F]{4}:[0-9A-F]{4}))");
  std::smatch m;
  if (!std::regex_search(screen_text, m, report)) return std::nullopt;
  FatalSeen seen;
  seen.code = std::stoi(m[1]);
  seen.text = m[2];
  while (!seen.text.empty() && seen.text.back() == ' ') seen.text.pop_back();
  seen.where = m[3];
  return seen;
}

void ExpectFatalLogged(const StagedDoor& staged, const FatalSeen& seen) {
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  const std::string line =
      "Runtime error #" + std::to_string(seen.code) + " at " + seen.where + "\r\n\r\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Not a normal end: no exit line.
  EXPECT_EQ(log.find("exited DezEvoz."), std::string::npos) << log;
}

// A directory where the note file should be: loading the note fails after
// INUSE.FLG was written, and the report frees the node again.
TEST(SetupEndToEndTest, UnreadableNoteFileIsReportedLoggedAndFreesTheNode) {
  StagedDoor staged;
  std::filesystem::create_directory(staged.dir.File("DEZEVOZ.DAT"));
  PtyProcess door(staged.Options({"/L"}));
  EXPECT_EQ(door.Wait(), 0);
  const std::string text = FinalPicture(door.output()).Text();
  const auto seen = FindReport(text);
  ASSERT_TRUE(seen) << text;
  // A directory read as a file fails with EISDIR: access denied, in the
  // words of runtime_errors.txt.
  EXPECT_EQ(seen->code, 5);
  EXPECT_EQ(seen->text, "File access denied");
  EXPECT_NE(seen->text, std::to_string(seen->code)) << "a code without a text";
  ExpectFatalLogged(staged, *seen);
  EXPECT_NE(staged.dir.Read("DEZEVOZ.LOG").find("Test Sysop entered DezEvoz."), std::string::npos);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  std::filesystem::remove(staged.dir.File("DEZEVOZ.DAT"));
}

// The caller on the line gets the report too, byte for byte.
TEST_F(StdioCallerTest, UnreadableNoteFileIsReportedToTheCaller) {
  std::filesystem::create_directory(staged.dir.File("DEZEVOZ.DAT"));
  PtyProcess door(staged.Options({"/X"}));
  EXPECT_EQ(door.Wait(), 0);
  const std::string& out = door.output();
  const auto seen = FindReport(ScreenOf(out, false).Text());
  ASSERT_TRUE(seen) << ScreenOf(out, false).Text();
  const std::string bytes = "\x1b[0m\x1b[2J\x1b[HRuntime Error (" + std::to_string(seen->code) +
                            "): " + seen->text + "\r\nAddress = " + seen->where + "\r\n";
  EXPECT_NE(out.find(bytes), std::string::npos);
  ExpectFatalLogged(staged, *seen);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  std::filesystem::remove(staged.dir.File("DEZEVOZ.DAT"));
}

}  // namespace
}  // namespace test
