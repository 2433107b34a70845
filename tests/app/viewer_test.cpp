// SPDX-License-Identifier: MIT
// Viewing the note from the main menu: the no-note faces, regeneration of the
// bulletin files, the display, and the message when they cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/bulletin.h"
#include "app/menu.h"
#include "app/note.h"
#include "app/viewer.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace {

// The exact bytes an ANSI caller gets. Without the colour codes it reads [PauSeD], eight columns,
// which is the width Erase8 takes back.
const std::string kPause = "\x1b[0;1m[\x1b[1;35mP\x1b[0;35mau\x1b[1mS\x1b[0;35me\x1b[1mD\x1b[37m]";
const std::string kAsciiPause = "[PauSeD]";

// Backspace, space, backspace steps back over one column and blanks it; eight rounds remove the
// whole pause prompt.
std::string Erase8() {
  std::string s;
  for (int i = 0; i < 8; ++i) s += "\b \b";
  return s;
}

// Counts matches that do not overlap, since each search resumes behind the last match. The needle
// must not be empty, or the position would never advance.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = haystack.find(needle); pos != std::string::npos;
       pos = haystack.find(needle, pos + needle.size()))
    ++n;
  return n;
}

// Passes when the needles occur one after another. Each search starts behind the previous match,
// so the same bytes cannot satisfy two needles, but other output may lie between them.
testing::AssertionResult InOrder(const std::string& haystack,
                                 const std::vector<std::string>& needles) {
  size_t pos = 0;
  for (const std::string& n : needles) {
    const size_t at = haystack.find(n, pos);
    if (at == std::string::npos)
      return testing::AssertionFailure() << "missing (in order) " << testing::PrintToString(n)
                                         << " in " << testing::PrintToString(haystack);
    pos = at + n.size();
  }
  return testing::AssertionSuccess();
}

// The visit starts now, so that the time limit is an hour away.
void StartVisitClock(test::DoorHarness& run) {
  run.term.status.StartMs = run.term.clock.MonotonicMs();
}

// The caller chooses View at the main menu: the viewer, then the menu where
// the viewer took it away. The exit code, -1 when it returned.
int ChooseView(test::DoorHarness& run) {
  return run.Run([&] {
    run.door.MenuChoice = run.door.PositionOf(app::MenuItemName::kView);
    app::RunMenuItem(run.door);
  });
}

// What ShowMainMenu sends to a caller of this emulation from a fresh door.
std::string MenuBytesFor(uint8_t emulation) {
  test::DoorHarness other;
  other.Remote(emulation);
  app::ShowMainMenu(other.door);
  return other.Sent();
}

class ViewNoteTest : public testing::Test {
 protected:
  test::DoorHarness h;
  void SetUp() override { StartVisitClock(h); }

  std::string base() const { return h.session.Config().BulletinBaseName; }

  void GiveNote(bool stale) {
    app::NoteRecord& n = h.door.Note.CurrentNote;
    n.AuthorName = "Jane Doe";
    n.WrittenDay = app::DateToDayNumber(1996, 3, 5);
    n.Lines[0] = "`CHello `2there";
    n.Lines[1] = "second line";
    h.door.Note.NoteExists = true;
    h.door.Note.BulletinStale = stale;
    h.door.Data.HeaderText = "HDR\r\n";
    h.door.Data.FooterText = "FTR";
  }

  std::string ExpectedAnsi() const {
    return app::BuildAnsiBulletin(h.door.Note.CurrentNote, "HDR\r\n", "FTR", h.session.Config());
  }
  std::string ExpectedAscii() const {
    return app::BuildAsciiBulletin(h.door.Note.CurrentNote, h.session.Config());
  }

  int View() { return ChooseView(h); }

  // What ShowMainMenu sends to this caller from a fresh door.
  std::string MenuBytes() { return MenuBytesFor(h.session.Caller().Emulation); }
};

// --- no note yet -----------------------------------------------------------

TEST_F(ViewNoteTest, NoNoteAnsiPausesInTheFrameAndErasesTheMessage) {
  h.driver.Receive("x", 1500);
  ASSERT_EQ(View(), -1);
  const std::string sent = h.Sent();
  EXPECT_TRUE(InOrder(sent, {"\x1b[17;26f", "\x1b[18;37f" + kPause, Erase8(),
                             "\x1b[17;26f" + std::string(29, ' ')}));
  EXPECT_TRUE(sent.ends_with("\x1b[17;26f" + std::string(29, ' ')));
  EXPECT_NE(test::WithoutColours(sent).find("\x1b[17;26fNo Note Has Been Written Yet."),
            std::string::npos);
  EXPECT_EQ(Count(sent, "\x1b[18;37f"), 1u);
  // The menu block stays as it was; nothing is drawn over it.
  EXPECT_EQ(sent.find("\x1b[12;26H"), std::string::npos);
  EXPECT_EQ(h.console.RowText(17).find("No Note"), std::string::npos);
  EXPECT_FALSE(h.dir.Exists("NOTE.ANS"));
}

