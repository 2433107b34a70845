// SPDX-License-Identifier: MIT
// The note record from any 524 bytes: every field within its capacity, and
// what is decoded encodes to a record that decodes to the same note.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/note.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < app::kNoteRecordSize) return 0;
  const app::NoteRecord note =
      app::DecodeNoteRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  if (note.AuthorName.size() > app::kAuthorNameLength) std::abort();
  for (const std::string& line : note.Lines)
    if (line.size() > app::kNoteLineLength) std::abort();
  const auto bytes = app::EncodeNoteRecord(note);
  const app::NoteRecord again = app::DecodeNoteRecord(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (again.AuthorName != note.AuthorName || again.Anonymous != note.Anonymous ||
      again.WrittenDay != note.WrittenDay || again.Lines != note.Lines)
    std::abort();
  return 0;
}
