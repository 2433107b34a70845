// SPDX-License-Identifier: MIT
#include "setup/dropfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/cp437.h"
#include "setup/read_dropfile.h"
#include "tests/support/session_harness.h"

namespace {

using namespace platform::literals;
using setup::CallerInfo;

// Joins lines with the given line end (none after the last when end is "").
std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + std::string(end);
  return out;
}

// ---- ProperCase ----

TEST(ProperCaseTest, CapitalisesWordStartsAndLowersTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"JOHN DOE", "John Doe"},
      {"jOHN mc-DONALD", "John Mc-Donald"},
      {"o'BRIEN", "O'brien"},
      {"", ""},
      {"a", "A"},
      {"  x", "  X"},
      {"--y", "--Y"},
      {"1abc DEF", "1abc Def"},
      {"\x8E\x99X", "\x8E\x99x"},  // CP437 letters stay as they are
      {"A\tB", "A\tb"},            // only a blank starts a word
  };
  for (auto [in, out] : cases) EXPECT_EQ(setup::ProperCase(in), out) << in;
}

// ---- control characters in values from a drop file ----

TEST(WithoutControlCharactersTest, RemovesWhatWouldActOnATerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"Jane Doe", "Jane Doe"},
      {"\x1b]0;PWNED\x07\x1b[2J\x1b[1;1H Fake", "]0;PWNED[2J[1;1H Fake"},
      {std::string("A\0B", 3), "AB"},
      {"A\tB\x7f\x1f", "AB"},
      // CP437 letters from 128 up stay, 0x9B (a C1 CSI for 8-bit terminals) too:
      // in CP437 it is a cent sign.
      {"\x8E\x99\x9B\xA0", "\x8E\x99\x9B\xA0"},
      // A UTF-8 name keeps its letters and loses its C1 characters.
      {"J\xC3\xBCrgen \xC2\x9B" "31m\xC2\x85X", "J\xC3\xBCrgen 31mX"},
      {"\xC2\xA0\xC2\x80\xC2\x9F\xC2\xA1", "\xC2\xA0\xC2\xA1"},
      // Not well-formed UTF-8: all CP437, nothing above 127 goes.
      {"\xC2\x9B\xFF", "\xC2\x9B\xFF"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(setup::WithoutControlCharacters(in), out) << in;
}

// ---- DOOR.SYS ----

std::vector<std::string> DoorSysLines() {
  return test::DoorSysLines({.port = "COM2:",
                             .speed = 19200,
                             .name = "jANE dOE",
                             .security = 100,
                             .minutes = 45,
                             .filler = "X"});
}

// Parsing starts from a default CallerInfo, so a field the parser does not set shows its default
// here.
CallerInfo DoorSys(const std::string& bytes) {
  CallerInfo c;
  setup::ParseDoorSys(bytes, c);
  return c;
}

TEST(DoorSysTest, ReadsTheLinesTheDoorNeeds) {
  CallerInfo c = DoorSys(Lines(DoorSysLines()));
  EXPECT_EQ(c.ComPort, 2);
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.BaudRate, 19200);
  EXPECT_EQ(c.UserName, "Jane Doe");
  EXPECT_EQ(c.UserSecurity, 100);
  EXPECT_EQ(c.TimeLeft, 45);
  EXPECT_EQ(c.Emulation, 3);
}

TEST(DoorSysTest, EveryLineEndGivesTheSameCaller) {
  const CallerInfo want = DoorSys(Lines(DoorSysLines()));
  for (std::string_view end : {"\r", "\n", "\r\n"}) {
    CallerInfo c = DoorSys(Lines(DoorSysLines(), end));
    EXPECT_EQ(c.UserName, want.UserName);
    EXPECT_EQ(c.UserSecurity, want.UserSecurity);
    EXPECT_EQ(c.TimeLeft, want.TimeLeft);
    EXPECT_EQ(c.Emulation, want.Emulation);
    EXPECT_EQ(c.BaudRate, want.BaudRate);
  }
}

TEST(DoorSysTest, PortLine) {
  const std::pair<const char*, int> cases[] = {
      {"COM0:", 0}, {"COM1", 0}, {"COM1:", 1}, {"COM12:", 12}, {"CO", 0}, {"", 0}, {"COMx:", 0}};
  for (auto [text, port] : cases) {
    auto l = DoorSysLines();
    l[0] = text;
    CallerInfo c = DoorSys(Lines(l));
    EXPECT_EQ(c.ComPort, port) << text;
    EXPECT_EQ(c.LocalMode, port == 0) << text;
  }
}

