// SPDX-License-Identifier: MIT
// The main menu's View: the bulletin the BBS shows, made afresh when the note
// changed or a file is missing.
#include "app/viewer.h"

#include <string>

#include "app/bulletin.h"
#include "app/logo.h"
#include "term/display.h"
#include "term/output.h"

namespace app {

namespace {

// The pause at the foot of the frame; a SysOp chat wipes it, so it comes back
// where it was until a real key ends it.
void PauseInFrame(term::Terminal& t) {
  uint8_t key = 0;
  do {
    term::MoveCursor(t, 37, 18);
    key = term::PausePrompt(t);
  } while (key == 3);
}

bool BulletinsExist(const std::string& base) {
  return term::FileExists(base + ".ASC") && term::FileExists(base + ".ANS");
}

}  // namespace

bool ViewNote(Door& d) {
  term::Terminal& t = d.Term;
  if (!d.Note.NoteExists) {
    if (d.IsAnsi()) {
      term::MoveCursor(t, 26, 17);
      term::WriteClassColoured(t, "No Note Has Been Written Yet.");
      PauseInFrame(t);
      term::MoveCursor(t, 26, 17);
      term::WriteText(t, std::string(29, ' '));
      return false;
    }
    term::WriteLine(t, "No note has been written yet.");
    term::PausePrompt(t);
    return true;
  }

  const std::string& base = d.Config().BulletinBaseName;
  if (d.Note.BulletinStale || !BulletinsExist(base)) WriteBulletins(d.Session, d.Note, d.Data);
  if (BulletinsExist(base)) {
    // A caller of the lowest level reads bare-named display files, and the
    // bulletin has none: the plain file is the one such a terminal can show.
    term::ShowDisplayFile(t, d.Caller().Emulation <= 1 ? base + ".ASC" : base);
    if (d.IsAnsi()) ShowAnsiLogo(d);
    return true;
  }

  const int len = static_cast<int>(base.size());
  // Centred over the frame; a name too long to centre starts at the edge.
  const int column = len > 58 ? 1 : (60 - len) / 2;
  if (d.IsAnsi()) term::MoveCursor(t, column, 17);
  term::WriteClassColoured(
      t, "Unable to create " + base + term::DisplayExtensionFor(d.Caller().Emulation) + "!");
  if (d.IsAnsi()) {
    PauseInFrame(t);
    term::MoveCursor(t, column, 17);
    term::WriteText(t, term::PadRight("", static_cast<size_t>(len) + 22));
    return false;
  }
  term::WriteLine(t, "");
  term::PausePrompt(t);
  return true;
}

}  // namespace app
