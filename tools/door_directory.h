// SPDX-License-Identifier: MIT
// What a door directory holds besides the door's data, as the tool's
// commands look at it: the consoles of the doors running on it, and the door
// program the BBS starts through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console_socket.h"

namespace tools {

// A node's console socket file (DEZEVOZ.N<node>.SCK, in any case).
struct NodeSocket {
  int node = 0;
  std::string path;
  bool is_socket = false;        // else something else was put under its name
  platform::ConsoleProbe probe;  // what knocking on it told, for a socket
};
// Every one in dir (no final "/"), each knocked on, by node.
std::vector<NodeSocket> NodeSockets(const std::string& dir);
// Why a knock told nothing, in words for a message: errno err of path.
std::string UnknownReason(const std::string& path, int err);

// The door program's file name in a door directory: "dezevoz", or
// "dezevoz.exe" beside a tool that is itself a Windows program.
std::string DoorFileName(const std::string& tool_path);
// The door program beside this tool (a build tree), or where make install
// puts it relative to the tool (PREFIX/bin and PREFIX/lib/dezevoz).
std::optional<std::string> DoorBinaryNear(const std::string& tool_path);

// What a program file says of itself.
struct ProgramFile {
  bool readable = false;  // else nothing below is known
  bool script = false;    // "#!": a wrapper of the SysOp's, no door itself
  std::string version;    // the door's version mark; "" when it has none
};
ProgramFile InspectProgram(const std::string& path);

// init's step for the door program: DIR/dezevoz, a link to door (on Windows
// a copy of it), made when missing and replaced when it is a link that
// points elsewhere or a copy that differs; a script or anything else is
// kept. Says what it did on standard output.
void PlaceDoor(const std::string& dir, const std::optional<std::string>& door);

}  // namespace tools
