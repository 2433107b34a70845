// SPDX-License-Identifier: MIT
#include "app/bulletin.h"

#include <algorithm>

#include "dezevoz_version.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "term/output.h"

namespace app {

using namespace platform::literals;

namespace {

// ANSI colour digit of each of the eight PC colours (blue is 4, red is 1).
constexpr std::string_view kColourDigits = "04261537";
constexpr std::string_view kCodeCharacters = "123456789ABCDEF";
constexpr std::string_view kCrLf = "\r\n";

char ColourDigit(unsigned k) {
  return kColourDigits[k % 8];
}

// The sequence that the fixed texts and the colour codes use: light grey is
// a plain reset, so a BBS's own default colour shows through.
std::string ColourSequence(unsigned k) {
  if (k == 7) return "\x1b[0m";
  std::string seq = k < 7 ? "\x1b[0;3" : "\x1b[1;3";
  seq += ColourDigit(k);
  seq += 'm';
  return seq;
}

// The author's name keeps light grey as a real colour (ESC [0;37m), unlike
// the fixed texts.
std::string NameColourSequence(unsigned k) {
  std::string seq = k < 8 ? "\x1b[0;3" : "\x1b[1;3";
  seq += ColourDigit(k);
  seq += 'm';
  return seq;
}

// The PC colour a code character selects; 0 for none ("0", "G", ...).
unsigned CodeColour(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
  size_t p = kCodeCharacters.find(static_cast<char>(u));
  return p == std::string_view::npos ? 0 : static_cast<unsigned>(p + 1);
}

std::string CursorForward(int n) {
  return "\x1b[" + std::to_string(n) + "C";
}

// A blank and 78 single horizontal lines.
std::string Rule() {
  std::string rule = " ";
  for (int i = 0; i < 78; ++i) rule += "─"_cp;
  return rule;
}

bool IsShortNote(const NoteRecord& note) {
  return note.Lines[6].empty() && note.Lines[7].empty();
}

}  // namespace

std::string ConvertColourCodes(std::string_view line) {
  std::string out;
  unsigned current = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '`') {
      out += line[i];
      continue;
    }
    if (i + 1 == line.size()) break;
    unsigned p = CodeColour(line[++i]);
    if (p != 0 && p != current) {
      current = p;
      out += ColourSequence(p);
    }
  }
  return out;
}

std::string RemoveColourCodes(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '`')
      ++i;
    else
      out += line[i];
  }
  return out;
}

int CentreIndent(std::string_view line) {
  auto backquotes = static_cast<int>(std::count(line.begin(), line.end(), '`'));
  int visible = static_cast<int>(line.size()) - 2 * backquotes;
  // A record's lines are at most 60 wide; anything wider starts at the edge.
  return std::max(0, (80 - visible) / 2);
}

std::string ClassColoured(std::string_view text, const std::array<uint8_t, 5>& class_colours) {
  std::string out;
  int current = 0;
  for (char c : text) {
    int k = term::ClassColour(class_colours, static_cast<uint8_t>(c));
    if (k >= 0 && k != current) {
      current = k;
      out += ColourSequence(static_cast<unsigned>(k));
    }
    out += c;
  }
  return out;
}

std::string BuildAsciiBulletin(const NoteRecord& note, const setup::DoorConfig& config) {
  const std::string rule = Rule();
  std::string out;
  out += "\x0c";
  out += rule;
  out += kCrLf;
  out += "             Qel Note to the Next User v";
  out += DoorVersion;
  out += "  ■  by the DezEvoz developers"_cp;
  out += kCrLf;
  out += rule;
  out += "\r\n\r\n";

  if (config.CentreBulletin) {
    int w = note.Anonymous != 0 ? 30 : 47 - static_cast<int>(note.AuthorName.size());
    out += std::string(static_cast<size_t>(std::max(0, w / 2)), ' ');
    out += "On ";
  } else {
    out += "  On ";
  }
  out += DayNumberToText(note.WrittenDay);
  out += ", ";
  out += note.Anonymous != 0 ? std::string("an anonymous user") : note.AuthorName;
  out += " had this to say...\r\n\r\n";

  for (const std::string& line : note.Lines) {
    if (line.empty()) continue;
    if (config.CentreBulletin)
      out += std::string(static_cast<size_t>(CentreIndent(line)), ' ');
    else
      out += "   ";
    out += RemoveColourCodes(line);
    out += kCrLf;
  }

  out += kCrLf;
  out += rule;
  out += "\r\n\r\n";
  out += std::string(23, ' ');
  out += "-=> Press [ENTER] to continue <=-\x01";
  return out;
}