TEST(DoorSysTest, NumbersFollowTheNumberRule) {
  auto l = DoorSysLines();
  l[1] = "2400 ";
  l[14] = "70000";
  l[18] = "-5";
  CallerInfo c = DoorSys(Lines(l));
  EXPECT_EQ(c.BaudRate, 0);
  EXPECT_EQ(c.UserSecurity, 70000 - 65536);
  EXPECT_EQ(c.TimeLeft, -5);
}

TEST(DoorSysTest, GraphicsLineIsComparedWhole) {
  const std::pair<const char*, int> cases[] = {{"GR", 3}, {"RIP", 5}, {"gr", 1}, {"GR ", 1},
                                               {"NG", 1}, {"7E", 1},  {"", 1},   {"rip", 1}};
  for (auto [text, level] : cases) {
    auto l = DoorSysLines();
    l[19] = text;
    EXPECT_EQ(DoorSys(Lines(l)).Emulation, level) << '"' << text << '"';
  }
}

TEST(DoorSysTest, LongNameIsCutTo30) {
  auto l = DoorSysLines();
  l[9] = "ABCDEFGHIJ KLMNOPQRST UVWXYZABCD EFGH";
  EXPECT_EQ(DoorSys(Lines(l)).UserName, "Abcdefghij Klmnopqrst Uvwxyzab");
}

TEST(DoorSysTest, ShortFileReadsAsEmptyLines) {
  CallerInfo c = DoorSys("COM1:\r\n9600\r\n");
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(c.BaudRate, 9600);
  EXPECT_EQ(c.UserName, "");
  EXPECT_EQ(c.UserSecurity, 0);
  EXPECT_EQ(c.TimeLeft, 0);
  EXPECT_EQ(c.Emulation, 1);
  EXPECT_EQ(DoorSys("").LocalMode, true);
}

TEST(DoorSysTest, CtrlZEndsTheText) {
  auto l = DoorSysLines();
  std::string bytes = Lines(std::vector<std::string>(l.begin(), l.begin() + 10)) + "\x1A" +
                      Lines(std::vector<std::string>(l.begin() + 10, l.end()));
  CallerInfo c = DoorSys(bytes);
  EXPECT_EQ(c.UserName, "Jane Doe");
  EXPECT_EQ(c.UserSecurity, 0);
  EXPECT_EQ(c.TimeLeft, 0);
  EXPECT_EQ(c.Emulation, 1);
}

TEST(DoorSysTest, AHugeLineStaysOneLine) {
  auto l = DoorSysLines();
  l[2] = std::string(100000, '8');
  l[9] = std::string(300, 'z');
  CallerInfo c = DoorSys(Lines(l, "\n"));
  EXPECT_EQ(c.UserName, "Z" + std::string(29, 'z'));
  EXPECT_EQ(c.UserSecurity, 100);
  EXPECT_EQ(c.Emulation, 3);
}

TEST(DoorSysTest, LeavesFieldsItDoesNotNameAlone) {
  CallerInfo c;
  c.NodeNumber = 7;
  c.CommType = 2;
  setup::ParseDoorSys(Lines(DoorSysLines()), c);
  EXPECT_EQ(c.NodeNumber, 7);
  EXPECT_EQ(c.CommType, 2);
}

// ---- DORINFOn.DEF ----

std::vector<std::string> DorinfoLines() {
  // The tests use index 3 for the port, 4 for the speed, 6 and 7 for the first and last name, 9
  // for graphics, 10 for security and 11 for time.
  return {"THE BBS", "SYS", "OP", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "MC-DONALD",
          "TOWN",    "1",   "50", "60"};
}

CallerInfo Dorinfo(const std::string& bytes) {
  CallerInfo c;
  setup::ParseDorinfo(bytes, c);
  return c;
}

TEST(DorinfoTest, ReadsTheLinesTheDoorNeeds) {
  CallerInfo c = Dorinfo(Lines(DorinfoLines()));
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.BaudRate, 2400);
  EXPECT_EQ(c.UserName, "John Mc-Donald");
  EXPECT_EQ(c.Emulation, 3);
  EXPECT_EQ(c.UserSecurity, 50);
  EXPECT_EQ(c.TimeLeft, 60);
}

