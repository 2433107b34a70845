// SPDX-License-Identifier: MIT
#include "app/note.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "app/note_file.h"
#include "tests/support/harness.h"

namespace {

using app::DecodeNoteRecord;
using app::EncodeNoteRecord;
using app::NoteRecord;

// Gives the record as a string, so that tests can slice it and compare it directly with a file's
// content.
std::string Bytes(const NoteRecord& note) {
  const auto record = EncodeNoteRecord(note);
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

void ExpectSameNote(const NoteRecord& a, const NoteRecord& b) {
  EXPECT_EQ(a.AuthorName, b.AuthorName);
  EXPECT_EQ(a.Anonymous, b.Anonymous);
  EXPECT_EQ(a.WrittenDay, b.WrittenDay);
  for (size_t k = 0; k < app::kNoteLines; ++k) EXPECT_EQ(a.Lines[k], b.Lines[k]) << "line " << k;
}

// Picks values that show mistakes: a day whose four bytes all differ, an empty line in the middle,
// and a last line that fills its 60 characters.
NoteRecord SampleNote() {
  NoteRecord note;
  note.AuthorName = "Jane Doe";
  note.Anonymous = 1;
  note.WrittenDay = 0x01020304;
  for (size_t k = 0; k < app::kNoteLines; ++k) note.Lines[k] = "line " + std::to_string(k + 1);
  note.Lines[3] = "";
  note.Lines[7] = std::string(60, 'x');
  return note;
}

// A string is a length byte followed by its full capacity. The name takes 1 + 30 bytes, the
// anonymous byte sits at 31, the day at 32 to 35, and eight lines of 1 + 60 follow from 36: 36 + 8
// * 61 = 524.
TEST(NoteRecordTest, EveryFieldSitsAtItsOffsetWithZerosAfterStrings) {
  const std::string b = Bytes(SampleNote());
  ASSERT_EQ(b.size(), 524u);
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(b.substr(1, 8), "Jane Doe");
  EXPECT_EQ(b.substr(9, 22), std::string(22, '\0'));
  EXPECT_EQ(b[31], 1);
  EXPECT_EQ(b.substr(32, 4), std::string("\x04\x03\x02\x01", 4));
  for (size_t k = 0; k < 8; ++k) {
    const size_t at = 36 + 61 * k;
    const std::string text = k == 3   ? ""
                             : k == 7 ? std::string(60, 'x')
                                      : "line " + std::to_string(k + 1);
    EXPECT_EQ(static_cast<uint8_t>(b[at]), text.size()) << "line " << k;
    EXPECT_EQ(b.substr(at + 1, text.size()), text);
    EXPECT_EQ(b.substr(at + 1 + text.size(), 60 - text.size()),
              std::string(60 - text.size(), '\0'));
  }
}

TEST(NoteRecordTest, RoundTripsAndNegativeDaysStaySigned) {
  NoteRecord note = SampleNote();
  note.WrittenDay = -2;
  const std::string b = Bytes(note);
  // -2 in two's complement, low byte first.
  EXPECT_EQ(b.substr(32, 4), std::string("\xFE\xFF\xFF\xFF", 4));
  ExpectSameNote(DecodeNoteRecord(b), note);
}

TEST(NoteRecordTest, LongValuesAreCutToTheirCapacity) {
  NoteRecord note;
  note.AuthorName = std::string(40, 'N');
  note.Lines[0] = std::string(70, 'L');
  const NoteRecord back = DecodeNoteRecord(Bytes(note));
  EXPECT_EQ(back.AuthorName, std::string(30, 'N'));
  EXPECT_EQ(back.Lines[0], std::string(60, 'L'));
}

// Length bytes beyond the capacity must be cut to it, or a damaged record would pull in the next
// field. The C at offset 97 = 36 + 61 is a length of 67, so the second line comes back as 60
// characters, zeros among them.
TEST(NoteRecordTest, OverlongLengthBytesReadOnlyTheirOwnField) {
  std::string b(524, '\0');
  b[0] = static_cast<char>(255);
  for (size_t i = 1; i < 31; ++i) b[i] = 'A';
  b[31] = 7;  // any non-zero value: anonymous
  b[36] = static_cast<char>(200);
  for (size_t i = 37; i < 97; ++i) b[i] = 'B';
  b[97] = 'C';  // first byte of line 2's field: its length
  const NoteRecord note = DecodeNoteRecord(b);
  EXPECT_EQ(note.AuthorName, std::string(30, 'A'));
  // The byte is kept as read, not turned into 1.
  EXPECT_EQ(note.Anonymous, 7);
  EXPECT_EQ(note.Lines[0], std::string(60, 'B'));
  EXPECT_EQ(note.Lines[1].size(), 60u);
}

struct DayCase {
  uint16_t year, month, day;
  int32_t number;
  const char* text;
};

// The numbers are Julian day numbers. The text has only two digits for the year, so 2000 shows as
// 00.
TEST(DayNumberTest, KnownDatesConvertBothWays) {
  const DayCase cases[] = {
      {1980, 1, 1, 2444240, "01-Jan-80"},  {1996, 1, 1, 2450084, "01-Jan-96"},
      {1996, 2, 29, 2450143, "29-Feb-96"}, {1999, 12, 31, 2451544, "31-Dec-99"},
      {2000, 1, 1, 2451545, "01-Jan-00"},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(app::DateToDayNumber(c.year, c.month, c.day), c.number) << c.text;
    EXPECT_EQ(app::DayNumberToText(c.number), c.text);
  }
}

// Walks the calendar of std::chrono as an independent reference while the expected number grows by
// one a day, so a wrong leap year shows up on the day it happens.
TEST(DayNumberTest, EveryDayFrom1980To2099RoundTrips) {
  using namespace std::chrono;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const sys_days first = year{1980} / January / 1;
  const sys_days last = year{2099} / December / 31;
  int32_t expected = 2444240;
  int failures = 0;
  // Stops after five failures, since one slip in the arithmetic would otherwise report every later
  // day.
  for (sys_days d = first; d <= last && failures < 5; d += days{1}, ++expected) {
    const year_month_day ymd{d};
    const auto y = static_cast<uint16_t>(static_cast<int>(ymd.year()));
    const auto m = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
    const auto dd = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%s-%02u", dd, kMonths[m - 1], y % 100u);
    const int32_t number = app::DateToDayNumber(y, m, dd);
    if (number != expected || app::DayNumberToText(number) != text) {
      ++failures;
      ADD_FAILURE() << text << ": " << number << " -> " << app::DayNumberToText(number);
    }
  }
}

// Such numbers can come from a damaged note file. Only the length is checked: no more than the
// nine characters of a regular date such as 01-Jan-80.
TEST(DayNumberTest, DamagedDayNumbersGiveShortTextWithoutFault) {
  for (int32_t n : {0, -1, 1, 1721119, INT32_MIN, INT32_MAX}) {
    EXPECT_LE(app::DayNumberToText(n).size(), 9u) << n;
  }
}

// The note file in a door over fakes.
class NoteFileTest : public ::testing::Test {
 protected:
  std::string NoteFile() { return h.dir.Read("DEZEVOZ.DAT"); }
  // The framework builds the fixture anew for each test, so every test starts with its own door
  // and directory.
  test::DoorHarness h;
};

TEST_F(NoteFileTest, MissingFileIsCreatedEmptyAndMeansNoNote) {
  app::LoadNote(h.door);
  EXPECT_FALSE(h.door.Note.NoteExists);
  ASSERT_TRUE(h.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_EQ(NoteFile(), "");
}

TEST_F(NoteFileTest, FilesShorterThanOneRecordHoldNoNote) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{523}}) {
    h.dir.Write("DEZEVOZ.DAT", Bytes(SampleNote()).substr(0, size));
    h.door.Note = {};
    app::LoadNote(h.door);
    EXPECT_FALSE(h.door.Note.NoteExists) << size;
    EXPECT_EQ(h.door.Note.CurrentNote.AuthorName, "") << size;
  }
}

