// SPDX-License-Identifier: MIT
#include "setup/config.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "setup/read_config.h"
#include "tests/support/session_harness.h"

namespace {

using setup::DoorConfig;

// ---- number rule ----

struct NumberCase {
  const char* text;
  int32_t value;
};

class NumberRuleTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberRuleTest, ReadsTheTextAsTheRuleSays) {
  EXPECT_EQ(setup::ParseNumber(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRuleTest,
    testing::Values(NumberCase{"", 0}, NumberCase{"0", 0}, NumberCase{"123", 123},
                    NumberCase{"   42", 42}, NumberCase{"+7", 7}, NumberCase{"-5", -5},
                    NumberCase{"$FF", 255}, NumberCase{"$ff", 255}, NumberCase{"-$10", -16},
                    NumberCase{"$FFFFFFFF", -1}, NumberCase{"$100000000", 0}, NumberCase{"$", 0},
                    NumberCase{"$G", 0}, NumberCase{"12 ", 0}, NumberCase{"12a", 0},
                    NumberCase{"1.5", 0}, NumberCase{"0x10", 0}, NumberCase{"+", 0},
                    NumberCase{"-", 0}, NumberCase{" ", 0}, NumberCase{"+-1", 0},
                    NumberCase{"\t5", 0}, NumberCase{"2147483647", INT_MAX},
                    NumberCase{"2147483648", 0}, NumberCase{"-2147483648", INT_MIN},
                    NumberCase{"-2147483649", 0}, NumberCase{"99999999999999999999", 0},
                    NumberCase{"0000000000000000000000012", 12}));

TEST(NumberRuleTest, SaysWhereItFoundNoNumberAtAll) {
  for (const char* text :
       {"", " ", "+", "-", "$", "$G", "12 ", "12a", "\t5", "2147483648", "$100000000"})
    EXPECT_EQ(setup::NumberValue(text), std::nullopt) << '"' << text << '"';
  for (const char* text : {"0", "-0", "  7", "-5", "$FF", "$FFFFFFFF"})
    EXPECT_EQ(setup::NumberValue(text), setup::ParseNumber(text)) << '"' << text << '"';
}

// ---- command line ----

// The switches as the configuration holds them, the file's fields at their
// defaults.
DoorConfig Parse(const std::vector<std::string>& args) {
  DoorConfig c;
  static_cast<setup::CommandLineSwitches&>(c) = setup::ParseCommandLine(args);
  return c;
}

TEST(CommandLineTest, SwitchLettersAreCaseBlindButValuesKeepTheirCase) {
  EXPECT_EQ(Parse({"/mabc"}).ConfigSuffix, "ab");
  EXPECT_EQ(Parse({"/M7"}).ConfigSuffix, "7");
  EXPECT_EQ(Parse({"/M"}).ConfigSuffix, "");
  // The /P path as this system writes it (on Windows with backslashes).
  EXPECT_EQ(Parse({"/p/home/Bbs/Drop"}).DropFilePath, test::SystemPath("/home/Bbs/Drop/"));
  EXPECT_EQ(Parse({"/P/home/bbs/"}).DropFilePath, test::SystemPath("/home/bbs/"));
  EXPECT_EQ(Parse({"/Pnode1"}).DropFilePath, test::SystemPath("node1/"));
  EXPECT_EQ(Parse({"/P"}).DropFilePath, test::SystemPath("/"));
  EXPECT_EQ(Parse({"/d/dev/ttyUSB0"}).SerialDevice, "/dev/ttyUSB0");
}

TEST(CommandLineTest, NumbersKeepTheLowBitsOfTheirField) {
  EXPECT_EQ(Parse({"/C2"}).ComPort, 2);
  EXPECT_EQ(Parse({"/c$0A"}).ComPort, 10);
  EXPECT_EQ(Parse({"/C257"}).ComPort, 1);
  EXPECT_EQ(Parse({"/N12"}).NodeNumber, 12);
  EXPECT_EQ(Parse({"/N300"}).NodeNumber, 44);
  EXPECT_EQ(Parse({"/Nx"}).NodeNumber, 0);
  EXPECT_EQ(Parse({"/N"}).NodeNumber, 0);
  EXPECT_EQ(Parse({"/H7"}).SocketHandle, 7);
  EXPECT_EQ(Parse({"/b19200"}).CommandLineBaudRate, 19200);
}

TEST(CommandLineTest, FlagsAndOurOwnSwitches) {
  DoorConfig c = Parse({"/l", "/R", "/v", "/W", "/x", "/U"});
  EXPECT_TRUE(c.LocalMode);
  EXPECT_TRUE(c.RipOption);
  EXPECT_TRUE(c.LocalScreenOff);
  EXPECT_TRUE(c.NetworkDos);
  EXPECT_TRUE(c.StdioCaller);
  EXPECT_TRUE(c.Utf8Caller);
}

TEST(CommandLineTest, ParametersThatAreNoSwitchChangeNothing) {
  const DoorConfig before;
  DoorConfig c = Parse({"/", "L", "-L", "7", "", "N5", "/Z9", "/?"});
  EXPECT_EQ(setup::EncodeConfigRecord(c), setup::EncodeConfigRecord(before));
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.NodeNumber, before.NodeNumber);
  EXPECT_EQ(c.ConfigSuffix, "");
  EXPECT_EQ(c.DropFilePath, "");
  EXPECT_FALSE(c.StdioCaller);
}

TEST(CommandLineTest, ALaterSwitchOverridesAnEarlierOne) {
  DoorConfig c = Parse({"/N3", "/C1", "/N5", "/Pa", "/Pb/", "/C0"});
  EXPECT_EQ(c.NodeNumber, 5);
  EXPECT_EQ(c.ComPort, 0);
  EXPECT_EQ(c.DropFilePath, test::SystemPath("b/"));
}

// /H, /I and /S name the caller's line; a value that names none is an error
// of the command line, never descriptor 0 or no switch at all.
struct LineSwitchCase {
  std::vector<std::string> args;
  int socket;
  int raw_socket;
  std::string host;
  std::string error;  // "" when the line switches are usable
};

TEST(CommandLineTest, LineSwitchesThatNameNoLineAreErrors) {
  const std::string no_h = "/H names no descriptor; give the caller's socket as /H<n>.";
  const std::string no_i = "/I names no descriptor; give the caller's socket as /I<n>.";
  const std::string no_s = "/S names no port; give it as /S<port> or /S<address>:<port>.";
  const LineSwitchCase cases[] = {
      {{"/H5"}, 5, -1, "", ""},
      {{"/H0"}, 0, -1, "", ""},
      {{"/h$0A"}, 10, -1, "", ""},
      {{"/I7"}, -1, 7, "", ""},
      {{"/S2323"}, -1, -1, "2323", ""},
      {{"/H"}, -1, -1, "", no_h},
      {{"/Habc"}, -1, -1, "", no_h},
      {{"/H5x"}, -1, -1, "", no_h},
      {{"/H-1"}, -1, -1, "", no_h},
      {{"/I"}, -1, -1, "", no_i},
      {{"/Ix"}, -1, -1, "", no_i},
      {{"/S"}, -1, -1, "", no_s},
      // The last of a letter counts, as for every switch.
      {{"/H", "/H5"}, 5, -1, "", ""},
      {{"/H5", "/H"}, -1, -1, "", no_h},
      {{"/S", "/S23"}, -1, -1, "23", ""},
      // A bad one is an error even beside a good one of another letter.
      {{"/X", "/I"}, -1, -1, "", no_i},
      {{"/S", "/Hx"}, -1, -1, "", no_h},
  };
  for (const LineSwitchCase& c : cases) {
    const DoorConfig config = Parse(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(config.SocketHandle, c.socket) << line;
    EXPECT_EQ(config.RawSocketHandle, c.raw_socket) << line;
    EXPECT_EQ(config.HostSocket, c.host) << line;
    EXPECT_EQ(config.LineSwitchError, c.error) << line;
  }
}

// ---- record codec ----

// A record whose every byte is set, so a field read from the wrong offset
// shows up as a wrong value.
std::string PatternRecord() {
  // Byte 0 is the format marker and must stay zero or the decoder refuses the record, which is why
  // the filler starts at 1.
  std::string r(255, '\0');
  for (size_t i = 1; i < r.size(); ++i) r[i] = static_cast<char>('A' + i % 26);
  // Text is stored as a length byte at the given offset followed by its characters. The rest of
  // the field keeps the filler letters, so a decoder that ignores the length picks up visible
  // extra characters.
  auto put_text = [&](size_t at, std::string_view s) {
    r[at] = static_cast<char>(s.size());
    for (size_t i = 0; i < s.size(); ++i) r[at + 1 + i] = s[i];
  };
  put_text(1, "Sysop Name");
  put_text(28, "Bbs Name");
  // Numbers are stored low byte first: 0x34, 0x12 is 0x1234.
  r[57] = 0x34;
  r[58] = 0x12;
  r[59] = 9;
  r[60] = 2;  // any non-zero byte is true
  put_text(61, "/srv/bbs/NOTE");
  r[122] = 0;
  r[123] = '#';
  put_text(124, "/srv/bbs/DEZEVOZ.LOG");
  for (size_t i = 0; i < 5; ++i) r[185 + i] = static_cast<char>(10 + i);
  r[190] = 13;
  r[193] = 0x00;
  // 0x0001C200 is 65536 + 0xC2 * 256 = 65536 + 49664 = 115200, so three of the four bytes matter
  // to the result.
  r[194] = static_cast<char>(0xC2);
  r[195] = 0x01;
  r[196] = 0x00;  // 115200
  r[201] = 0x2C;
  r[202] = 0x01;  // 300
  r[203] = 0;
  r[204] = 1;
  // A second true value other than 1; the encoder must turn it into 1.
  r[205] = static_cast<char>(0xFF);
  return r;
}

TEST(ConfigRecordTest, DecodesEveryFieldAtItsOffset) {
  DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(PatternRecord(), c));
  EXPECT_EQ(c.SysopName, "Sysop Name");
  EXPECT_EQ(c.BbsName, "Bbs Name");
  EXPECT_EQ(c.MinWriteSecurity, 0x1234);
  EXPECT_EQ(c.NoteTextColour, 9);
  EXPECT_TRUE(c.AllowAnonymous);
  EXPECT_EQ(c.BulletinBaseName, "/srv/bbs/NOTE");
  EXPECT_FALSE(c.FilterEnabled);
  EXPECT_EQ(c.FilterChar, '#');
  EXPECT_EQ(c.LogFileName, "/srv/bbs/DEZEVOZ.LOG");
  EXPECT_EQ(c.ClassColours, (std::array<uint8_t, 5>{10, 11, 12, 13, 14}));
  EXPECT_EQ(c.NameColour, 13);
  EXPECT_EQ(c.LockedBaudRate, 115200);
  EXPECT_EQ(c.InactivityTimeout, 300);
  EXPECT_FALSE(c.StatusLineEnabled);
  EXPECT_TRUE(c.CentreBulletin);
  EXPECT_TRUE(c.HangupAllowed);
}

TEST(ConfigRecordTest, SignedSpeedAndFullWords) {
  std::string r = PatternRecord();
  r[193] = r[194] = r[195] = r[196] = static_cast<char>(0xFF);
  r[57] = r[58] = r[201] = r[202] = static_cast<char>(0xFF);
  DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(r, c));
  EXPECT_EQ(c.LockedBaudRate, -1);
  EXPECT_EQ(c.MinWriteSecurity, 65535);
  EXPECT_EQ(c.InactivityTimeout, 65535);
}