TEST(DorinfoTest, SpeedLine) {
  struct Case {
    const char* text;
    int32_t speed;
    bool local;
  };
  const Case cases[] = {
      {"2400 BAUD,N,8,1", 2400, false},
      {" 2400 BAUD,N,8,1", 2400, false},
      {"38400 baud", 38400, false},
      {"0 BAUD", 0, true},
      {"LOCAL BAUD", 0, true},
      {"BAUD", 0, true},
      {"  2400 BAUD", 2400, false},
      {"", 0, true},
      // A line that is only a number is the speed of a caller on the line.
      {"2400", 2400, false},
      {"57600", 57600, false},
      {"  115200  ", 115200, false},
      // Anything else without BAUD is a local caller at speed 0.
      {"0", 0, true},
      {"LOCAL", 0, true},
      {"57600,N,8,1", 0, true},
      {"57600 BPS", 0, true},
      {"+57600", 0, true},
      {"$E100", 0, true},
      {"99999999999", 0, true},
      {"   ", 0, true},
  };
  for (const Case& k : cases) {
    auto l = DorinfoLines();
    l[4] = k.text;
    CallerInfo c = Dorinfo(Lines(l));
    EXPECT_EQ(c.BaudRate, k.speed) << k.text;
    EXPECT_EQ(c.LocalMode, k.local) << k.text;
  }
}

TEST(DorinfoTest, PortLine) {
  const std::pair<const char*, int> cases[] = {{"COM1", 1}, {"COM2", 2},  {"COM0", 0}, {"COM", 0},
                                               {"", 0},     {"COM12", 1}, {"COMX", 0}};
  for (auto [text, port] : cases) {
    auto l = DorinfoLines();
    l[3] = text;
    CallerInfo c = Dorinfo(Lines(l));
    EXPECT_EQ(c.ComPort, port) << text;
    EXPECT_EQ(c.LocalMode, port == 0) << text;
  }
}

TEST(DorinfoTest, NameLines) {
  struct Case {
    const char* first;
    const char* last;
    const char* name;
  };
  const Case cases[] = {
      {"JOHN", "MC-DONALD", "John Mc-Donald"},
      {"jOHN", "", "John"},
      {"", "", ""},
      {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZABCDEFGH", "Abcdefghijklmnop Qrstuvwxyzabc"},
      {"JOHN  ", "DOE  ", "John   Doe"},
  };
  for (const Case& k : cases) {
    auto l = DorinfoLines();
    l[6] = k.first;
    l[7] = k.last;
    EXPECT_EQ(Dorinfo(Lines(l)).UserName, k.name) << k.first << "|" << k.last;
  }
}

TEST(DorinfoTest, GraphicsValueGivesTheLevel) {
  // -1..3 are the levels 1..5; a value the door does not know gets ASCII.
  const std::pair<const char*, int> cases[] = {{"-1", 1}, {"0", 2},    {"1", 3},   {"2", 4},
                                               {"3", 5},  {" 1  ", 3}, {"  1", 3}, {"4", 1},
                                               {"-2", 1}, {"253", 1},  {"x", 2},   {"", 2}};
  for (auto [text, level] : cases) {
    auto l = DorinfoLines();
    l[9] = text;
    EXPECT_EQ(Dorinfo(Lines(l)).Emulation, level) << '"' << text << '"';
  }
}

TEST(DorinfoTest, SecurityAndTimeLoseOneLeadingAndAllTrailingBlanks) {
  auto l = DorinfoLines();
  l[10] = " 75   ";
  l[11] = " 1440 ";
  CallerInfo c = Dorinfo(Lines(l, "\n"));
  EXPECT_EQ(c.UserSecurity, 75);
  EXPECT_EQ(c.TimeLeft, 1440);
  l[10] = "7 5";
  EXPECT_EQ(Dorinfo(Lines(l)).UserSecurity, 0);
}

TEST(DorinfoTest, EveryLineEndAndCtrlZ) {
  for (std::string_view end : {"\r", "\n", "\r\n"}) {
    CallerInfo c = Dorinfo(Lines(DorinfoLines(), end));
    EXPECT_EQ(c.UserName, "John Mc-Donald");
    EXPECT_EQ(c.TimeLeft, 60);
  }
  auto l = DorinfoLines();
  CallerInfo c =
      Dorinfo(Lines({l.begin(), l.begin() + 8}) + "\x1A" + Lines({l.begin() + 8, l.end()}));
  EXPECT_EQ(c.UserName, "John Mc-Donald");
  EXPECT_EQ(c.Emulation, 2);
  EXPECT_EQ(c.TimeLeft, 0);
}

// ---- DOOR32.SYS ----

CallerInfo Door32(const std::string& bytes) {
  CallerInfo c;
  setup::ParseDoor32Sys(bytes, c);
  return c;
}

// Index 0 is the comm type, 1 the handle, 2 the speed, 5 the real name, 6 the alias, 7 the
// security, 8 the time, 9 the emulation and 10 the node.
std::vector<std::string> Door32Lines() {
  return {"2", "11", "38400", "Some BBS", "2", "jANE dOE", "jd", "100", "45", "1", "3"};
}

TEST(Door32SysTest, ReadsTheLinesTheDoorNeeds) {
  CallerInfo c = Door32(Lines(Door32Lines(), "\n"));
  EXPECT_EQ(c.CommType, 2);
  EXPECT_EQ(c.CommHandle, 11);
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.BaudRate, 38400);
  EXPECT_EQ(c.UserName, "Jane Doe");
  EXPECT_EQ(c.UserSecurity, 100);
  EXPECT_EQ(c.TimeLeft, 45);
  EXPECT_EQ(c.Emulation, 3);
  EXPECT_EQ(c.NodeNumber, 3);
}

