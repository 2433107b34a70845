// SPDX-License-Identifier: MIT
#include "app/menu.h"

#include <cctype>
#include <string>

#include "app/ansi_editor.h"
#include "app/ascii_editor.h"
#include "app/dialogs.h"
#include "app/hangup.h"
#include "app/logo.h"
#include "app/node_flag.h"
#include "app/note_file.h"
#include "app/sysop_files.h"
#include "app/viewer.h"
#include "dezevoz_version.h"
#include "platform/colour.h"
#include "platform/cp437.h"
#include "setup/startup.h"
#include "term/chat.h"
#include "term/display.h"
#include "term/input.h"
#include "term/output.h"
#include "term/time_of_day.h"
#include "term/visit.h"

namespace app {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

// Both forms of a label must show the same number of columns, 27 for the items below, because one
// is drawn straight over the other.
struct MenuItem {
  std::string_view plain;
  std::string_view highlighted;
};

constexpr MenuItem kLeaveItem = {
    "\x1b[0m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next U\x1b[36ms\x1b[34me\x1b[0;34mr\x1b[0m··"_cp,
    "\x1b[0;43m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next U\x1b[36ms\x1b[34me\x1b[0;34;43mr\x1b[37m··"_cp};
constexpr MenuItem kViewItem = {
    "\x1b[0m···\x1b[31mV\x1b[1mi\x1b[33me\x1b[37mw The Current N\x1b[36mo\x1b[34mt\x1b[0;34me\x1b[0m···"_cp,
    "\x1b[0;43m···\x1b[31mV\x1b[1mi\x1b[33me\x1b[37mw The Current N\x1b[36mo\x1b[34mt\x1b[0;34;43me\x1b[37m···"_cp};
constexpr MenuItem kTerminateItem = {
    "\x1b[0m·······\x1b[31mT\x1b[1me\x1b[33mr\x1b[37mminate C\x1b[36ma\x1b[34ml\x1b[0;34ml\x1b[0m······"_cp,
    "\x1b[0;43m·······\x1b[31mT\x1b[1me\x1b[33mr\x1b[37mminate C\x1b[36ma\x1b[34ml\x1b[0;34;43ml\x1b[37m······"_cp};
constexpr MenuItem kQuitItem = {
    "\x1b[0m········\x1b[31mQ\x1b[1mu\x1b[33mi\x1b[37mt To \x1b[36mB\x1b[34mB\x1b[0;34mS\x1b[0m········"_cp,
    "\x1b[0;43m········\x1b[31mQ\x1b[1mu\x1b[33mi\x1b[37mt To \x1b[36mB\x1b[34mB\x1b[0;34;43mS\x1b[37m········"_cp};

const MenuItem* ItemFor(const Door& d, uint8_t choice) {
  switch (d.ItemAt(choice)) {
    case MenuItemName::kLeave:
      return &kLeaveItem;
    case MenuItemName::kView:
      return &kViewItem;
    case MenuItemName::kTerminate:
      return &kTerminateItem;
    case MenuItemName::kQuit:
      return &kQuitItem;
    case MenuItemName::kNone:
      break;
  }
  return nullptr;
}

std::string Repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Letter echoed for a chosen item in the ASCII menu.
char ItemLetter(const Door& d, uint8_t choice) {
  switch (d.ItemAt(choice)) {
    case MenuItemName::kLeave:
      return 'L';
    case MenuItemName::kView:
      return 'V';
    case MenuItemName::kTerminate:
      return 'T';
    default:
      return 'Q';
  }
}

// The digit key that selects an item; 0 for an item the menu does not show.
uint8_t DigitFor(const Door& d, MenuItemName item) {
  const uint8_t position = d.PositionOf(item);
  return position == 0 ? 0 : static_cast<uint8_t>('0' + position);
}

}  // namespace

void DrawMenuItem(Door& d, bool highlighted) {
  const MenuItem* item = ItemFor(d, d.MenuChoice);
  if (item == nullptr) return;
  term::MoveCursor(d.Term, 27, d.MenuChoice + 11);
  term::WriteText(d.Term, highlighted ? item->highlighted : item->plain);
}

void ClearMenuArea(Door& d) {
  const std::string blanks(29, ' ');
  term::WriteText(d.Term, "\x1b[12;26H\x1b[0m" + blanks);
  term::WriteText(d.Term, "\x1b[13;26H" + blanks);
  term::WriteText(d.Term, "\x1b[14;26H" + blanks);
  term::WriteText(d.Term, "\x1b[15;26H" + blanks);
}

