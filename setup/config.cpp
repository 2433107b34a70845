// SPDX-License-Identifier: MIT
#include "setup/config.h"

#include <cstring>
#include <optional>

#include "platform/program.h"

namespace setup {

namespace {

// Where each file field lives in the 255-byte record.
namespace offset {
// A text field takes one length byte plus its capacity, a word two bytes and a long four. Bytes
// 191-192, 197-200 and 206 onwards belong to no field here; encoding leaves them zero.
inline constexpr size_t kFormat = 0, kSysopName = 1, kBbsName = 28, kMinWriteSecurity = 57,
                        kNoteTextColour = 59, kAllowAnonymous = 60, kBulletinBaseName = 61,
                        kFilterEnabled = 122, kFilterChar = 123, kLogFileName = 124,
                        kClassColours = 185, kNameColour = 190, kLockedBaudRate = 193,
                        kInactivityTimeout = 201, kStatusLineEnabled = 203, kCentreBulletin = 204,
                        kHangupAllowed = 205;
}

// Ties each capacity to the layout: the length byte at 1 and 26 characters end just before 28,
// where the next field starts. Changing a capacity alone stops the build instead of letting fields
// overlap.
static_assert(offset::kSysopName + 1 + kSysopNameCapacity == offset::kBbsName);
static_assert(offset::kBbsName + 1 + kBbsNameCapacity == offset::kMinWriteSecurity);
static_assert(offset::kBulletinBaseName + 1 + kPathCapacity == offset::kFilterEnabled);
static_assert(offset::kLogFileName + 1 + kPathCapacity == offset::kClassColours);
static_assert(offset::kHangupAllowed < kConfigRecordSize);

// The cast keeps bytes above 127 from turning negative where char is signed. The index is not
// checked, so the caller must have checked the length first.
uint8_t ByteAt(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]);
}

// Low byte first: 0x2C followed by 0x01 gives 300.
uint16_t Word(std::string_view b, size_t at) {
  return static_cast<uint16_t>(ByteAt(b, at) | ByteAt(b, at + 1) << 8);
}

// Assembled in unsigned arithmetic so that the top byte can be shifted into the sign bit; four
// bytes of 0xFF give -1.
int32_t Long(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ByteAt(b, at + i)) << (8 * i);
  return static_cast<int32_t>(v);
}

// A length byte larger than the capacity is cut to the capacity, so a bad
// length never reaches into the next field.
std::string Text(std::string_view b, size_t at, size_t capacity) {
  size_t len = ByteAt(b, at);
  if (len > capacity) len = capacity;
  return std::string(b.substr(at + 1, len));
}

void PutWord(std::string& r, size_t at, uint16_t v) {
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>(v >> 8);
}

void PutLong(std::string& r, size_t at, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) r[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Text beyond the capacity is cut, and bytes after a shorter text are left as they were, so a
// clean tail relies on the record starting out zeroed. Capacities must stay below 256 to fit the
// length byte.
void PutText(std::string& r, size_t at, size_t capacity, std::string_view s) {
  size_t len = s.size() < capacity ? s.size() : capacity;
  r[at] = static_cast<char>(len);
  std::memcpy(r.data() + at + 1, s.data(), len);
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return std::nullopt;

  uint64_t value = 0;
  if (text[i] == '$') {
    // Hex spells a 32-bit pattern, so $FFFFFFFF is -1.
    if (++i >= text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      value = value << 4 | static_cast<uint64_t>(d);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    auto pattern = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                       : static_cast<int64_t>(value));
}

int32_t ParseNumber(std::string_view text) {
  return NumberValue(text).value_or(0);
}

namespace {

// A descriptor named by /H or /I: a number by the switches' rule, 0 or more.
std::optional<int> Descriptor(std::string_view value) {
  const std::optional<int32_t> n = NumberValue(value);
  if (!n || *n < 0) return std::nullopt;
  return *n;
}

std::string NoDescriptor(char letter) {
  return std::string("/") + letter + " names no descriptor; give the caller's socket as /" +
         letter + "<n>.";
}

constexpr const char* kNoHostPort = "/S names no port; give it as /S<port> or /S<address>:<port>.";

// What is wrong with the last /H, /I and /S given. A value that names no
// line must not be taken for descriptor 0, nor leave the drop file's port
// (a local COM0:, a serial COM1:) to serve a caller the BBS put elsewhere.
struct LineSwitchErrors {
  std::string socket_error, raw_socket_error, host_error;
};

// The switches that name the caller's line and how it speaks; false for a
// letter that is none of them.
bool TakeLineSwitch(char letter, std::string_view value, CommandLineSwitches& config,
                    LineSwitchErrors& errors) {
  switch (letter) {
    case 'X':
      config.StdioCaller = true;
      return true;
    case 'H': {
      const std::optional<int> fd = Descriptor(value);
      config.SocketHandle = fd.value_or(-1);
      errors.socket_error = fd ? "" : NoDescriptor('H');
      return true;
    }
    case 'I': {
      const std::optional<int> fd = Descriptor(value);
      config.RawSocketHandle = fd.value_or(-1);
      errors.raw_socket_error = fd ? "" : NoDescriptor('I');
      return true;
    }
    case 'S':
      config.HostSocket = std::string(value);
      errors.host_error = value.empty() ? kNoHostPort : "";
      return true;
    case 'D':
      config.SerialDevice = std::string(value);
      return true;
    case 'C':
      config.ComPort = static_cast<uint8_t>(ParseNumber(value));
      return true;
    case 'U':
      config.Utf8Caller = true;
      return true;
    case 'E':
      config.DetectEncoding = true;
      return true;
    case 'B':
      config.CommandLineBaudRate = ParseNumber(value);
      return true;
    default:
      return false;
  }
}

// The switches that say how the door runs and where it finds its files.
void TakeDoorSwitch(char letter, std::string_view value, CommandLineSwitches& config) {
  switch (letter) {
    case 'L':
      config.LocalMode = true;
      return;
    case 'M':
      config.ConfigSuffix = std::string(value.substr(0, kConfigSuffixCapacity));
      return;
    case 'N':
      config.NodeNumber = static_cast<uint8_t>(ParseNumber(value));
      return;
    case 'P':
      // An empty path is the root, and so is a drive letter alone.
      config.DropFilePath = std::string(value.empty() ? "/" : value);
      if (config.DropFilePath.back() == ':') config.DropFilePath.push_back('/');
      config.DropFilePath = platform::DirectoryPrefix(config.DropFilePath);
      return;
    case 'R':
      config.RipOption = true;
      return;
    case 'V':
      config.LocalScreenOff = true;
      return;
    case 'W':
      config.NetworkDos = true;
      return;
    default:
      return;
  }
}

}  // namespace

CommandLineSwitches ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineSwitches config;
  LineSwitchErrors errors;
  config.FirstParameterNumber = args.empty() ? 0 : ParseNumber(args[0]);
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '/') continue;
    // Only the letter is case-blind: a path or a device name must keep its
    // case to be found on this file system.
    const std::string_view value = std::string_view(arg).substr(2);
    const char letter = Upper(arg[1]);
    if (!TakeLineSwitch(letter, value, config, errors)) TakeDoorSwitch(letter, value, config);
  }
  config.LineSwitchError.clear();
  for (const std::string* error :
       {&errors.socket_error, &errors.raw_socket_error, &errors.host_error}) {
    if (config.LineSwitchError.empty()) config.LineSwitchError = *error;
  }
  return config;
}