// Offset of the length byte, the most characters the field holds, and a member pointer that lets
// one test body serve all four text fields.
struct TextField {
  size_t at;
  size_t capacity;
  std::string DoorConfig::*field;
};

class OverlongLengthTest : public testing::TestWithParam<TextField> {};

TEST_P(OverlongLengthTest, IsCutToTheCapacityAndLeavesTheNeighboursAlone) {
  const TextField& f = GetParam();
  std::string r = PatternRecord();
  r[f.at] = static_cast<char>(200);
  DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(r, c));
  EXPECT_EQ(c.*f.field, r.substr(f.at + 1, f.capacity));

  // Everything else decodes as before.
  DoorConfig plain;
  ASSERT_TRUE(setup::DecodeConfigRecord(PatternRecord(), plain));
  c.*f.field = plain.*f.field;
  EXPECT_EQ(setup::EncodeConfigRecord(c), setup::EncodeConfigRecord(plain));
}

INSTANTIATE_TEST_SUITE_P(Fields, OverlongLengthTest,
                         testing::Values(TextField{1, 26, &DoorConfig::SysopName},
                                         TextField{28, 28, &DoorConfig::BbsName},
                                         TextField{61, 60, &DoorConfig::BulletinBaseName},
                                         TextField{124, 60, &DoorConfig::LogFileName}));

