// SPDX-License-Identifier: MIT
#include "setup/dropfile.h"

#include <string>
#include <string_view>

#include "platform/files.h"
#include "setup/config.h"

namespace setup {

namespace {

inline constexpr size_t kUserNameCapacity = 30;

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
char ToUpper(char c) {
  return IsLower(c) ? static_cast<char>(c - 32) : c;
}
char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c + 32) : c;
}

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpper(c);
  return out;
}

std::string Cut(std::string s, size_t capacity) {
  if (s.size() > capacity) s.resize(capacity);
  return s;
}

std::string TrimTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string TrimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Decimal digits and nothing else but blanks around them.
bool IsBareNumber(std::string_view s) {
  const std::string digits = TrimBlanks(s);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

// DORINFO's number lines: one leading blank off, all trailing blanks off.
std::string DorinfoValue(std::string s) {
  if (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return TrimTrailingBlanks(std::move(s));
}

void SkipLines(platform::LineReader& in, int count) {
  for (int i = 0; i < count; ++i) in.NextOrEmpty();
}

// A DORINFO graphics value outside -1..3 names no level the door knows; such
// a caller gets plain ASCII, the level any terminal can show, as DOOR.SYS does
// with a graphics line it does not know.
uint8_t DorinfoEmulation(int32_t graphics) {
  if (graphics < -1 || graphics > 3) return 1;
  return static_cast<uint8_t>(graphics + 2);
}

// DOOR32.SYS levels: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP. The door speaks no
// Avatar, but an Avatar terminal understands ANSI, so it gets the ANSI screens.
uint8_t Door32Emulation(int32_t level) {
  switch (level) {
    case 1:
    case 2:
      return 3;
    case 3:
      return 5;
    default:
      return 1;
  }
}

// The length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  char32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  char32_t cp = b & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Only a name with some non-ASCII and nothing but well-formed sequences is
// read as UTF-8; a CP437 name almost never passes for one.
bool IsUtf8Text(std::string_view s) {
  bool multibyte = false;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceAt(s, i);
    if (n == 0) return false;
    multibyte = true;
    i += n;
  }
  return multibyte;
}

}  // namespace

std::string WithoutControlCharacters(std::string_view s) {
  const bool utf8 = IsUtf8Text(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 32 || b == 127) continue;
    if (utf8 && b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string ProperCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const bool starts_word = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
    out[i] = starts_word ? ToUpper(out[i]) : ToLower(out[i]);
  }
  return out;
}

void ParseDoorSys(std::string_view bytes, CallerInfo& caller) {
  platform::LineReader in{std::string(bytes)};

  // "COM1:" -> "1": the port name's letters and its colon go.
  std::string port = in.NextOrEmpty();
  port.erase(0, 3);
  if (!port.empty()) port.pop_back();
  caller.ComPort = static_cast<uint8_t>(ParseNumber(port));
  caller.LocalMode = caller.ComPort == 0;

  caller.BaudRate = ParseNumber(in.NextOrEmpty());
  SkipLines(in, 7);
  caller.UserName = Cut(ProperCase(WithoutControlCharacters(in.NextOrEmpty())), kUserNameCapacity);
  SkipLines(in, 4);
  caller.UserSecurity = static_cast<uint16_t>(ParseNumber(in.NextOrEmpty()));
  SkipLines(in, 3);
  caller.TimeLeft = static_cast<int16_t>(ParseNumber(in.NextOrEmpty()));

  const std::string graphics = in.NextOrEmpty();
  caller.Emulation = graphics == "GR" ? 3 : graphics == "RIP" ? 5 : 1;
}

void ParseDorinfo(std::string_view bytes, CallerInfo& caller) {
  platform::LineReader in{std::string(bytes)};
  caller.LocalMode = false;
  SkipLines(in, 3);

  const std::string port = in.NextOrEmpty();
  caller.ComPort = port.size() < 4 ? 0 : static_cast<uint8_t>(ParseNumber(port.substr(3, 1)));
  if (caller.ComPort == 0) caller.LocalMode = true;

  // "38400 BAUD,N,8,1": the speed is what stands before the blank before BAUD.
  // Some hosts write the speed alone ("57600"): a line that is only digits
  // is that speed, and a caller on the line at it.
  const std::string speed_line = UpperText(in.NextOrEmpty());
  const size_t baud = speed_line.find("BAUD");
  std::string speed;
  if (baud != std::string::npos && baud >= 2) speed = speed_line.substr(0, baud - 1);
  if (baud == std::string::npos && IsBareNumber(speed_line)) speed = TrimBlanks(speed_line);
  if (!speed.empty() && speed.front() == ' ') speed.erase(0, 1);
  caller.BaudRate = ParseNumber(speed);
  if (speed == "LOCA" || speed == "LOCAL" || caller.BaudRate == 0) caller.LocalMode = true;

  SkipLines(in, 1);
  const std::string first = WithoutControlCharacters(in.NextOrEmpty());
  const std::string last = WithoutControlCharacters(in.NextOrEmpty());
  caller.UserName = Cut(TrimTrailingBlanks(ProperCase(first + " " + last)), kUserNameCapacity);

  SkipLines(in, 1);
  caller.Emulation = DorinfoEmulation(ParseNumber(DorinfoValue(in.NextOrEmpty())));
  caller.UserSecurity = static_cast<uint16_t>(ParseNumber(DorinfoValue(in.NextOrEmpty())));
  caller.TimeLeft = static_cast<int16_t>(ParseNumber(DorinfoValue(in.NextOrEmpty())));
}

void ParseDoor32Sys(std::string_view bytes, CallerInfo& caller) {
  platform::LineReader in{std::string(bytes)};
  caller.CommType = ParseNumber(in.NextOrEmpty());
  caller.LocalMode = caller.CommType == 0;
  caller.CommHandle = ParseNumber(in.NextOrEmpty());
  caller.BaudRate = ParseNumber(in.NextOrEmpty());
  SkipLines(in, 2);  // BBS name, user record number
  caller.UserName = Cut(ProperCase(WithoutControlCharacters(in.NextOrEmpty())), kUserNameCapacity);
  SkipLines(in, 1);  // alias
  caller.UserSecurity = static_cast<uint16_t>(ParseNumber(in.NextOrEmpty()));
  caller.TimeLeft = static_cast<int16_t>(ParseNumber(in.NextOrEmpty()));
  caller.Emulation = Door32Emulation(ParseNumber(in.NextOrEmpty()));
  caller.NodeNumber = static_cast<uint8_t>(ParseNumber(in.NextOrEmpty()));
}

}  // namespace setup
