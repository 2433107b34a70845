// SPDX-License-Identifier: MIT
// The configuration: the 255-byte "DEZEVOZ.CFG" record and the command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

inline constexpr size_t kConfigRecordSize = 255;
// Capacities of the record's string fields.
inline constexpr size_t kSysopNameCapacity = 26, kBbsNameCapacity = 28, kPathCapacity = 60,
                        kConfigSuffixCapacity = 2;

// What the command line said: parsed once, when the program starts.
struct CommandLineSwitches {
  std::string ConfigSuffix;  // 2
  std::string DropFilePath;  // ends in a separator when given
  uint8_t NodeNumber = 1;
  uint8_t ComPort = 0;
  bool LocalMode = false;
  bool RipOption = false;
  bool LocalScreenOff = false;
  bool NetworkDos = false;
  // Linux transports: /X stdio, /H<fd> inherited telnet socket, /I<fd>
  // inherited raw socket, /S<[address:]port> the host's loopback socket to
  // connect to, /D<path> serial device, /U UTF-8 caller, /E ask an ANSI
  // caller's terminal whether it speaks UTF-8 (/U still forces it).
  // /B<speed> locks the speed.
  bool StdioCaller = false;
  int SocketHandle = -1;
  int RawSocketHandle = -1;
  std::string HostSocket;
  std::string SerialDevice;
  bool Utf8Caller = false;
  bool DetectEncoding = false;
  int32_t CommandLineBaudRate = 0;  // /B, 0 = not given
  // Why a line switch given names no line (/H or /I without a descriptor
  // number, /S without a port); "" when each one given (the last of each
  // letter) is usable. The door then opens no line at all.
  std::string LineSwitchError;
  // The first parameter read as a number, switch or not (0 when there is
  // none): in local mode the node may be given first.
  int32_t FirstParameterNumber = 0;
};

// Values from the file, the command line, and fixed settings. No file byte
// sets a switch's field, so the file's values lie under the command line's.
struct DoorConfig : CommandLineSwitches {
  // From the file (string capacities as in the record).
  std::string SysopName;  // 26
  std::string BbsName;    // 28
  uint16_t MinWriteSecurity = 0;
  uint8_t NoteTextColour = 7;
  bool AllowAnonymous = false;
  std::string BulletinBaseName;  // 60
  bool FilterEnabled = false;
  uint8_t FilterChar = '*';
  std::string LogFileName;  // 60
  std::array<uint8_t, 5> ClassColours = {15, 7, 14, 9, 11};
  uint8_t NameColour = 15;
  int32_t LockedBaudRate = 0;
  uint16_t InactivityTimeout = 0;
  bool StatusLineEnabled = true;
  bool CentreBulletin = false;
  bool HangupAllowed = false;
};

// The number rule shared by switches and drop files: leading blanks, an
// optional sign, decimal digits or "$" and hex digits; anything else, an empty
// text or a value beyond 32 bits gives 0.
int32_t ParseNumber(std::string_view text);
// The same rule, with nullopt where the text is no number at all (empty, a
// stray character, beyond 32 bits) instead of 0.
std::optional<int32_t> NumberValue(std::string_view text);

// The switches args give (each parameter in order), over the defaults.
CommandLineSwitches ParseCommandLine(const std::vector<std::string>& args);

// Decodes a record (at least 255 bytes, byte 0 = 0) into the file fields of
// config; false for a wrong version.
bool DecodeConfigRecord(std::string_view bytes, DoorConfig& config);
// The 255-byte record for the file fields of config (unused bytes zero).
std::string EncodeConfigRecord(const DoorConfig& config);

}  // namespace setup
