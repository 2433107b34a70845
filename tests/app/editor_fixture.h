// SPDX-License-Identifier: MIT
// What the note editors' tests share: a door that takes the caller's keys
// over the fake port, and the note a run is to store.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/door.h"
#include "app/menu.h"
#include "app/note.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace test {

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { h.term.status.StartMs = h.term.clock.MonotonicMs(); }

  // Caller keys 100 ms apart, so a lone Esc is told from a sequence.
  void Keys(std::string_view keys) {
    for (char c : keys) {
      h.driver.Receive(std::string(1, c), at_);
      at_ += 100;
    }
  }

  // The caller chooses Leave at the main menu: the editor for the caller's
  // terminal, then the menu again.
  static void ChooseLeave(app::Door& d) {
    d.MenuChoice = d.PositionOf(app::MenuItemName::kLeave);
    app::RunMenuItem(d);
  }
  void LeaveNote() { ChooseLeave(h.door); }

  // What f sends in a fresh door set up as h is (remote, the visit's clock
  // started) with keys at the times Keys gives them; f must run to its end.
  template <typename F>
  static std::string SentBy(uint8_t emulation, std::string_view keys, F&& f) {
    DoorHarness run;
    run.Remote(emulation);
    run.term.status.StartMs = run.term.clock.MonotonicMs();
    int64_t at = 1000;
    for (char c : keys) {
      run.driver.Receive(std::string(1, c), at);
      at += 100;
    }
    EXPECT_EQ(-1, run.Run([&] { f(run.door); }));
    return run.Sent();
  }

  // Runs f to its normal end (the script must not run out).
  template <typename F>
  void RunToEnd(F&& f) {
    ASSERT_EQ(-1, h.Run(std::forward<F>(f)));
  }

  // What the editor sent before it handed back to the main menu, whose
  // screen starts with menu_start.
  std::string SentBefore(const std::string& menu_start) {
    std::string sent = h.Sent();
    const auto menu = sent.rfind(menu_start);
    EXPECT_NE(std::string::npos, menu) << "the main menu was not drawn";
    return sent.substr(0, menu);
  }

  std::string NoteFile() const { return h.dir.Read("DEZEVOZ.DAT"); }

  DoorHarness h;
  int64_t at_ = 1000;
};

template <typename T>
std::string CaseName(const ::testing::TestParamInfo<T>& p) {
  return p.param.name;
}

inline std::string Times(std::string_view piece, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// A note by Jane Doe, written on 5 March 1996.
inline app::NoteRecord Signed(std::array<std::string, 8> lines, uint8_t anonymous = 0) {
  app::NoteRecord n;
  n.AuthorName = "Jane Doe";
  n.Anonymous = anonymous;
  n.WrittenDay = app::DateToDayNumber(1996, 3, 5);
  n.Lines = std::move(lines);
  return n;
}

// The note file's bytes for n.
inline std::string Encoded(const app::NoteRecord& n) {
  const auto bytes = app::EncodeNoteRecord(n);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace test