void ShowMainMenu(Door& d) {
  term::Terminal& t = d.Term;
  if (d.IsAnsi()) {
    term::WriteText(t, "\x1b[12;26H\x1b[0;35m[");
    if (!d.MayWrite()) {
      term::WriteText(t, "\x1b[1;30m··\x1b[0mLeave Note To Next User\x1b[1;30m··\x1b[0;35m]"_cp);
    } else {
      term::WriteText(t, kLeaveItem.plain);
      term::WriteText(t, "\x1b[35m]");
    }
    term::WriteText(t, std::string("\x1b[13;26H[") + std::string(kViewItem.plain) + "\x1b[35m]");
    term::MoveCursor(t, 26, 14);
    if (d.Config().HangupAllowed) {
      term::WriteText(t, std::string("[") + std::string(kTerminateItem.plain) + "\x1b[35m]");
      term::MoveCursor(t, 26, 15);
    }
    term::WriteText(t, std::string("[") + std::string(kQuitItem.plain) + "\x1b[35m]");
    return;
  }
  const std::string rule = std::string(18, ' ') + Repeat("─"_cp, 39);
  term::WriteLine(t, "\x0C" + rule);
  term::WriteLine(
      t, "                      Qel Note to the Next User v" + std::string(DoorVersion));
  term::WriteLine(t, std::string(21, ' ') + std::string(kCreditLine));
  term::WriteLine(t, rule + "\r\n");
  if (d.MayWrite()) term::WriteLine(t, "                        »  L∙eave New Message     «"_cp);
  term::WriteLine(t, "                        »  V∙iew Current Message  «"_cp);
  if (d.Config().HangupAllowed)
    term::WriteLine(t, "                        »  T∙erminate Call        «"_cp);
  term::WriteLine(t, "                        »  Q∙uit to BBS           «\r\n"_cp);
  term::WriteLine(t, rule + "\r\n");
  term::WriteText(t, "                             Your choice? -=> ");
}

namespace {

// A letter stands for its item's digit; T only where the item is shown. 0
// for any other key.
uint8_t DigitForLetter(const Door& d, uint8_t k) {
  switch (std::toupper(k)) {
    case 'L':
      return DigitFor(d, MenuItemName::kLeave);
    case 'V':
      return DigitFor(d, MenuItemName::kView);
    case 'T':
      return DigitFor(d, MenuItemName::kTerminate);
    case 'Q':
      return DigitFor(d, MenuItemName::kQuit);
    default:
      return 0;
  }
}

// The items above and below the highlighted one, round the ends, past Leave
// for a caller who may not write.
uint8_t ItemAbove(const Door& d) {
  const uint8_t last = d.LastItem();
  const uint8_t above = d.MenuChoice == 1 ? last : static_cast<uint8_t>(d.MenuChoice - 1);
  return d.ItemAt(above) == MenuItemName::kLeave && !d.MayWrite() ? last : above;
}

uint8_t ItemBelow(const Door& d) {
  const uint8_t below = d.MenuChoice == d.LastItem() ? 1 : static_cast<uint8_t>(d.MenuChoice + 1);
  return d.ItemAt(below) == MenuItemName::kLeave && !d.MayWrite()
             ? d.PositionOf(MenuItemName::kView)
             : below;
}

// Moves the highlight to the item at choice.
void Highlight(Door& d, uint8_t choice) {
  DrawMenuItem(d, false);
  d.MenuChoice = choice;
  DrawMenuItem(d, true);
}

}  // namespace

void SelectFromAnsiMenu(Door& d) {
  DrawMenuItem(d, true);
  for (;;) {
    uint8_t k = term::GetKey(d.Term);
    if (const uint8_t digit = DigitForLetter(d, k); digit != 0) k = digit;
    switch (k) {
      case '1':
        if (!d.MayWrite()) break;
        if (d.MenuChoice != 1) Highlight(d, 1);
        return;
      case '2':
      case '3':
      case '4': {
        const auto position = static_cast<uint8_t>(k - '0');
        if (d.ItemAt(position) == MenuItemName::kNone) break;
        Highlight(d, position);
        return;
      }
      case term::key::kEsc:
        Highlight(d, d.PositionOf(MenuItemName::kQuit));
        return;
      case term::key::kEnter:
      case ' ':
        return;
      case term::key::kUp:
      case term::key::kLeft:
        Highlight(d, ItemAbove(d));
        break;
      case term::key::kDown:
      case term::key::kRight:
        Highlight(d, ItemBelow(d));
        break;
      default:
        break;
    }
  }
}

void SelectFromAsciiMenu(Door& d) {
  d.MenuChoice = kNoMenuChoice;
  while (d.MenuChoice == kNoMenuChoice) {
    const int k = std::toupper(term::GetKey(d.Term));
    switch (k) {
      case 'L':
      case '1':
        if (d.MayWrite()) d.MenuChoice = d.PositionOf(MenuItemName::kLeave);
        break;
      case 'V':
      case '2':
        d.MenuChoice = d.PositionOf(MenuItemName::kView);
        break;
      case 'T':
        // Not shown without hang-up: no position, so the menu keeps waiting.
        d.MenuChoice = d.PositionOf(MenuItemName::kTerminate);
        break;
      case '3':
      case '4':
        // A digit is a position, whichever item stands there.
        if (d.ItemAt(static_cast<uint8_t>(k - '0')) != MenuItemName::kNone)
          d.MenuChoice = static_cast<uint8_t>(k - '0');
        break;
      case 'Q':
      case term::key::kEsc:
        d.MenuChoice = d.PositionOf(MenuItemName::kQuit);
        break;
      default:
        break;
    }
  }
  term::WriteChar(d.Term, static_cast<uint8_t>(ItemLetter(d, d.MenuChoice)));
  term::WriteText(d.Term, "\r\n\r\n");
}

