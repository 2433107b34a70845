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

struct SysopData {
  std::vector<std::string> FilterWords;  // at most 20, each upper-cased, at most 30
  std::string HeaderText;                // at most 1024 bytes
  std::string FooterText;                // at most 1024 bytes
};

}  // namespace app