TEST(ConfigRecordTest, CharactersBeyondTheLengthAreIgnored) {
  std::string r = PatternRecord();
  r[1] = 3;
  DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(r, c));
  EXPECT_EQ(c.SysopName, "Sys");
  r[1] = 0;
  ASSERT_TRUE(setup::DecodeConfigRecord(r, c));
  EXPECT_EQ(c.SysopName, "");
}

TEST(ConfigRecordTest, SizeAndFormatMarker) {
  DoorConfig c;
  const std::string r = PatternRecord();
  EXPECT_TRUE(setup::DecodeConfigRecord(r, c));
  EXPECT_FALSE(setup::DecodeConfigRecord(r.substr(0, 254), c));
  EXPECT_FALSE(setup::DecodeConfigRecord("", c));
  EXPECT_TRUE(setup::DecodeConfigRecord(r + std::string(100, '\xFF'), c));
  EXPECT_EQ(c.HangupAllowed, true);
  std::string marked = r;
  marked[0] = 1;
  EXPECT_FALSE(setup::DecodeConfigRecord(marked, c));
}

TEST(ConfigRecordTest, ARejectedRecordChangesNothing) {
  DoorConfig c;
  c.SysopName = "Kept";
  std::string r = PatternRecord();
  r[0] = 5;
  EXPECT_FALSE(setup::DecodeConfigRecord(r, c));
  EXPECT_EQ(c.SysopName, "Kept");
}