TEST(Door32SysTest, CommTypeZeroIsALocalCaller) {
  auto l = Door32Lines();
  l[0] = "0";
  EXPECT_TRUE(Door32(Lines(l)).LocalMode);
  l[0] = "1";
  EXPECT_FALSE(Door32(Lines(l)).LocalMode);
}

TEST(Door32SysTest, EmulationLevels) {
  const std::pair<const char*, int> cases[] = {{"0", 1}, {"1", 3},  {"2", 3}, {"3", 5},
                                               {"4", 1}, {"-1", 1}, {"", 1}};
  for (auto [text, level] : cases) {
    auto l = Door32Lines();
    l[9] = text;
    EXPECT_EQ(Door32(Lines(l, "\r")).Emulation, level) << text;
  }
}

TEST(Door32SysTest, RealNameNotAliasAndCutTo30) {
  auto l = Door32Lines();
  l[5] = std::string(40, 'N');
  CallerInfo c = Door32(Lines(l));
  EXPECT_EQ(c.UserName, "N" + std::string(29, 'n'));
}

TEST(Door32SysTest, ShortFile) {
  CallerInfo c = Door32("2\r\n-1\r\n");
  EXPECT_EQ(c.CommType, 2);
  EXPECT_EQ(c.CommHandle, -1);
  EXPECT_EQ(c.BaudRate, 0);
  EXPECT_EQ(c.NodeNumber, 0);
  EXPECT_EQ(c.Emulation, 1);
}

// ---- the samples, as three BBSes write them ----

struct Sample {
  // Path below drop/ in the test data. Its last part selects the parser, so the name must be
  // spelled as the comparisons in the test expect.
  const char* file;
  const char* name;
  uint16_t security;
  int16_t time;
  int32_t speed;
  uint8_t emulation;
  bool local;
};

class SamplesTest : public testing::TestWithParam<Sample> {};

TEST_P(SamplesTest, GiveTheCallerTheBbsMeant) {
  const Sample& s = GetParam();
  const std::string bytes = test::TestData(std::string("drop/") + s.file);
  ASSERT_FALSE(bytes.empty()) << s.file;
  CallerInfo c;
  const std::string base = std::filesystem::path(s.file).filename().string();
  if (base == "DOOR.SYS")
    setup::ParseDoorSys(bytes, c);
  else if (base == "DORINFO1.DEF")
    setup::ParseDorinfo(bytes, c);
  else
    setup::ParseDoor32Sys(bytes, c);
  EXPECT_EQ(c.UserName, s.name);
  EXPECT_EQ(c.UserSecurity, s.security);
  EXPECT_EQ(c.TimeLeft, s.time);
  EXPECT_EQ(c.BaudRate, s.speed);
  EXPECT_EQ(c.Emulation, s.emulation);
  EXPECT_EQ(c.LocalMode, s.local);
}

