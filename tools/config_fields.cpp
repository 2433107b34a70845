// SPDX-License-Identifier: MIT
// The table of the configuration's fields, and what each kind of field does
// with a value typed, shown or described.
#include <algorithm>
#include <charconv>
#include <concepts>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>

#include "comm/line_driver.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "tools/fields.h"

namespace tools {

namespace {

using field::Config;

// In record order.
constexpr Field kFields[] = {
    {"SysopName", field::Name{&Config::SysopName, setup::kSysopNameCapacity}, "the SysOp's name"},
    {"BbsName", field::Name{&Config::BbsName, setup::kBbsNameCapacity}, "the BBS's name"},
    {"MinWriteSecurity", field::Word{&Config::MinWriteSecurity},
     "lowest security that may leave a note"},
    {"NoteTextColour", field::Colour{&Config::NoteTextColour}, "note lines in the .ANS bulletin"},
    {"AllowAnonymous", field::Flag{&Config::AllowAnonymous},
     "callers may leave a note anonymously"},
    {"BulletinBaseName", field::Path{&Config::BulletinBaseName, setup::kPathCapacity},
     "bulletin files, without .ANS / .ASC"},
    {"FilterEnabled", field::Flag{&Config::FilterEnabled},
     "mask the words of DEZEVOZ.FLT in notes"},
    {"FilterChar", field::Glyph{&Config::FilterChar}, "mask; @ = one of !@#$^&* at random"},
    {"LogFileName", field::Path{&Config::LogFileName, setup::kPathCapacity},
     "activity log; empty = no log"},
    {"ClassColours", field::Colours{&Config::ClassColours},
     "upper, lower, digit, punctuation, other"},
    {"NameColour", field::Colour{&Config::NameColour}, "author's name in the .ANS bulletin"},
    {"LockedBaudRate", field::Speed{&Config::LockedBaudRate}, "port speed; 0 = the caller's"},
    {"InactivityTimeout", field::Word{&Config::InactivityTimeout},
     "idle seconds before ejection; 0 = never"},
    {"StatusLineEnabled", field::Flag{&Config::StatusLineEnabled},
     "status and help line on the local screen"},
    {"CentreBulletin", field::Flag{&Config::CentreBulletin},
     "centre the bulletin's title and note"},
    {"HangupAllowed", field::Flag{&Config::HangupAllowed},
     "offer the hang-up item in the main menu"},
};

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

std::optional<long long> WholeNumber(std::string_view s) {
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<uint8_t> ColourNumber(std::string_view s) {
  auto v = WholeNumber(s);
  if (!v || *v < 0 || *v > 15) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<bool> Boolean(std::string_view s) {
  for (std::string_view yes : {"yes", "true", "1"})
    if (platform::SameNameIgnoringCase(s, yes)) return true;
  for (std::string_view no : {"no", "false", "0"})
    if (platform::SameNameIgnoringCase(s, no)) return false;
  return std::nullopt;
}

// Text as stored (bytes is nullopt when what was typed has no stored form).
std::optional<std::string> SetText(std::string& value, const std::optional<std::string>& bytes,
                                   size_t capacity) {
  if (!bytes) return "has a character the door's screens cannot show";
  if (HasControl(*bytes)) return "must not hold control characters";
  if (bytes->size() > capacity)
    return "is " + std::to_string(bytes->size()) + " characters long; at most " +
           std::to_string(capacity) + " fit";
  value = *bytes;
  return std::nullopt;
}

// What each kind does with a value: Set reads what the SysOp typed into the
// configuration (the reason when it is refused, leaving the configuration
// as it was), Get shows it, Describe says in --help what may be typed, and
// a kind that has WarningOf says when a value in range would still not work.

std::optional<std::string> Set(const field::Name& k, Config& c, std::string_view typed) {
  return SetText(c.*k.member, platform::Utf8ToCp437(typed), k.capacity);
}
std::string Get(const field::Name& k, const Config& c) {
  return platform::Cp437ToUtf8(c.*k.member);
}
std::string Describe(const field::Name& k) {
  return "text, up to " + std::to_string(k.capacity);
}

std::optional<std::string> Set(const field::Path& k, Config& c, std::string_view typed) {
  return SetText(c.*k.member, std::string(typed), k.capacity);
}
std::string Get(const field::Path& k, const Config& c) {
  return c.*k.member;
}
std::string Describe(const field::Path& k) {
  return "text, up to " + std::to_string(k.capacity);
}
// The door makes no directories: a file in one that is not there cannot be
// written.
std::optional<std::string> WarningOf(const field::Path& k, const Config& c, std::string_view name) {
  const std::string& value = c.*k.member;
  if (value.empty()) return std::nullopt;
  std::string parent = platform::DirectoryWithoutSeparator(platform::DirectoryOf(value));
  if (parent.empty()) parent = ".";
  std::error_code ec;
  if (std::filesystem::is_directory(parent, ec)) return std::nullopt;
  return std::string(name) + " " + value + " is in " + parent +
         ", which does not exist; make it before the door runs";
}

// Word and Speed alike.
template <typename Kind>
requires std::same_as<Kind, field::Word> || std::same_as<Kind, field::Speed>
    std::optional<std::string> Set(const Kind& k, Config& c, std::string_view typed) {
  using T = std::remove_reference_t<decltype(c.*k.member)>;
  constexpr long long kMost = std::numeric_limits<T>::max();
  const auto v = WholeNumber(typed);
  if (!v || *v < 0 || *v > kMost)
    return "must be a whole number from 0 to " + std::to_string(kMost);
  c.*k.member = static_cast<T>(*v);
  return std::nullopt;
}
// Word, Speed and Colour alike.
template <typename Kind>
requires std::same_as<Kind, field::Word> || std::same_as<Kind, field::Speed> ||
    std::same_as<Kind, field::Colour>
        std::string Get(const Kind& k, const Config& c) {
  return std::to_string(c.*k.member);
}
std::string Describe(const field::Word&) {
  return "0-65535";
}
std::string Describe(const field::Speed&) {
  return "bps";
}
std::optional<std::string> WarningOf(const field::Speed& k, const Config& c,
                                     std::string_view name) {
  const int32_t speed = c.*k.member;
  if (speed == 0 || std::find(std::begin(comm::kLineSpeeds), std::end(comm::kLineSpeeds), speed) !=
                        std::end(comm::kLineSpeeds))
    return std::nullopt;
  std::string speeds;
  for (int32_t s : comm::kLineSpeeds) speeds += (speeds.empty() ? "" : " ") + std::to_string(s);
  return std::string(name) + " " + std::to_string(speed) +
         " is not a speed a serial port can be set to (" + speeds +
         "); a serial line runs at 19200 instead";
}

std::optional<std::string> Set(const field::Colour& k, Config& c, std::string_view typed) {
  const auto v = ColourNumber(typed);
  if (!v) return "must be a colour number from 0 to 15";
  c.*k.member = *v;
  return std::nullopt;
}
std::string Describe(const field::Colour&) {
  return "colour 0-15";
}

std::optional<std::string> Set(const field::Colours& k, Config& c, std::string_view typed) {
  constexpr std::string_view kRefused = "must be 5 colour numbers from 0 to 15, like 15,7,14,9,11";
  std::array<uint8_t, 5> colours{};
  size_t n = 0;
  std::string_view rest = typed;
  while (true) {
    const size_t comma = rest.find(',');
    const auto v = ColourNumber(rest.substr(0, comma));
    if (!v || n == colours.size()) return std::string(kRefused);
    colours[n++] = *v;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (n != colours.size()) return std::string(kRefused);
  c.*k.member = colours;
  return std::nullopt;
}
std::string Get(const field::Colours& k, const Config& c) {
  std::string out;
  for (uint8_t v : c.*k.member) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}
std::string Describe(const field::Colours&) {
  return "c,c,c,c,c";
}

std::optional<std::string> Set(const field::Flag& k, Config& c, std::string_view typed) {
  const auto v = Boolean(typed);
  if (!v) return "must be yes or no (also true/false, 1/0)";
  c.*k.member = *v;
  return std::nullopt;
}
std::string Get(const field::Flag& k, const Config& c) {
  return c.*k.member ? "yes" : "no";
}
std::string Describe(const field::Flag&) {
  return "yes/no";
}

std::optional<std::string> Set(const field::Glyph& k, Config& c, std::string_view typed) {
  const auto bytes = platform::Utf8ToCp437(typed);
  if (!bytes || bytes->size() != 1 || HasControl(*bytes))
    return "must be exactly one printable character";
  c.*k.member = static_cast<uint8_t>((*bytes)[0]);
  return std::nullopt;
}
// A control byte, which set never stores, is shown by number.
std::string Get(const field::Glyph& k, const Config& c) {
  const uint8_t v = c.*k.member;
  if (v < 32 || v == 127) return "(byte " + std::to_string(v) + ")";
  return platform::Cp437ToUtf8(std::string(1, static_cast<char>(v)));
}
std::string Describe(const field::Glyph&) {
  return "one character";
}

}  // namespace

std::span<const Field> Fields() {
  return kFields;
}

const Field* FindField(std::string_view name) {
  for (const Field& f : kFields)
    if (platform::SameNameIgnoringCase(f.name, name)) return &f;
  return nullptr;
}

std::optional<std::string> Assign(setup::DoorConfig& c, const Field& f, std::string_view typed) {
  return std::visit([&](const auto& kind) { return Set(kind, c, typed); }, f.kind);
}

std::string Shown(const setup::DoorConfig& c, const Field& f) {
  return std::visit([&](const auto& kind) { return Get(kind, c); }, f.kind);
}

std::optional<std::string> Warning(const setup::DoorConfig& c, const Field& f) {
  return std::visit(
      [&](const auto& kind) -> std::optional<std::string> {
        if constexpr (requires { WarningOf(kind, c, f.name); })
          return WarningOf(kind, c, f.name);
        else
          return std::nullopt;
      },
      f.kind);
}

// NAME, its kind and its help, each in a column of its own.
std::string FieldsUsage() {
  std::string u;
  for (const Field& f : kFields) {
    std::string line = "  " + std::string(f.name);
    line.resize(21, ' ');
    line += std::visit([](const auto& kind) { return Describe(kind); }, f.kind);
    line.resize(39, ' ');
    u += line + std::string(f.help) + "\n";
  }
  return u;
}

}  // namespace tools