TEST(ConfigRecordTest, EncodesEveryFieldAtItsOffsetAndZeroesTheRest) {
  DoorConfig c;
  ASSERT_TRUE(setup::DecodeConfigRecord(PatternRecord(), c));
  const std::string r = setup::EncodeConfigRecord(c);
  ASSERT_EQ(r.size(), 255u);
  const std::string want = PatternRecord();
  // Bytes the door reads are the pattern's; the unused ones and the
  // characters beyond each string's length are zero.
  auto used = [](size_t i, const std::string& rec) {
    for (size_t at : {1u, 28u, 61u, 124u}) {
      size_t len = static_cast<uint8_t>(rec[at]);
      if (i == at || (i > at && i <= at + len)) return true;
    }
    return (i >= 57 && i <= 60) || i == 122 || i == 123 || (i >= 185 && i <= 190) ||
           (i >= 193 && i <= 196) || (i >= 201 && i <= 205);
  };
  for (size_t i = 0; i < r.size(); ++i) {
    char expected = used(i, want) ? want[i] : '\0';
    if (i == 60 || i == 205) expected = 1;  // booleans are written as 1
    EXPECT_EQ(r[i], expected) << "offset " << i;
  }
}

TEST(ConfigRecordTest, EncodingCutsLongStringsToTheirCapacity) {
  DoorConfig c;
  c.SysopName = std::string(40, 'S');
  c.BbsName = std::string(40, 'B');
  c.BulletinBaseName = std::string(80, 'U');
  c.LogFileName = std::string(80, 'L');
  const std::string r = setup::EncodeConfigRecord(c);
  EXPECT_EQ(static_cast<uint8_t>(r[1]), 26);
  EXPECT_EQ(r.substr(2, 26), std::string(26, 'S'));
  EXPECT_EQ(static_cast<uint8_t>(r[28]), 28);
  EXPECT_EQ(static_cast<uint8_t>(r[61]), 60);
  EXPECT_EQ(static_cast<uint8_t>(r[124]), 60);
  EXPECT_EQ(r[185], 15);  // the colours after the log name are intact
  DoorConfig back;
  ASSERT_TRUE(setup::DecodeConfigRecord(r, back));
  EXPECT_EQ(back.SysopName, std::string(26, 'S'));
  EXPECT_EQ(back.LogFileName, std::string(60, 'L'));
}

// ---- ReadConfig through a whole door ----

class ReadConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // The current directory and the program's directory (the harness's
    // own) differ, so the two candidates can be told apart.
    h.session.SetWorkingDirectory(cwd.path());
  }
  int Read() {
    return h.Run([&] { setup::ReadConfig(h.session, "DEZEVOZ.CFG"); });
  }
  std::string Record(std::string_view sysop) {
    DoorConfig c;
    c.SysopName = std::string(sysop);
    c.LockedBaudRate = 2400;
    return setup::EncodeConfigRecord(c);
  }
  test::TempDir cwd;
  test::SessionHarness h;
};

