// SPDX-License-Identifier: MIT
// The caller as the BBS describes it: DOOR.SYS, DORINFOn.DEF, DOOR32.SYS or
// the local-mode values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setup {

struct CallerInfo {
  std::string UserName;  // 30
  uint16_t UserSecurity = 0;
  int16_t TimeLeft = 0;
  int32_t BaudRate = 0;
  uint8_t ComPort = 0;
  uint8_t NodeNumber = 1;
  bool LocalMode = false;
  uint8_t Emulation = 1;
  // From DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet) and handle.
  int CommType = -1;
  int CommHandle = -1;
};

std::string ProperCase(std::string_view s);

// A value from a drop file without the control characters that would act on
// a terminal when it is shown, stored in a bulletin or logged: bytes below 32
// and 127 go, and in a name written as UTF-8 the C1 characters (U+0080 to
// U+009F) too. In any other name bytes from 128 up are CP437 letters and stay.
std::string WithoutControlCharacters(std::string_view s);

// Pure readers: the file's bytes in, the caller's fields out (fields the
// format does not name are left as they were).
void ParseDoorSys(std::string_view bytes, CallerInfo& caller);
void ParseDorinfo(std::string_view bytes, CallerInfo& caller);
void ParseDoor32Sys(std::string_view bytes, CallerInfo& caller);

}  // namespace setup