INSTANTIATE_TEST_SUITE_P(
    Drop, SamplesTest,
    testing::Values(
        Sample{"enigma/DOOR.SYS", "Zaphod Beeblebrox", 30, 256, 57600, 3, false},
        // ENiGMA writes the speed alone, without the word BAUD; its graphics
        // value 2 is level 4.
        Sample{"enigma/DORINFO1.DEF", "Zaphod Zaphod", 30, 546, 57600, 4, false},
        Sample{"enigma/door32.sys", "Zaphod Beeblebrox", 30, 546, 115200, 3, false},
        Sample{"synchronet-dos-crlf/DOOR.SYS", "Zaphod", 50, 59, 38400, 3, false},
        Sample{"synchronet-dos-crlf/DORINFO1.DEF", "Zaphod", 50, 59, 38400, 3, false},
        Sample{"synchronet-dos-crlf/DOOR32.SYS", "Zaphod Beeblebrox", 50, 59, 38400, 3, false},
        Sample{"synchronet-native-lf/DOOR.SYS", "Zaphod", 50, 59, 38400, 3, false},
        Sample{"synchronet-native-lf/DORINFO1.DEF", "Zaphod", 50, 59, 38400, 3, false},
        Sample{"synchronet-native-lf/DOOR32.SYS", "Zaphod Beeblebrox", 50, 59, 38400, 3, false}));

TEST(SamplesDoor32Test, KeepCommTypeAndHandle) {
  CallerInfo c;
  setup::ParseDoor32Sys(test::TestData("drop/synchronet-native-lf/DOOR32.SYS"), c);
  EXPECT_EQ(c.CommType, 2);
  EXPECT_EQ(c.CommHandle, 11);
  EXPECT_EQ(c.NodeNumber, 1);
  setup::ParseDoor32Sys(test::TestData("drop/enigma/door32.sys"), c);
  EXPECT_EQ(c.CommHandle, -1);
}

TEST(EveryDropFileTest, NameLosesItsControlCharactersBeforeTheCut) {
  // Four controls ahead of a name longer than 30: the cut counts only what
  // is left.
  const std::string hostile = "\x1b\x07\x1b\x07" "ABCDEFGHIJ KLMNOPQRST UVWXYZABCD EFGH";
  const std::string clean = "Abcdefghij Klmnopqrst Uvwxyzab";

  auto door_sys = DoorSysLines();
  door_sys[9] = hostile;
  EXPECT_EQ(DoorSys(Lines(door_sys)).UserName, clean.substr(0, 30));

  auto dorinfo = DorinfoLines();
  dorinfo[6] = "\x1b]0;X\x07JOHN";
  dorinfo[7] = "\x1b[1;1HDOE";
  CallerInfo d;
  setup::ParseDorinfo(Lines(dorinfo), d);
  EXPECT_EQ(d.UserName, "]0;xjohn [1;1hdoe");

  auto door32 = Door32Lines();
  door32[5] = hostile;
  CallerInfo c;
  setup::ParseDoor32Sys(Lines(door32), c);
  EXPECT_EQ(c.UserName, clean.substr(0, 30));
}

// ---- ReadDropFile through a whole door ----

class ReadDropFileTest : public testing::Test {
 protected:
  void SetUp() override {
    h.Configure([&](setup::DoorConfig& conf) {
      conf.LocalMode = false;
      conf.NodeNumber = 1;
      conf.ComPort = 0;
      conf.DropFilePath = "";
    });
    h.session.AdoptCaller({});
    h.console.ClrScr();
  }
  int Read() {
    return h.Run([&] { setup::ReadDropFile(h.session); });
  }
  const CallerInfo& caller() const { return h.session.Caller(); }
  test::SessionHarness h;
};