// Each of the two chat keys interrupts the pause, which is then drawn again: one first showing
// plus two repeats makes the three counted below. Every showing is also erased.
TEST_F(ViewNoteTest, NoNoteAnsiPauseComesBackAfterAChat) {
  h.driver.Receive("\x03", 500);
  h.driver.Receive("\x03", 1500);
  h.driver.Receive("x", 2500);
  ASSERT_EQ(View(), -1);
  const std::string sent = h.Sent();
  EXPECT_EQ(Count(sent, "\x1b[18;37f" + kPause), 3u);
  EXPECT_TRUE(InOrder(sent, {"\x1b[18;37f", Erase8(), "\x1b[18;37f", Erase8(), "\x1b[18;37f",
                             Erase8(), "\x1b[17;26f" + std::string(29, ' ')}));
}

TEST_F(ViewNoteTest, NoNoteAsciiPausesAndRedrawsTheMenu) {
  h.Remote(1);
  h.driver.Receive("x", 500);
  ASSERT_EQ(View(), -1);
  // Compares the whole stream, because a plain caller has no cursor moves to wipe the message with
  // and gets the full menu again.
  EXPECT_EQ(h.Sent(), "No note has been written yet.\r\n" + kAsciiPause + Erase8() + MenuBytes());
}

// --- showing the bulletin --------------------------------------------------

TEST_F(ViewNoteTest, StaleBulletinIsRegeneratedThenShownWithLogoAndMenu) {
  GiveNote(true);
  h.dir.Write("NOTE.ANS", "old ansi\r\n");
  h.dir.Write("NOTE.ASC", "old ascii\r\n");
  h.driver.Receive("\r", 500);  // the pause code at the end of the file
  ASSERT_EQ(View(), -1);
  EXPECT_EQ(h.dir.Read("NOTE.ANS"), ExpectedAnsi());
  EXPECT_EQ(h.dir.Read("NOTE.ASC"), ExpectedAscii());
  EXPECT_FALSE(h.door.Note.BulletinStale);
  const std::string sent = h.Sent();
  const std::string shown = ExpectedAnsi().substr(0, ExpectedAnsi().size() - 1);  // Ctrl-A unsent
  // The bulletin's clear is followed by the home a VT-style terminal needs.
  std::string shown_to_caller = shown;
  ASSERT_TRUE(shown_to_caller.starts_with("\x1b[0m\x1b[2J"));
  shown_to_caller.insert(8, "\x1b[H");
  EXPECT_TRUE(InOrder(sent, {shown_to_caller, "\x1b[0m\x1b[2J\x1b[H", MenuBytes()}));
  EXPECT_TRUE(sent.ends_with(MenuBytes()));
  EXPECT_NE(h.console.RowText(12).find("Note To Next"), std::string::npos);
}

// With the flag clear and both files present, the files are shown untouched, even though the
// current note would produce different text. The file has no Ctrl-A, so no key is queued.
TEST_F(ViewNoteTest, UpToDateBulletinIsShownAsItIs) {
  GiveNote(false);
  h.dir.Write("NOTE.ANS", "the SysOp's own\r\n");
  h.dir.Write("NOTE.ASC", "plain\r\n");
  ASSERT_EQ(View(), -1);
  EXPECT_EQ(h.dir.Read("NOTE.ANS"), "the SysOp's own\r\n");
  EXPECT_TRUE(h.Sent().starts_with("the SysOp's own\r\n"));
}

// A missing file forces a rebuild even when the flag says the bulletin is current, and the file
// that was still there is replaced as well.
TEST_F(ViewNoteTest, EitherFileMissingRegeneratesBoth) {
  for (const char* missing : {"NOTE.ANS", "NOTE.ASC"}) {
    SCOPED_TRACE(missing);
    GiveNote(false);
    h.dir.Write("NOTE.ANS", "old ansi\r\n");
    h.dir.Write("NOTE.ASC", "old ascii\r\n");
    std::filesystem::remove(h.dir.File(missing));
    // Both rounds share one harness whose clock has moved on, so the key is timed from now and not
    // from zero.
    h.driver.Receive("\r", h.clock.MonotonicMs() + 500);  // after the display
    ASSERT_EQ(View(), -1) << h.Log();
    EXPECT_EQ(h.dir.Read("NOTE.ANS"), ExpectedAnsi());
    EXPECT_EQ(h.dir.Read("NOTE.ASC"), ExpectedAscii());
    h.Sent();
  }
}

