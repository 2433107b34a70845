// SPDX-License-Identifier: MIT
// The door's application context: the set-up layer below it, and the state of
// the note application (menu, note, SysOp data files).
#pragma once

#include <cstdint>

#include "app/bulletin.h"
#include "app/door_data.h"
#include "setup/session.h"
#include "term/terminal.h"

namespace app {

// The main menu's items. MenuChoice holds a position, 1 to LastItem(), and
// what a position stands for shifts with HangupAllowed: with it the items are
// Leave, View, Terminate and Quit; without it Quit is the third.
enum class MenuItemName : uint8_t { kNone, kLeave, kView, kTerminate, kQuit };

// MenuChoice when no item is chosen: the ASCII menu waits for one, and the
// main menu's loop ends.
inline constexpr uint8_t kNoMenuChoice = 0;

struct Door {
  Door(setup::Session& session) : Session(session), Term(session.Term) {
    // The set-up layer runs it at every end of the visit.
    Session.SetNotePublisher([this] { PublishChangedNote(Session, Note, Data); });
  }
  // The session's end of the visit holds on to this door.
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  setup::Session& Session;
  term::Terminal& Term;

  uint8_t MenuChoice = 1;
  NoteState Note;
  SysopData Data;
  NodeFlag Flag;

  const setup::DoorConfig& Config() const { return Session.Config(); }
  const setup::CallerInfo& Caller() const { return Session.Caller(); }
  bool IsAnsi() const { return Term.IsAnsi(); }
  bool MayWrite() const { return Session.Caller().UserSecurity >= Session.Config().MinWriteSecurity; }
  uint8_t LastItem() const { return Session.Config().HangupAllowed ? 4 : 3; }
  // What a menu position stands for; kNone outside 1 to LastItem().
  MenuItemName ItemAt(uint8_t position) const {
    switch (position) {
      case 1:
        return MenuItemName::kLeave;
      case 2:
        return MenuItemName::kView;
      case 3:
        return Session.Config().HangupAllowed ? MenuItemName::kTerminate : MenuItemName::kQuit;
      case 4:
        return Session.Config().HangupAllowed ? MenuItemName::kQuit : MenuItemName::kNone;
      default:
        return MenuItemName::kNone;
    }
  }
  // The position of an item the menu shows; 0 for one it does not.
  uint8_t PositionOf(MenuItemName item) const {
    for (uint8_t p = 1; p <= LastItem(); ++p)
      if (ItemAt(p) == item) return p;
    return 0;
  }
};

}  // namespace app
