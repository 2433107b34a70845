// SPDX-License-Identifier: MIT
#include "app/dialogs.h"
#include "app/note.h"
#include "setup/bulletin.h"

namespace app {

void WriteBulletins(Door& d) {
  // Before anyone has left a note the record is all zeros: publishing it
  // would show every caller a note from nobody on a day that never was.
  if (!d.Note.NoteExists) return;
  const NoteRecord& stored = d.Note.CurrentNote;
  setup::BulletinNote note;
  note.AuthorName = stored.AuthorName;
  note.Anonymous = stored.Anonymous != 0;
  note.DayText = DayNumberToText(stored.WrittenDay);
  note.Lines = stored.Lines;
  if (setup::WriteBulletins(d.Session, note, d.Data.HeaderText, d.Data.FooterText))
    d.Note.BulletinStale = false;
}

void PublishChangedNote(Door& d) {
  if (d.Note.BulletinStale) WriteBulletins(d);
}

}  // namespace app
