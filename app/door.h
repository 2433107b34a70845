// The door's application context: the set-up layer below it, and the state of
// the note application (menu, note, SysOp data files).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/note.h"
#include "setup/session.h"
#include "term/terminal.h"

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

struct Door {
  Door(setup::Session& session_) : session(session_), term(session_.term) {}

  setup::Session& session;
  term::Terminal& term;

  uint8_t MenuChoice = 1;
  NoteState note;
  SysopData data;

  const setup::DoorConfig& config() const { return session.Config; }
  const setup::CallerInfo& caller() const { return session.Caller; }
  bool IsAnsi() const { return session.Caller.Emulation >= 3; }
  bool MayWrite() const { return session.Caller.UserSecurity >= session.Config.MinWriteSecurity; }
  uint8_t LastItem() const { return session.Config.HangupAllowed ? 4 : 3; }
};

}  // namespace app
