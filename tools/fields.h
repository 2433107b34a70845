// SPDX-License-Identifier: MIT
// The fields of DEZEVOZ.CFG as dezevoz-config names them: each described
// once, by its name, its kind (which holds the member of the configuration
// it is and its limits) and a line of help. set reads values into them, show
// prints them, and --help lists them, all from the one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "setup/config.h"

namespace tools {

namespace field {

using Config = setup::DoorConfig;

// The kinds of field, each with the member it is and its limits; how each
// kind's values are typed, shown and described is in config_fields.cpp.

// Names and the BBS's name go to CP437 screens: typed and shown as UTF-8,
// stored in CP437.
struct Name {
  std::string Config::*member;
  size_t capacity;
};
// Paths are handed to this file system byte for byte, so they stay as typed.
struct Path {
  std::string Config::*member;
  size_t capacity;
};
// Whole numbers from 0 to the most the member holds; a speed in bits per
// second is one that a serial port should be able to run at.
struct Word {
  uint16_t Config::*member;
};
struct Speed {
  int32_t Config::*member;
};
// One of the 16 text colours, or one for each class of character.
struct Colour {
  uint8_t Config::*member;
};
struct Colours {
  std::array<uint8_t, 5> Config::*member;
};
struct Flag {
  bool Config::*member;
};
// One CP437 character, typed and shown as UTF-8.
struct Glyph {
  uint8_t Config::*member;
};

using Kind = std::variant<Name, Path, Word, Speed, Colour, Colours, Flag, Glyph>;

}  // namespace field

struct Field {
  std::string_view name;
  field::Kind kind;
  std::string_view help;
};

// Every field, in record order.
std::span<const Field> Fields();
// The field of that name, whatever its case; nullptr when there is none.
const Field* FindField(std::string_view name);

// Sets f from the text the SysOp typed; the reason when it is refused.
std::optional<std::string> Assign(setup::DoorConfig& c, const Field& f, std::string_view typed);
// f's value as show prints it after "NAME=".
std::string Shown(const setup::DoorConfig& c, const Field& f);
// What set says of f's value when it is in range but would still not work.
std::optional<std::string> Warning(const setup::DoorConfig& c, const Field& f);
// The fields' lines of --help.
std::string FieldsUsage();

}  // namespace tools