TEST_F(ReadDropFileTest, LocalModeValues) {
  h.Configure([&](setup::DoorConfig& conf) {
    conf.LocalMode = true;
    conf.ComPort = 3;
  });
  h.session.AdoptSwitches(setup::ParseCommandLine({"7", "/L"}));
  h.dir.Write("DOOR.SYS", Lines(DoorSysLines()));
  EXPECT_EQ(Read(), -1);
  EXPECT_TRUE(caller().LocalMode);
  EXPECT_EQ(caller().NodeNumber, 7);
  EXPECT_EQ(caller().UserName, "");
  EXPECT_EQ(caller().Emulation, 3);
  EXPECT_EQ(caller().TimeLeft, 120);
  EXPECT_EQ(caller().UserSecurity, 255);
  EXPECT_EQ(caller().BaudRate, 0);
  EXPECT_EQ(caller().ComPort, 3);
  EXPECT_EQ(h.console.Text(1, 1), "");  // no drop file was looked for
}

TEST_F(ReadDropFileTest, LocalModeNodeFromTheFirstParameterOnly) {
  struct Case {
    std::vector<std::string> args;
    uint8_t node_switch;
    uint8_t node;
  };
  const Case cases[] = {
      {{"/L"}, 4, 4},    {{"/L", "7"}, 4, 4}, {{}, 0, 1},       {{"0"}, 2, 2},
      {{"-3"}, 2, 2},    {{"$0C"}, 1, 12},    {{"300"}, 1, 44}, {{"65537"}, 2, 1},
      {{"65536"}, 2, 2}, {{"32768"}, 2, 2},
  };
  for (const Case& k : cases) {
    test::SessionHarness fresh;
    fresh.Configure([&](setup::DoorConfig& conf) {
      conf.LocalMode = true;
      conf.NodeNumber = k.node_switch;
    });
    fresh.session.AdoptSwitches(setup::ParseCommandLine(k.args));
    EXPECT_EQ(fresh.Run([&] { setup::ReadDropFile(fresh.session); }), -1);
    EXPECT_EQ(fresh.session.Caller().NodeNumber, k.node) << (k.args.empty() ? "" : k.args[0]);
  }
}

TEST_F(ReadDropFileTest, DoorSysIsAnnouncedAndRead) {
  h.dir.Write("DOOR.SYS", Lines(DoorSysLines()));
  h.dir.Write("DORINFO1.DEF", Lines(DorinfoLines()));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.console.Text(1, 2), "Opening DOOR.SYS...\n");
  EXPECT_EQ(caller().UserName, "Jane Doe");  // DOOR.SYS wins
  EXPECT_EQ(caller().ComPort, 2);
  EXPECT_FALSE(h.session.LocalMode());
  // The configuration keeps what the command line said.
  EXPECT_EQ(h.session.Config().ComPort, 0);
}

TEST_F(ReadDropFileTest, DorinfoWhenDoorSysIsMissing) {
  h.dir.Write("DORINFO1.DEF", Lines(DorinfoLines()));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.console.Text(1, 3), "Opening DOOR.SYS...\nDOOR.SYS not found.\n");
  EXPECT_EQ(caller().UserName, "John Mc-Donald");
}