TEST_F(NoteFileTest, OnlyTheFirstOfSeveralRecordsIsReadAndASaveLeavesOne) {
  NoteRecord second = SampleNote();
  second.AuthorName = "Someone Else";
  h.dir.Write("DEZEVOZ.DAT", Bytes(SampleNote()) + Bytes(second) + "tail");
  app::LoadNote(h.door);
  ASSERT_TRUE(h.door.Note.NoteExists);
  ExpectSameNote(h.door.Note.CurrentNote, SampleNote());

  app::WriteNoteFile(h.door);
  EXPECT_EQ(NoteFile(), Bytes(SampleNote()));
}

TEST_F(NoteFileTest, StoreNoteStampsNameAndDayAndMarksTheBulletinStale) {
  h.ChangeCaller([](setup::CallerInfo& who) {
    who.UserName = "Bartholomew Maximilian Fitzgerald-Smythe";  // 40
  });
  h.clock.SetDateTime({1996, 2, 29, 23, 59, 0, 0});
  NoteRecord edited;
  edited.AuthorName = "ignored";
  edited.WrittenDay = 5;
  edited.Anonymous = 1;
  edited.Lines[0] = "`4Hello";
  edited.Lines[7] = std::string(61, 'z');

  app::StoreNote(h.door, edited);

  const NoteRecord& note = h.door.Note.CurrentNote;
  EXPECT_EQ(note.AuthorName, "Bartholomew Maximilian Fitzger");
  EXPECT_EQ(note.Anonymous, 1);  // the writer's name is kept all the same
  EXPECT_EQ(note.WrittenDay, 2450143);
  EXPECT_EQ(note.Lines[0], "`4Hello");
  EXPECT_EQ(note.Lines[7], std::string(60, 'z'));
  EXPECT_TRUE(h.door.Note.NoteExists);
  EXPECT_TRUE(h.door.Note.BulletinStale);
  EXPECT_EQ(NoteFile(), Bytes(note));
  EXPECT_NE(h.Log().find("User left note to next user."), std::string::npos);

  test::DoorHarness other;
  other.session.SetDoorDirectory(h.dir.path());
  app::LoadNote(other.door);
  ExpectSameNote(other.door.Note.CurrentNote, note);
}