void LoadDoorData(Door& d) {
  term::ClearScreen(d.Term);
  if (d.IsAnsi()) {
    term::WriteText(
        d.Term,
        "\x1b[0;1;30m▐\x1b[36;46m▐\x1b[32;40m L\x1b[0;32mO\x1b[1mA\x1b[0;32mD\x1b[1mI"
        "\x1b[0;32mN\x1b[1mG\x1b[0;32m.\x1b[1m.\x1b[0;32m. \x1b[1;36;46m▌\x1b[30;40m▌"_cp);
  } else {
    term::WriteText(d.Term, "Loading...");
  }
  if (CallerLockedOut(d)) ShowLockout(d);
  LoadFilterWords(d);
  LoadNote(d);
  d.Data.HeaderText = LoadFrameText(d, "DEZEVOZ.HDR");
  d.Data.FooterText = LoadFrameText(d, "DEZEVOZ.FTR");
  // The bulletin files on disk are taken to show this note until a save.
  d.Note.BulletinStale = false;
}

void ShowLockout(Door& d) {
  term::Terminal& t = d.Term;
  if (!term::ShowCallersScreen(t, d.Session.DoorDirectory() + "LOCKOUT")) {
    if (d.IsAnsi()) ShowAnsiLogo(d);
    term::MoveCursor(t, 14, 11);
    term::WriteClassColoured(t, "Because Of Your Disruptive Behaviour On This BBS, The");
    term::MoveCursor(t, 16, 12);
    term::WriteClassColoured(t, "SysOp Has Removed Your Access To The Door.  When");
    term::MoveCursor(t, 15, 13);
    term::WriteClassColoured(t, "S/He Decides That You Are Worthy Of Treatment As A");
    term::MoveCursor(t, 20, 14);
    term::WriteClassColoured(t, "Human Being, S/He *MAY* Let You Back In.");
    term::MoveCursor(t, 36, 16);
    term::PausePrompt(t);
  }
  setup::DoorShutdown(d.Session);
}

void StartVisit(Door& d) {
  setup::Session& s = d.Session;
  setup::DoorStartup(s);
  term::SetLocalAnsi(d.Term, true);
  RedrawFrameAfterChats(d);
  CheckNodeInUse(d);
  std::string connection =
      s.Caller().LocalMode ? "[Local]" : "[" + term::NumberText(s.Caller().BaudRate) + " baud]";
  connection += d.IsAnsi() ? "  [ANSI]" : "  [ASCII]";
  s.LogWrite(s.Caller().UserName + " entered DezEvoz.  " + connection);
  d.MenuChoice = d.PositionOf(d.MayWrite() ? MenuItemName::kLeave : MenuItemName::kView);
  LoadDoorData(d);
  term::SeedRandomFromTimeOfDay(d.Term);
}

namespace {

// The editor for the caller's terminal. The ANSI one works where the menu
// block stood; both leave the menu to be drawn again.
void LeaveNote(Door& d) {
  if (d.IsAnsi()) {
    ClearMenuArea(d);
    AnsiEditNote(d);
  } else {
    AsciiEditNote(d);
  }
  ShowMainMenu(d);
}

}  // namespace

void RunMenuItem(Door& d) {
  switch (d.ItemAt(d.MenuChoice)) {
    case MenuItemName::kLeave:
      LeaveNote(d);
      break;
    case MenuItemName::kView:
      if (ViewNote(d)) ShowMainMenu(d);
      break;
    case MenuItemName::kTerminate:
      if (ConfirmLeave(d)) HangUpCaller(d);
      break;
    case MenuItemName::kQuit:
      if (ConfirmLeave(d)) d.MenuChoice = kNoMenuChoice;
      break;
    case MenuItemName::kNone:
      break;
  }
  // A declined (or failed) way out leaves the plain menu scrolled away.
  const MenuItemName after = d.ItemAt(d.MenuChoice);
  if (!d.IsAnsi() && (after == MenuItemName::kTerminate || after == MenuItemName::kQuit))
    ShowMainMenu(d);
}

void DoorMain(Door& d) {
  StartVisit(d);
  term::ShowDisplayFile(d.Term, d.Session.DoorDirectory() + "LOGO");
  if (d.IsAnsi()) {
    ShowAnsiLogo(d);
  } else {
    term::SetLocalForeground(d.Term, colour::kLightGrey);
  }
  ShowMainMenu(d);
  while (d.MenuChoice != kNoMenuChoice) {
    if (d.IsAnsi()) {
      SelectFromAnsiMenu(d);
    } else {
      SelectFromAsciiMenu(d);
    }
    RunMenuItem(d);
  }
  const std::string& bbs = d.Config().BbsName;
  term::MoveCursor(d.Term, (58 - static_cast<int>(bbs.size())) / 2, 23);
  term::WriteClassColoured(
      d.Term, std::string("·∙≈ Returning To "_cp) + bbs + std::string("... ≈∙·\r\n"_cp));
  setup::DoorShutdown(d.Session);
}

}  // namespace app