TEST_F(ReadDropFileTest, DorinfoNamesForHigherNodes) {
  struct Case {
    uint8_t node;
    std::vector<std::string> files;  // written in this order; each a different caller
    const char* expect;              // the name of the file that is read, "" for none
  };
  const Case cases[] = {
      {12, {"DORINFO12.DEF"}, "DORINFO12.DEF"},
      {12, {"DORINFOC.DEF"}, "DORINFOC.DEF"},
      {12, {"dorinfoc.def"}, "dorinfoc.def"},
      {12, {"DORINFOC.DEF", "DORINFO12.DEF"}, "DORINFO12.DEF"},
      {10, {"DORINFOA.DEF"}, "DORINFOA.DEF"},
      {10, {"DORINFO0.DEF"}, "DORINFO0.DEF"},
      {10, {"dorinfo0.def"}, "dorinfo0.def"},
      // DORINFO0.DEF is no other node's name; DORINFOA.DEF may be node 11's.
      {10, {"DORINFO0.DEF", "DORINFOA.DEF"}, "DORINFO0.DEF"},
      {10, {"DORINFO0.DEF", "DORINFO10.DEF"}, "DORINFO10.DEF"},
      {11, {"DORINFO0.DEF"}, ""},
      {1, {"DORINFO0.DEF"}, ""},
      {35, {"DORINFOZ.DEF"}, "DORINFOZ.DEF"},
      {36, {"DORINFO[.DEF"}, ""},
      {1, {"DORINFOA.DEF"}, ""},
      {12, {"DORINFO1.DEF"}, ""},
      // 0 for node 10, then lower-case letters from a for node 11.
      {11, {"DORINFOa.DEF"}, "DORINFOa.DEF"},
      {12, {"DORINFOb.DEF"}, "DORINFOb.DEF"},
      {36, {"DORINFOz.DEF"}, "DORINFOz.DEF"},
      {36, {"dorinfoz.def"}, "dorinfoz.def"},
      {11, {"DORINFOA.DEF"}, "DORINFOA.DEF"},
      {37, {"DORINFOz.DEF", "DORINFO{.DEF", "DORINFO[.DEF"}, ""},
      // A lower-case letter after an upper-case DORINFO is spelled the
      // second way only: node 11 never takes node 12's DORINFOb.DEF.
      {11, {"DORINFOb.DEF"}, ""},
      {10, {"DORINFOa.DEF"}, ""},
      {35, {"DORINFOz.DEF"}, ""},
      {11, {"DORINFOb.DEF", "DORINFOa.DEF"}, "DORINFOa.DEF"},
      // (Two spellings of one name: only where the file system keeps both.)
      {10, {"DORINFOa.DEF", "DORINFOA.DEF"}, "DORINFOA.DEF"},
      // Every other spelling of the first way's letter is the first way's.
      {11, {"DORINFOB.DEF", "DORINFOa.DEF"}, "DORINFOB.DEF"},
      {11, {"dorinfob.def", "dorinfoa.def"}, "dorinfob.def"},
      {11, {"Dorinfob.Def"}, "Dorinfob.Def"},
  };
  for (const Case& k : cases) {
    test::SessionHarness fresh;
    fresh.Configure([&](setup::DoorConfig& conf) {
      conf.LocalMode = false;
      conf.NodeNumber = k.node;
    });
    for (const std::string& f : k.files) {
      auto l = DorinfoLines();
      l[6] = f;
      l[7] = "";
      fresh.dir.Write(f, Lines(l));
    }
    // A file system that folds case (Windows) keeps one file for names that
    // differ only in case.
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.dir.path()))
      kept += std::count(k.files.begin(), k.files.end(), entry.path().filename().string());
    if (kept < k.files.size()) continue;
    const int rc = fresh.Run([&] { setup::ReadDropFile(fresh.session); });
    if (*k.expect == '\0') {
      EXPECT_EQ(rc, 0) << int(k.node);
    } else {
      EXPECT_EQ(rc, -1) << int(k.node) << " " << k.expect;
      EXPECT_EQ(fresh.session.Caller().UserName, setup::ProperCase(k.expect));
    }
  }
}

TEST_F(ReadDropFileTest, AnotherNodesDorinfoIsNamedInTheTrace) {
  h.Configure([&](setup::DoorConfig& conf) { conf.NodeNumber = 11; });
  h.dir.Write("DORINFOb.DEF", Lines(DorinfoLines()));
  EXPECT_EQ(Read(), 0);
  ASSERT_EQ(h.traces.size(), 1u);
  EXPECT_NE(h.traces[0].find("(DOOR.SYS, DORINFO11.DEF: No such file or directory, "
                             "DORINFOb.DEF: it names node 12, DORINFOa.DEF, DOOR32.SYS: "
                             "No such file or directory)"),
            std::string::npos)
      << h.traces[0];
}

TEST_F(ReadDropFileTest, Door32SysWhenTheOthersAreMissing) {
  h.dir.Write("door32.sys", Lines(Door32Lines(), "\n"));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(caller().UserName, "Jane Doe");
  EXPECT_EQ(caller().NodeNumber, 3);
  EXPECT_EQ(caller().CommType, 2);
  EXPECT_EQ(h.session.NodeNumber(), 3);
  EXPECT_EQ(h.session.Config().NodeNumber, 1);
}