// Emulations 1 and 2 both read the .ASC file, and no clear-screen sequence reaches them.
TEST_F(ViewNoteTest, AsciiCallersReadThePlainFileAndGetNoLogo) {
  for (uint8_t emulation : {uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(emulation));
    h.Remote(emulation);
    GiveNote(true);
    h.driver.Receive("\r", h.clock.MonotonicMs() + 500);  // after the display
    ASSERT_EQ(View(), -1);
    const std::string sent = h.Sent();
    const std::string shown = ExpectedAscii().substr(0, ExpectedAscii().size() - 1);
    EXPECT_TRUE(sent.starts_with(shown)) << testing::PrintToString(sent);
    EXPECT_TRUE(sent.ends_with(MenuBytes()));
    EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
  }
}

// --- bulletin files that cannot be written ---------------------------------

TEST_F(ViewNoteTest, UnwritableDirectoryNamesTheCallersOwnExtension) {
  struct Case {
    uint8_t emulation;
    std::string extension;
  };
  const Case cases[] = {{1, ""}, {2, ".ASC"}, {3, ".ANS"}, {4, ".MUS"}, {5, ".ANS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.emulation));
    test::DoorHarness fresh;
    fresh.Remote(c.emulation);
    StartVisitClock(fresh);
    fresh.Configure([&](setup::DoorConfig& conf) {
      conf.BulletinBaseName = fresh.dir.File("gone/NOTE");
    });
    const std::string name = fresh.session.Config().BulletinBaseName;
    fresh.door.Note.NoteExists = true;
    fresh.door.Note.CurrentNote.Lines[0] = "a line";
    fresh.driver.Receive("x", 500);
    ASSERT_EQ(ChooseView(fresh), -1);
    const std::string sent = fresh.Sent();
    const std::string message = "Unable to create " + name + c.extension + "!";
    EXPECT_NE(test::WithoutColours(sent).find(message), std::string::npos) << sent;
    EXPECT_NE(fresh.Log().find(".ANS!"), std::string::npos);
    if (c.emulation >= 3) {
      const int len = static_cast<int>(name.size());
      const std::string at = "\x1b[17;" + std::to_string((60 - len) / 2) + "f";
      EXPECT_TRUE(InOrder(sent, {at, "\x1b[18;37f" + kPause, Erase8(),
                                 at + std::string(static_cast<size_t>(len) + 22, ' ')}));
      EXPECT_TRUE(sent.ends_with(std::string(static_cast<size_t>(len) + 22, ' ')));
    } else {
      EXPECT_EQ(sent, message + "\r\n" + kAsciiPause + Erase8() + MenuBytesFor(c.emulation));
    }
  }
}

TEST_F(ViewNoteTest, StaleFlagSurvivesAFailedRegeneration) {
  GiveNote(true);
  h.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = h.dir.File("gone/NOTE"); });
  h.driver.Receive("x", 500);
  ASSERT_EQ(View(), -1);
  EXPECT_TRUE(h.door.Note.BulletinStale);
}

TEST_F(ViewNoteTest, FailurePauseComesBackAfterAChat) {
  GiveNote(true);
  h.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = h.dir.File("gone/NOTE"); });
  h.driver.Receive("\x03", 500);
  h.driver.Receive("x", 1500);
  ASSERT_EQ(View(), -1);
  EXPECT_EQ(Count(h.Sent(), "\x1b[18;37f" + kPause), 2u);
}

TEST_F(ViewNoteTest, BaseNameTooLongToCentreStartsAtTheEdge) {
  GiveNote(true);
  std::string name = h.dir.File("gone/");
  name += std::string(60 - name.size(), 'N');
  ASSERT_EQ(name.size(), 60u);
  h.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = name; });
  h.driver.Receive("x", 500);
  ASSERT_EQ(View(), -1);
  const std::string sent = h.Sent();
  // 82 characters from column 1: the 80th wraps, and a VT terminal is told
  // to go on at the start of the next row.
  const std::string text = "Unable to create " + name + ".ANS!";
  EXPECT_TRUE(
      InOrder(test::WithoutColours(sent),
              {"\x1b[17;1f" + text.substr(0, 80) + "\x1b[18;1H" + text.substr(80), "\x1b[18;37f",
               "\x1b[17;1f" + std::string(80, ' ') + "\x1b[18;1H" + std::string(2, ' ')}));
}

}  // namespace

