// SPDX-License-Identifier: MIT
// The exact bytes a remote ANSI caller receives for the first steps of a
// visit with the default configuration: the telnet greeting, the loading
// line, the menu items the bar moves over, the hang-up's goodbye. The
// end-to-end visits on every system assert them, so the doors of all
// systems send the same bytes for the same keys.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace test::menu_bytes {

using namespace platform::literals;

// Our opening offers on a telnet line: IAC WILL ECHO, IAC WILL SGA.
inline const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03";

// Start-up colours 15 on 1, then the multitasker note's 7 on 0 and a clear
// (with the home a VT-style terminal needs after it).
inline constexpr std::string_view kStartColours = "\x1b[1;37m\x1b[44m\x1b[0m\x1b[2J\x1b[H";

inline constexpr std::string_view kLoading =
    "\x1b[0;1;30m▐\x1b[36;46m▐\x1b[32;40m "
    "L\x1b[0;32mO\x1b[1mA\x1b[0;32mD\x1b[1mI\x1b[0;32mN\x1b[1mG"
    "\x1b[0;32m.\x1b[1m.\x1b[0;32m. \x1b[1;36;46m▌\x1b[30;40m▌"_cp;

// The menu items the tests move the bar over, plain and highlighted, and the
// goodbye of the hang-up (class-coloured with the default classes).
inline constexpr std::string_view kFirstItemHighlighted =
    "\x1b[0;43m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next U\x1b[36ms\x1b[34me\x1b[0;34;"
    "43mr\x1b[37m··"_cp;
inline const std::string kFirstItemHighlightedUtf8 =
    "\x1b[0;43m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next U\x1b[36ms\x1b[34me\x1b[0;34;"
    "43mr\x1b[37m··";
inline constexpr std::string_view kLeavePlain =
    "\x1b[0m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next U\x1b[36ms\x1b[34me\x1b[0;34mr\x1b[0m··"_cp;
inline constexpr std::string_view kViewHighlighted =
    "\x1b[0;43m···\x1b[31mV\x1b[1mi\x1b[33me\x1b[37mw The Current N\x1b[36mo\x1b[34mt\x1b[0;34;43me\x1b[37m···"_cp;
inline constexpr std::string_view kHangUpNow =
    "\x1b[1;36m·∙≈ \x1b[37mH\x1b[0mang \x1b[1;37mU\x1b[0mp \x1b[1;37mN\x1b[0mow\x1b[1;34m! \x1b[36m≈∙·\r\n"_cp;

}  // namespace test::menu_bytes