TEST_F(ReadDropFileTest, NamesAreFoundWhateverTheirCaseAndInTheDropPath) {
  std::filesystem::create_directory(h.dir.File("Node1"));
  h.dir.Write("Node1/door.sys", Lines(DoorSysLines(), "\n"));
  h.Configure([&](setup::DoorConfig& conf) { conf.DropFilePath = h.dir.File("Node1/"); });
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(caller().UserName, "Jane Doe");

  // A relative /P path starts from the current directory.
  test::SessionHarness rel;
  rel.Configure([&](setup::DoorConfig& conf) { conf.LocalMode = false; });
  std::filesystem::create_directory(rel.dir.File("drop"));
  rel.dir.Write("drop/DOOR.SYS", Lines(DoorSysLines()));
  rel.Configure([&](setup::DoorConfig& conf) { conf.DropFilePath = "drop/"; });
  EXPECT_EQ(rel.Run([&] { setup::ReadDropFile(rel.session); }), -1);
  EXPECT_EQ(rel.session.Caller().UserName, "Jane Doe");
}

TEST_F(ReadDropFileTest, TimeLeftIsClampedTo999AndNodeZeroBecomesOne) {
  auto l = DoorSysLines();
  l[18] = "1440";
  h.dir.Write("DOOR.SYS", Lines(l));
  h.Configure([&](setup::DoorConfig& conf) { conf.NodeNumber = 0; });
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(caller().TimeLeft, 999);
  EXPECT_EQ(caller().NodeNumber, 1);

  l[18] = "-5";
  h.dir.Write("DOOR.SYS", Lines(l));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(caller().TimeLeft, -5);
  l[18] = "999";
  h.dir.Write("DOOR.SYS", Lines(l));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(caller().TimeLeft, 999);
}

TEST_F(ReadDropFileTest, NoDropFileShowsTheErrorBoxAndEnds) {
  EXPECT_EQ(Read(), 0);
  const platform::Console& con = h.console;
  EXPECT_EQ(con.RowText(1), std::string(80, ' '));
  EXPECT_EQ(
      con.RowText(2), std::string(24, ' ') + std::string("┌─┤ Error ├"_cp) +
                          [] {
                            std::string r;
                            for (int i = 0; i < 19; ++i) r += "─"_cp;
                            return r;
                          }() +
                          std::string("┐"_cp) + std::string(25, ' '));
  std::string side = std::string(24, ' ') + std::string("│"_cp) + std::string(29, ' ') +
                     std::string("│"_cp) + std::string(25, ' ');
  EXPECT_EQ(con.RowText(3), side);
  EXPECT_EQ(con.RowText(5), side);
  EXPECT_EQ(con.RowText(4), std::string(24, ' ') + std::string("│"_cp) + std::string(5, ' ') +
                                "No drop file found!" + std::string(5, ' ') + std::string("│"_cp) +
                                std::string(25, ' '));
  std::string bottom = std::string(24, ' ') + std::string("└"_cp);
  for (int i = 0; i < 29; ++i) bottom += "─"_cp;
  EXPECT_EQ(con.RowText(6), bottom + std::string("┘"_cp) + std::string(25, ' '));
  EXPECT_EQ(con.CursorRow(), 7);
  EXPECT_EQ(con.CursorColumn(), 1);

  // Colours: the frame red, the title white, the message yellow.
  auto fg = [&](int col, int row) { return con.At(col, row).attr & 0x0F; };
  EXPECT_EQ(fg(25, 2), 4);
  EXPECT_EQ(fg(28, 2), 4);
  for (int col = 29; col <= 34; ++col) EXPECT_EQ(fg(col, 2), 15) << col;
  for (int col = 35; col <= 55; ++col) EXPECT_EQ(fg(col, 2), 4) << col;
  for (int col = 31; col <= 49; ++col) EXPECT_EQ(fg(col, 4), 14) << col;
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(fg(25, row), 4);
    EXPECT_EQ(fg(55, row), 4);
  }
  for (int col = 25; col <= 55; ++col) EXPECT_EQ(fg(col, 6), 4) << col;

  // Three tones, then the pause.
  EXPECT_EQ(con.BellCount(), 3u);
  EXPECT_EQ(h.waiter.slept_ms, 120 + 120 + 200 + 1500);
  EXPECT_EQ(h.Sent(), "");
  // The log has the reason, and the empty line that ends a visit's entries.
  ASSERT_EQ(h.traces.size(), 1u);
  const std::string log = h.Log();
  EXPECT_NE(log.find(" " + std::string("∙"_cp) + "node 1: no drop file in "), std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with("/P\r\n\r\n")) << log;
}

}  // namespace
