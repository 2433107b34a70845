// SPDX-License-Identifier: MIT
// DOOR.SYS files for tests, header-only so that the benchmarks share them.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A DOOR.SYS: the lines the door reads, every other line holding filler.
struct DoorSysFields {
  std::string port = "COM1:";
  int speed = 38400;
  std::optional<std::string> data_bits = std::nullopt;  // line 3
  std::optional<std::string> node = std::nullopt;       // line 4
  std::string name = "Zaphod Beeblebrox";
  int security = 100;
  int minutes = 60;
  std::string graphics = "GR";
  size_t lines = 52;
  std::string filler = "0";
  std::string line_end = "\r\n";
};
inline std::vector<std::string> DoorSysLines(const DoorSysFields& f) {
  std::vector<std::string> lines(std::max<size_t>(f.lines, 20), f.filler);
  lines[0] = f.port;
  lines[1] = std::to_string(f.speed);
  if (f.data_bits) lines[2] = *f.data_bits;
  if (f.node) lines[3] = *f.node;
  lines[9] = f.name;
  lines[14] = std::to_string(f.security);
  lines[18] = std::to_string(f.minutes);
  lines[19] = f.graphics;
  return lines;
}

// The lines, each ended by f.line_end.
inline std::string DoorSys(const DoorSysFields& f) {
  std::string out;
  for (const std::string& line : DoorSysLines(f)) out += line + f.line_end;
  return out;
}

// A DOOR.SYS of 52 lines with LF ends, as native Linux BBSes write it: the
// port line, the speed, the caller's name, security, minutes and graphics.
inline std::string DoorSys(std::string_view port_line, std::string_view graphics = "GR",
                           std::string_view name = "Zaphod Beeblebrox", int bps = 38400) {
  return DoorSys({.port = std::string(port_line),
                  .speed = bps,
                  .data_bits = "8",
                  .node = "1",
                  .name = std::string(name),
                  .security = 50,
                  .minutes = 59,
                  .graphics = std::string(graphics),
                  .filler = "",
                  .line_end = "\n"});
}

// A DOOR32.SYS: the comm type (0 local, 1 serial, 2 telnet socket), line 2
// (the socket, the serial line or the COM port), and an ANSI caller.
inline std::string Door32Sys(int comm_type, int line_2) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(line_2) +
         "\r\n38400\r\nTest BBS\r\n1\r\nZaphod Beeblebrox\r\nzaphod\r\n50\r\n59\r\n1\r\n1\r\n";
}

}  // namespace test
