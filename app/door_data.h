// SPDX-License-Identifier: MIT
// What a visit holds of the stored note and of the SysOp's files.
#pragma once

#include <string>
#include <vector>

#include "app/note.h"

namespace app {

struct NoteState {
  NoteRecord CurrentNote;
  bool NoteExists = false;
  bool BulletinStale = false;
};

// This node's hold on the node-in-use flag INUSE.FLG.
struct NodeFlag {
  // This process wrote the flag; only then does it remove it.
  bool Owned = false;
  // The bytes this node wrote into the flag. A caller who overstays (the
  // SysOp added time) lets another node in, which rewrites the flag; then
  // the flag is no longer ours to remove.
  std::string Content;
};

struct SysopData {
  std::vector<std::string> FilterWords;  // at most 20, each upper-cased, at most 30
  std::string HeaderText;                // at most 1024 bytes
  std::string FooterText;                // at most 1024 bytes
};

}  // namespace app