// Both checks come before the first assignment, so a refused record leaves config untouched. The
// length is tested first because byte 0 of an empty view must not be read.
bool DecodeConfigRecord(std::string_view bytes, DoorConfig& config) {
  if (bytes.size() < kConfigRecordSize || ByteAt(bytes, offset::kFormat) != 0) return false;
  // Longer input is accepted and whatever follows the record is ignored.
  const std::string_view b = bytes.substr(0, kConfigRecordSize);
  config.SysopName = Text(b, offset::kSysopName, kSysopNameCapacity);
  config.BbsName = Text(b, offset::kBbsName, kBbsNameCapacity);
  config.MinWriteSecurity = Word(b, offset::kMinWriteSecurity);
  config.NoteTextColour = ByteAt(b, offset::kNoteTextColour);
  // Any non-zero byte counts as true, whereas encoding writes exactly 1, so a decoded and
  // re-encoded record may differ in its flag bytes.
  config.AllowAnonymous = ByteAt(b, offset::kAllowAnonymous) != 0;
  config.BulletinBaseName = Text(b, offset::kBulletinBaseName, kPathCapacity);
  config.FilterEnabled = ByteAt(b, offset::kFilterEnabled) != 0;
  config.FilterChar = ByteAt(b, offset::kFilterChar);
  config.LogFileName = Text(b, offset::kLogFileName, kPathCapacity);
  for (size_t i = 0; i < config.ClassColours.size(); ++i)
    config.ClassColours[i] = ByteAt(b, offset::kClassColours + i);
  config.NameColour = ByteAt(b, offset::kNameColour);
  config.LockedBaudRate = Long(b, offset::kLockedBaudRate);
  config.InactivityTimeout = Word(b, offset::kInactivityTimeout);
  config.StatusLineEnabled = ByteAt(b, offset::kStatusLineEnabled) != 0;
  config.CentreBulletin = ByteAt(b, offset::kCentreBulletin) != 0;
  config.HangupAllowed = ByteAt(b, offset::kHangupAllowed) != 0;
  return true;
}

std::string EncodeConfigRecord(const DoorConfig& config) {
  // The zero fill also supplies the format byte, which is never set below and which
  // DecodeConfigRecord requires to be 0.
  std::string r(kConfigRecordSize, '\0');
  PutText(r, offset::kSysopName, kSysopNameCapacity, config.SysopName);
  PutText(r, offset::kBbsName, kBbsNameCapacity, config.BbsName);
  PutWord(r, offset::kMinWriteSecurity, config.MinWriteSecurity);
  r[offset::kNoteTextColour] = static_cast<char>(config.NoteTextColour);
  r[offset::kAllowAnonymous] = config.AllowAnonymous ? 1 : 0;
  PutText(r, offset::kBulletinBaseName, kPathCapacity, config.BulletinBaseName);
  r[offset::kFilterEnabled] = config.FilterEnabled ? 1 : 0;
  r[offset::kFilterChar] = static_cast<char>(config.FilterChar);
  PutText(r, offset::kLogFileName, kPathCapacity, config.LogFileName);
  for (size_t i = 0; i < config.ClassColours.size(); ++i)
    r[offset::kClassColours + i] = static_cast<char>(config.ClassColours[i]);
  r[offset::kNameColour] = static_cast<char>(config.NameColour);
  PutLong(r, offset::kLockedBaudRate, config.LockedBaudRate);
  PutWord(r, offset::kInactivityTimeout, config.InactivityTimeout);
  r[offset::kStatusLineEnabled] = config.StatusLineEnabled ? 1 : 0;
  r[offset::kCentreBulletin] = config.CentreBulletin ? 1 : 0;
  r[offset::kHangupAllowed] = config.HangupAllowed ? 1 : 0;
  return r;
}

}  // namespace setup
