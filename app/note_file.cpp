// SPDX-License-Identifier: MIT
// The note file "DEZEVOZ.DAT": one 524-byte record, read at start and
// rewritten on every save.
#include <cerrno>
#include <string>

#include "app/bulletin.h"
#include "app/note_file.h"
#include "app/sysop_files.h"
#include "platform/files.h"
#include "platform/program.h"
#include "term/time_of_day.h"

namespace app {

namespace {

std::string NoteFilePath(const Door& d) {
  return d.Session.DoorDirectory() + "DEZEVOZ.DAT";
}

[[noreturn]] void FileFailed(int err, bool writing, std::string_view operation,
                             const std::string& path) {
  platform::RaiseFileFatal(err, writing, operation, path);
}

}  // namespace

void LoadNote(Door& d) {
  const std::string path = NoteFilePath(d);
  // A save cut short by a kill leaves its temporary files behind, the
  // note's and the bulletins'; nothing else ever takes them away.
  platform::RemoveStaleTemporaries(path);
  RemoveStaleBulletinTemporaries(d.Session);
  errno = 0;
  std::optional<std::string> bytes = platform::ReadFilePrefix(path, kNoteRecordSize);
  if (!bytes) {
    // No note has been left yet. Creating never truncates: a file that exists
    // but cannot be read must keep its note and end the visit instead.
    errno = 0;
    if (!platform::CreateEmptyFile(path)) FileFailed(errno, true, "create", path);
    errno = 0;
    bytes = platform::ReadFilePrefix(path, kNoteRecordSize);
    // A link or a special file under the note's name is a damaged note file:
    // never shown to the caller, never written through.
    if (!bytes) {
      const int err = errno;
      LogRefusedFile(d, "DEZEVOZ.DAT", err);
      FileFailed(err, false, "read", path);
    }
  }
  d.Note.NoteExists = true;
  if (bytes->size() >= kNoteRecordSize) {
    d.Note.CurrentNote = DecodeNoteRecord(*bytes);
  } else {
    d.Note.NoteExists = false;
  }
}

void StoreNote(Door& d, const NoteRecord& edited) {
  // A save that fails ends the visit with the note on disk unchanged; what
  // the end of the visit publishes must be that note, not the lost one.
  const NoteState before = d.Note;
  d.Note.BulletinStale = true;
  d.Note.NoteExists = true;
  // Through the codec, so the note in memory is exactly the one on disk.
  NoteRecord note = DecodeNoteRecord(std::string_view(
      reinterpret_cast<const char*>(EncodeNoteRecord(edited).data()), kNoteRecordSize));
  note.AuthorName = d.Caller().UserName.substr(0, kAuthorNameLength);
  const platform::DateTime now = term::TimeOfDay(d.Term);
  note.WrittenDay =
      DateToDayNumber(static_cast<uint16_t>(now.year), static_cast<uint16_t>(now.month),
                      static_cast<uint16_t>(now.day));
  d.Note.CurrentNote = std::move(note);
  try {
    WriteNoteFile(d);
  } catch (...) {
    d.Note = before;
    throw;
  }
}

void WriteNoteFile(Door& d) {
  d.Session.LogWrite("User left note to next user.");
  const auto record = EncodeNoteRecord(d.Note.CurrentNote);
  // Replaced, never rewritten in place: a crash or a full disk mid-save
  // leaves the previous note whole, not a short or mixed file.
  const std::string path = NoteFilePath(d);
  const int err = platform::ReplaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  if (err != 0) FileFailed(err, true, "replace", path);
}

}  // namespace app
