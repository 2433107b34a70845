// SPDX-License-Identifier: MIT
// Renders the door's own screens for the documentation: each scene runs the
// real door code over fakes and writes the local console's cells to
// <out>/<scene>.cells (80 x 25 pairs of CP437 byte and PC attribute), which
// tools/cells2png.py turns into a picture.
#include <fstream>
#include <iostream>
#include <string>

#include "app/dialogs.h"
#include "app/editors.h"
#include "app/menu.h"
#include "app/note_file.h"
#include "term/display.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace {

void Save(const platform::Console& console, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int row = 1; row <= platform::Console::kRows; ++row)
    for (int col = 1; col <= platform::Console::kColumns; ++col) {
      const platform::Cell& c = console.At(col, row);
      out.put(static_cast<char>(c.ch));
      out.put(static_cast<char>(c.attr));
    }
}

void Prepare(test::DoorHarness& h) {
  h.session.Config.HangupAllowed = true;
  h.session.Config.AllowAnonymous = true;
  h.session.Caller.UserName = "Ada Lovelace";
  h.session.Config.BbsName = "The Analytical BBS";
  h.session.PublishToTerminal();
  h.term.console.SetWindow(1, 24);
  h.waiter.idle_limit_ms = 2000;
}

// Runs f until the script of keys is spent, then keeps the screen.
template <typename F>
void RunUntilIdle(test::DoorHarness& h, F&& f) {
  try {
    h.Run(f);
  } catch (const test::ScriptExhausted&) {
  }
  term::UpdateStatusLine(h.term);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "docs/screens";

  {
    test::DoorHarness h;
    Prepare(h);
    h.driver.Receive("\x1b[B", 0);
    RunUntilIdle(h, [&] {
      app::ShowAnsiLogo(h.door);
      app::ShowMainMenu(h.door);
      app::SelectFromAnsiMenu(h.door);
    });
    Save(h.console, out + "/main_menu.cells");
  }
  {
    test::DoorHarness h;
    Prepare(h);
    h.waiter.idle_limit_ms = 2000;
    h.driver.Receive("`EHello`7, whoever calls next!\r", 0);
    h.driver.Receive("The `Bcoffee`7 machine on the `Cthird floor`7 works again.\r", 100);
    h.driver.Receive("Leave a note when you", 200);
    RunUntilIdle(h, [&] {
      app::ShowAnsiLogo(h.door);
      app::ShowMainMenu(h.door);
      app::AnsiEditNote(h.door);
    });
    Save(h.console, out + "/ansi_editor.cells");
  }
  {
    test::DoorHarness h;
    Prepare(h);
    h.waiter.idle_limit_ms = 2000;
    h.driver.Receive("`EHello`7, whoever calls next!\r\x1bh", 0);
    RunUntilIdle(h, [&] {
      app::ShowAnsiLogo(h.door);
      app::ShowMainMenu(h.door);
      app::AnsiEditNote(h.door);
    });
    Save(h.console, out + "/colour_help.cells");
  }
  {
    test::DoorHarness h;
    Prepare(h);
    h.waiter.idle_limit_ms = 2000;
    h.door.Data.HeaderText =
        "\x1b[1;34m\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\x1b[1;36m  The Analytical BBS  "
        "\x1b[1;34m\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\r\n";
    h.door.Data.FooterText = "\x1b[1;34m" + std::string(42, '\xC4') + "\r\n";
    app::NoteRecord note;
    note.Lines[0] = "`EHello`7, whoever calls next!";
    note.Lines[1] = "The `Bcoffee`7 machine on the `Cthird floor`7 works again.";
    note.Lines[2] = "`ADon't forget`7 the meeting on Friday.";
    h.driver.Receive("", 0);
    RunUntilIdle(h, [&] {
      app::StoreNote(h.door, note);
      app::WriteBulletins(h.door);
      term::ShowDisplayFile(h.term, h.session.Config.BulletinBaseName + ".ANS");
    });
    Save(h.console, out + "/bulletin.cells");
  }
  std::cout << "wrote the scenes to " << out << "\n";
  return 0;
}