// The message, bell and two-second pause are for the local console; the caller is sent nothing.
TEST_F(ReadConfigTest, MissingFileTellsTheSysopAndEnds) {
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(h.console.Text(1, 3),
            "ERROR!  Unable to locate DEZEVOZ.CFG!  Run CONFIG.EXE to create a new one.\n\n");
  EXPECT_EQ(h.console.BellCount(), 1u);
  EXPECT_EQ(h.waiter.slept_ms, 2000);
  EXPECT_EQ(h.Sent(), "");
}

TEST_F(ReadConfigTest, WrongVersionTellsTheSysopAndEnds) {
  const std::string good = Record("A");
  for (const std::string& bad :
       {good.substr(0, 254), std::string("\x01") + good.substr(1), std::string()}) {
    test::SessionHarness fresh;
    fresh.session.SetWorkingDirectory(fresh.dir.path());
    fresh.dir.Write("DEZEVOZ.CFG", bad);
    EXPECT_EQ(fresh.Run([&] { setup::ReadConfig(fresh.session, "DEZEVOZ.CFG"); }), 0);
    EXPECT_EQ(fresh.console.Text(1, 4),
              "ERROR!  An invalid version of DEZEVOZ.CFG is begin used!\n\n"
              "Please run CONFIG.EXE to upgrade to v0.05.\n");
    EXPECT_EQ(fresh.console.BellCount(), 1u);
    EXPECT_EQ(fresh.waiter.slept_ms, 2300);
  }
}

TEST_F(ReadConfigTest, ReadsTheFileInTheCurrentDirectoryFirst) {
  cwd.Write("DEZEVOZ.CFG", Record("Current") + "trailing bytes are ignored");
  h.dir.Write("DEZEVOZ.CFG", Record("Program"));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.session.Config().SysopName, "Current");
  EXPECT_EQ(h.session.Config().LockedBaudRate, 2400);
  EXPECT_EQ(h.waiter.slept_ms, 0);
}

TEST_F(ReadConfigTest, FallsBackToTheProgramDirectory) {
  h.dir.Write("DEZEVOZ.CFG", Record("Program"));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.session.Config().SysopName, "Program");
}

TEST_F(ReadConfigTest, ASuffixNamesOnlyTheFileInTheCurrentDirectory) {
  h.session.AdoptSwitches(setup::ParseCommandLine({"/M7"}));
  h.dir.Write("DEZEVOZ7.CFG", Record("Suffixed in program dir"));
  EXPECT_EQ(Read(), 0);  // never looked for there

  test::SessionHarness again;
  test::TempDir here;
  again.session.SetWorkingDirectory(here.path());
  again.session.AdoptSwitches(setup::ParseCommandLine({"/m7"}));
  here.Write("DEZEVOZ7.CFG", Record("Suffixed"));
  again.dir.Write("DEZEVOZ.CFG", Record("Plain"));
  EXPECT_EQ(again.Run([&] { setup::ReadConfig(again.session, "DEZEVOZ.CFG"); }), -1);
  EXPECT_EQ(again.session.Config().SysopName, "Suffixed");
  EXPECT_EQ(again.session.Config().ConfigSuffix, "7");

  std::remove(here.File("DEZEVOZ7.CFG").c_str());
  EXPECT_EQ(again.Run([&] { setup::ReadConfig(again.session, "DEZEVOZ.CFG"); }), -1);
  EXPECT_EQ(again.session.Config().SysopName, "Plain");
}

TEST_F(ReadConfigTest, FindsTheFileWhateverTheCaseOfItsName) {
  cwd.Write("dezevoz.cfg", Record("Lower"));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.session.Config().SysopName, "Lower");
}

TEST_F(ReadConfigTest, LocalModeIsExactlyTheSwitch) {
  cwd.Write("DEZEVOZ.CFG", Record("A"));
  h.Configure([&](setup::DoorConfig& conf) { conf.LocalMode = true; });
  EXPECT_EQ(Read(), -1);
  EXPECT_FALSE(h.session.Config().LocalMode);
  h.session.AdoptSwitches(setup::ParseCommandLine({"/l"}));
  EXPECT_EQ(Read(), -1);
  EXPECT_TRUE(h.session.Config().LocalMode);
}

TEST_F(ReadConfigTest, SpeedSwitchOverridesTheFile) {
  cwd.Write("DEZEVOZ.CFG", Record("A"));
  h.session.AdoptSwitches(setup::ParseCommandLine({"/B19200"}));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.session.Config().LockedBaudRate, 19200);
  h.session.AdoptSwitches(setup::ParseCommandLine({"/B0"}));
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(h.session.Config().LockedBaudRate, 2400);
}

}  // namespace
