// SPDX-License-Identifier: MIT
// The bulletin generator: the stored note as an ANSI and a plain file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "setup/config.h"

namespace setup {

class Session;

// What the generator needs of the stored note.
struct BulletinNote {
  std::string AuthorName;  // at most 30
  bool Anonymous = false;
  std::string DayText;  // DD-Mon-YY
  std::array<std::string, 8> Lines;
};

// Colour codes of a note line (a backquote and one character) turned into
// ANSI colour sequences, or removed for plain text.
std::string ConvertColourCodes(std::string_view line);
std::string RemoveColourCodes(std::string_view line);
// Blanks in front of a centred note line: every backquote counts as taking
// two characters off its visible width.
int CentreIndent(std::string_view line);
// Each character in the colour of its class, as the .ANS file's fixed texts.
std::string ClassColoured(std::string_view text, const std::array<uint8_t, 5>& class_colours);

// The two files' bytes (pure).
std::string BuildAnsiBulletin(const BulletinNote& note, std::string_view header,
                              std::string_view footer, const DoorConfig& config);
std::string BuildAsciiBulletin(const BulletinNote& note, const DoorConfig& config);

// Writes BulletinBaseName + ".ANS" and ".ASC"; true on success (the caller
// then clears BulletinStale). Failures are logged.
bool WriteBulletins(Session& s, const BulletinNote& note, std::string_view header,
                    std::string_view footer);
// Removes what a write of the bulletins cut short by a kill left behind
// where they are written (which may be another directory than the door's).
void RemoveStaleBulletinTemporaries(const Session& s);

}  // namespace setup