TEST_F(NoteFileTest, AWriteThatCannotBeDoneEndsTheVisitAsAFatalError) {
  h.dir.Write("plainfile", "x");
  h.session.SetDoorDirectory(h.dir.File("plainfile") + "/");
  try {
    app::WriteNoteFile(h.door);
    FAIL() << "the write reported success";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.error.code, 3);  // Path not found
  }
}

TEST_F(NoteFileTest, ANoteFileThatCannotBeReadIsKeptAndEndsTheVisit) {
  // A directory where the note file should be: it can neither be read nor
  // replaced by an empty file.
  ASSERT_EQ(::mkdir(h.dir.File("DEZEVOZ.DAT").c_str(), 0755), 0);
  EXPECT_THROW(app::LoadNote(h.door), platform::FatalError);
}

// A save killed at any moment leaves the old note or the new one, whole.
TEST_F(NoteFileTest, KillingASaveAtAnyMomentLeavesOneWholeNote) {
  h.clock.SetDateTime({2001, 7, 4, 10, 0, 0, 0});
  auto note_number = [](int n) {
    NoteRecord note;
    note.Lines[0] = "note " + std::to_string(n);
    for (size_t k = 1; k < app::kNoteLines; ++k)
      note.Lines[k] = std::string(60, static_cast<char>('a' + n % 26));
    return note;
  };
  auto stored = [&](int n) {
    NoteRecord note = note_number(n);
    note.AuthorName = "Jane Doe";
    note.WrittenDay = app::DateToDayNumber(2001, 7, 4);
    return Bytes(note);
  };
  app::StoreNote(h.door, note_number(0));
  // Without the log the loop does nothing but save, so the kills land inside
  // the file operations.
  h.Configure([&](setup::DoorConfig& conf) { conf.LogFileName = ""; });
  const std::string path = h.dir.File("DEZEVOZ.DAT");
  int last_seen = 0;
  int changes = 0;
  std::mt19937 rng(12345);
  // The kill lands within this many microseconds of the fork. A round in
  // which no save finished (a slow or loaded machine, an emulated CPU)
  // doubles it, so that kills keep landing inside saves as well as between.
  int latest_kill_us = 15000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 1; round <= 50 && std::chrono::steady_clock::now() < deadline; ++round) {
    const int base = round * 100000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 1;; ++i) {
        try {
          app::StoreNote(h.door, note_number(base + i));
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    // Until the kill, whoever looks at the file also finds a whole note.
    const auto kill_at =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(std::uniform_int_distribution<int>(500, latest_kill_us)(rng));
    while (std::chrono::steady_clock::now() < kill_at) {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || st.st_size != 524) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "a reader found " << st.st_size << " bytes during a save";
      }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";

    const std::string file = NoteFile();
    ASSERT_EQ(file.size(), 524u) << "round " << round;
    const std::string first_line = DecodeNoteRecord(file).Lines[0];
    ASSERT_EQ(first_line.rfind("note ", 0), 0u) << first_line;
    const int n = std::stoi(first_line.substr(5));
    ASSERT_TRUE(n == last_seen || (n > base && n < base + 100000)) << n;
    ASSERT_EQ(file, stored(n)) << "round " << round << " note " << n;
    if (n != last_seen) ++changes;
    else latest_kill_us = std::min(2 * latest_kill_us, 2'000'000);
    last_seen = n;
  }
  EXPECT_GT(changes, 0) << "no save finished in any round";
}

}  // namespace