std::string BuildAnsiBulletin(const NoteRecord& note, std::string_view header,
                              std::string_view footer, const setup::DoorConfig& config) {
  const auto& colours = config.ClassColours;
  std::string out = "\x1b[0m\x1b[2J";
  // A short note sits one row lower in the SysOp's frame.
  if (IsShortNote(note)) out += kCrLf;
  out += header;
  out += "\x1b[B\x1b[19C";
  out += ClassColoured("DezEvoz v" + std::string(DoorVersion) +
                           std::string(" ∙ (C) 2026 DezEvoz Developers"_cp),
                       colours);
  out += kCrLf;
  out += kCrLf;

  int step = note.Anonymous != 0 ? 16 : (49 - static_cast<int>(note.AuthorName.size())) / 2;
  out += CursorForward(std::max(0, step));
  out += ClassColoured("On " + DayNumberToText(note.WrittenDay) + ", ", colours);
  if (note.Anonymous != 0) {
    out += ClassColoured("An Anonymous User", colours);
  } else {
    out += NameColourSequence(config.NameColour);
    out += note.AuthorName;
  }
  out += ClassColoured(" Had This To Say:", colours);
  out += config.NoteTextColour < 8 ? "\x1b[0;" : "\x1b[1;";
  out += '3';
  out += ColourDigit(config.NoteTextColour);
  out += "m\x1b[B";
  out += kCrLf;

  for (const std::string& line : note.Lines) {
    if (line.empty()) continue;
    if (config.CentreBulletin)
      out += CursorForward(CentreIndent(line));
    else
      out += std::string(10, ' ');
    out += ConvertColourCodes(line);
    out += kCrLf;
  }

  out += kCrLf;
  out += footer;
  out += kCrLf;
  out +=
      "\x1b[23C\x1b[0;1;34m-=> \x1b[37mPress \x1b[0m[\x1b[1;36mENTER\x1b[0m] \x1b[1mto Continue "
      "\x1b[34m<=-\x1b[0m\x01";
  return out;
}

// Both files are built first and each replaces its predecessor in one rename,
// so a BBS showing a bulletin never catches half a file and a failure keeps
// the previous one. The .ANS goes first: when the .ASC then fails, the .ANS
// already shows the new note rather than being left empty.
bool WriteBulletinFiles(setup::Session& s, const NoteRecord& note, std::string_view header,
                        std::string_view footer) {
  const std::string& base = s.Config().BulletinBaseName;
  const std::string ansi = BuildAnsiBulletin(note, header, footer, s.Config());
  const std::string ascii = BuildAsciiBulletin(note, s.Config());

  // The BBS and the SysOp may name the files in any case; the one already
  // there is the one to replace.
  if (platform::ReplaceFileAtomically(platform::ResolveCaseInsensitive(base + ".ANS"), ansi) != 0) {
    s.LogWrite("Unable to create " + platform::EscapedText(base) + ".ANS!");
    return false;
  }
  if (platform::ReplaceFileAtomically(platform::ResolveCaseInsensitive(base + ".ASC"), ascii) !=
      0) {
    s.LogWrite("Unable to create " + platform::EscapedText(base) + ".ASC!");
    return false;
  }
  return true;
}

void RemoveStaleBulletinTemporaries(const setup::Session& s) {
  const std::string& base = s.Config().BulletinBaseName;
  // Under the name the files are replaced by, whatever its case.
  for (const char* extension : {".ANS", ".ASC"})
    platform::RemoveStaleTemporaries(platform::ResolveCaseInsensitive(base + extension));
}

void WriteBulletins(setup::Session& s, NoteState& note, const SysopData& data) {
  // Before anyone has left a note the record is all zeros: publishing it
  // would show every caller a note from nobody on a day that never was.
  if (!note.NoteExists) return;
  if (WriteBulletinFiles(s, note.CurrentNote, data.HeaderText, data.FooterText))
    note.BulletinStale = false;
}

void PublishChangedNote(setup::Session& s, NoteState& note, const SysopData& data) {
  if (note.BulletinStale) WriteBulletins(s, note, data);
}

}  // namespace app