namespace {

// --- who draws the menu again ---------------------------------------------

// The viewer only says whether its screens took the menu away; the main loop
// draws it. From the menu the caller gets the viewer's own bytes, then the
// menu where it is due, and nothing more.
struct MenuAfterViewCase {
  const char* name;
  uint8_t emulation;
  bool note;        // a note exists
  bool writable;    // its bulletin files can be written
  bool menu_again;  // what ViewNote answers
};

class ViewNoteMenuTest : public testing::TestWithParam<MenuAfterViewCase> {};

TEST_P(ViewNoteMenuTest, TheMainLoopDrawsTheMenuWhereTheViewerTookItAway) {
  const MenuAfterViewCase& c = GetParam();
  test::DoorHarness alone;
  const std::string base = alone.dir.File(c.writable ? "NOTE" : "gone/NOTE");
  if (c.writable) {
    alone.dir.Write("NOTE.ANS", "the bulletin\r\n");
    alone.dir.Write("NOTE.ASC", "the bulletin\r\n");
  }
  // Both doors alike, the bulletin's name included.
  auto prepare = [&](test::DoorHarness& run) {
    run.Remote(c.emulation);
    StartVisitClock(run);
    run.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = base; });
    run.door.Note.NoteExists = c.note;
    run.door.Note.CurrentNote.Lines[0] = "a line";
    run.door.Note.BulletinStale = false;
    // The pause, where the viewer shows one.
    if (!c.note || !c.writable) run.driver.Receive("x", 500);
  };
  prepare(alone);
  bool menu_again = !c.menu_again;
  ASSERT_EQ(alone.Run([&] { menu_again = app::ViewNote(alone.door); }), -1);
  EXPECT_EQ(menu_again, c.menu_again);

  test::DoorHarness chosen;
  prepare(chosen);
  ASSERT_EQ(ChooseView(chosen), -1);
  const std::string viewer = alone.Sent();
  EXPECT_EQ(chosen.Sent(), viewer + (c.menu_again ? MenuBytesFor(c.emulation) : std::string()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewNoteMenuTest,
    testing::Values(MenuAfterViewCase{"AnsiNoNote", 3, false, true, false},
                    MenuAfterViewCase{"AsciiNoNote", 1, false, true, true},
                    MenuAfterViewCase{"AnsiBulletin", 3, true, true, true},
                    MenuAfterViewCase{"AsciiBulletin", 1, true, true, true},
                    MenuAfterViewCase{"AnsiUnwritable", 3, true, false, false},
                    MenuAfterViewCase{"AsciiUnwritable", 1, true, false, true}),
    [](const testing::TestParamInfo<MenuAfterViewCase>& p) { return std::string(p.param.name); });

// --- publishing from the door ----------------------------------------------

TEST_F(ViewNoteTest, PublishingClearsTheStaleFlagOnlyOnSuccess) {
  GiveNote(true);
  h.door.Note.CurrentNote.Anonymous = 7;  // any non-zero value is anonymous
  app::WriteBulletins(h.session, h.door.Note, h.door.Data);
  EXPECT_FALSE(h.door.Note.BulletinStale);
  EXPECT_EQ(h.dir.Read("NOTE.ANS"), ExpectedAnsi());
  EXPECT_NE(h.dir.Read("NOTE.ASC").find("an anonymous user had this to say"), std::string::npos);

  h.door.Note.BulletinStale = true;
  h.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = h.dir.File("gone/NOTE"); });
  app::WriteBulletins(h.session, h.door.Note, h.door.Data);
  EXPECT_TRUE(h.door.Note.BulletinStale);
}

TEST_F(ViewNoteTest, NothingIsPublishedBeforeTheFirstNote) {
  // The plain leave confirmation publishes on every Yes, note or not.
  h.dir.Write("NOTE.ANS", "kept");
  app::WriteBulletins(h.session, h.door.Note, h.door.Data);
  EXPECT_EQ(h.dir.Read("NOTE.ANS"), "kept");
  EXPECT_FALSE(h.dir.Exists("NOTE.ASC"));
  EXPECT_FALSE(h.dir.Exists("LOG.TXT"));
}

}  // namespace
