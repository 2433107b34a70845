// SPDX-License-Identifier: MIT
// Renders the door's own screens for the documentation: each scene runs the
// real door code over fakes and writes the local console's cells to
// <out>/<scene>.cells (80 x 25 pairs of CP437 byte and PC attribute), which
// tools/cells2png.py turns into a picture. The settings, header and footer
// are those of the door directory named (one that dezevoz-config init made,
// so that the pictures show what a new door shows); only the caller and the
// note are the scenes' own.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "app/bulletin.h"
#include "app/logo.h"
#include "app/menu.h"
#include "app/note_file.h"
#include "setup/config.h"
#include "term/display.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace {

// Console positions count from 1. Cells go out row by row, character before attribute, which makes
// 80 x 25 x 2 = 4000 bytes. Binary mode keeps a cell value of 10 from being expanded into a line
// end on platforms that do so.
void Save(const platform::Console& console, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int row = 1; row <= platform::Console::kRows; ++row)
    for (int col = 1; col <= platform::Console::kColumns; ++col) {
      const platform::Cell& c = console.At(col, row);
      out.put(static_cast<char>(c.ch));
      out.put(static_cast<char>(c.attr));
    }
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A door directory's configuration, header and footer.
struct DoorFiles {
  std::string config;
  std::string header;
  std::string footer;
};

void Prepare(test::DoorHarness& h, const DoorFiles& files) {
  setup::DoorConfig config = h.session.Config();
  if (!setup::DecodeConfigRecord(files.config, config)) {
    std::cerr << "render_screens: the door directory's DEZEVOZ.CFG is of another version\n";
    std::exit(1);
  }
  h.session.AdoptConfig(std::move(config));
  // The frame's header and footer are used up to 1024 bytes, as the door does.
  h.door.Data.HeaderText = files.header.substr(0, 1024);
  h.door.Data.FooterText = files.footer.substr(0, 1024);
  h.ChangeCaller([&](setup::CallerInfo& who) { who.UserName = "Ada Lovelace"; });
  h.session.PublishToTerminal();
  h.term.console.SetWindow(1, 24);
  h.waiter.idle_limit_ms = 2000;
}

// Runs f until the script of keys is spent, then keeps the screen.
template <typename F>
void RunUntilIdle(test::DoorHarness& h, F&& f) {
  // Running out of keys is the normal way out of a scene that waits for input: the exception
  // unwinds the door code and the console keeps what was last drawn. A scene may also return by
  // itself, and any other exception passes through.
  try {
    h.Run(f);
  } catch (const test::ScriptExhausted&) {
  }
  term::UpdateStatusLine(h.term);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: render_screens OUT-DIRECTORY DOOR-DIRECTORY\n";
    return 2;
  }
  const std::string out = argv[1];
  const std::string door = std::string(argv[2]) + "/";
  DoorFiles files;
  for (auto [name, bytes] : {std::pair{"DEZEVOZ.CFG", &files.config},
                             std::pair{"DEZEVOZ.HDR", &files.header},
                             std::pair{"DEZEVOZ.FTR", &files.footer}}) {
    std::optional<std::string> read = ReadFile(door + name);
    if (!read) {
      std::cerr << "render_screens: no " << door << name << " (make it with dezevoz-config init)\n";
      return 1;
    }
    *bytes = std::move(*read);
  }

  {
    test::DoorHarness h;
    Prepare(h, files);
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
    Prepare(h, files);
    h.waiter.idle_limit_ms = 2000;
    h.driver.Receive("`EHello`7, whoever calls next!\r", 0);
    h.driver.Receive("The `Bcoffee`7 machine on the `Cthird floor`7 works again.\r", 100);
    h.driver.Receive("Leave a note when you", 200);
    RunUntilIdle(h, [&] {
      app::ShowAnsiLogo(h.door);
      app::ShowMainMenu(h.door);
      h.door.MenuChoice = h.door.PositionOf(app::MenuItemName::kLeave);
      app::RunMenuItem(h.door);
    });
    Save(h.console, out + "/ansi_editor.cells");
  }
  {
    test::DoorHarness h;
    Prepare(h, files);
    h.waiter.idle_limit_ms = 2000;
    h.driver.Receive("`EHello`7, whoever calls next!\r\x1bh", 0);
    RunUntilIdle(h, [&] {
      app::ShowAnsiLogo(h.door);
      app::ShowMainMenu(h.door);
      h.door.MenuChoice = h.door.PositionOf(app::MenuItemName::kLeave);
      app::RunMenuItem(h.door);
    });
    Save(h.console, out + "/colour_help.cells");
  }
  {
    test::DoorHarness h;
    Prepare(h, files);
    h.waiter.idle_limit_ms = 2000;
    app::NoteRecord note;
    note.Lines[0] = "`EHello`7, whoever calls next!";
    note.Lines[1] = "The `Bcoffee`7 machine on the `Cthird floor`7 works again.";
    note.Lines[2] = "`ADon't forget`7 the meeting on Friday.";
    h.driver.Receive("", 0);
    RunUntilIdle(h, [&] {
      app::StoreNote(h.door, note);
      app::WriteBulletins(h.session, h.door.Note, h.door.Data);
      term::ShowDisplayFile(h.term, h.session.Config().BulletinBaseName + ".ANS");
    });
    Save(h.console, out + "/bulletin.cells");
  }
  std::cout << "wrote the scenes to " << out << "\n";
  return 0;
}
