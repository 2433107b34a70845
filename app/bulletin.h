// SPDX-License-Identifier: MIT
// The bulletin generator: the stored note as an ANSI and a plain file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/door_data.h"
#include "app/note.h"
#include "setup/config.h"
#include "setup/session.h"

namespace app {

// Colour codes of a note line (a backquote and one character) turned into
// ANSI colour sequences, or removed for plain text.
std::string ConvertColourCodes(std::string_view line);
std::string RemoveColourCodes(std::string_view line);
// Blanks in front of a centred note line: every backquote counts as taking
// two characters off its visible width.
int CentreIndent(std::string_view line);
// Each character in the colour of its class, as the .ANS file's fixed texts.
std::string ClassColoured(std::string_view text, const std::array<uint8_t, 5>& class_colours);

// The two files' bytes (pure). Any non-zero Anonymous reads as anonymous.
std::string BuildAnsiBulletin(const NoteRecord& note, std::string_view header,
                              std::string_view footer, const setup::DoorConfig& config);
std::string BuildAsciiBulletin(const NoteRecord& note, const setup::DoorConfig& config);

// Writes BulletinBaseName + ".ANS" and ".ASC"; true on success. Failures are
// logged.
bool WriteBulletinFiles(setup::Session& s, const NoteRecord& note, std::string_view header,
                        std::string_view footer);
// Removes what a write of the bulletins cut short by a kill left behind
// where they are written (which may be another directory than the door's).
void RemoveStaleBulletinTemporaries(const setup::Session& s);

// Regenerates the bulletin files from the stored note, in the SysOp's header
// and footer; clears BulletinStale on success. Nothing before a note exists.
void WriteBulletins(setup::Session& s, NoteState& note, const SysopData& data);
// Writes the bulletins when a note saved during the visit is not in them yet.
void PublishChangedNote(setup::Session& s, NoteState& note, const SysopData& data);

}  // namespace app
