// SPDX-License-Identifier: MIT
// What a VT-style terminal (xterm, PuTTY, the Linux console, tmux) is sent
// for text the local interpreter draws. Where such a terminal parts from the
// ANSI.SYS rules the local screen follows, the caller is sent, after the byte
// that parted them, what brings a VT terminal to the local screen's state and
// leaves an ANSI.SYS terminal as it is. Every byte the door meant to send is
// still sent, in order; only a tab inside a sequence is sent as the blanks
// the local screen drew for it.
//
// It learns what happened from the interpreter's reports alone, and reads the
// local screen only for where the cursor and the colours now are, or to draw
// rows again.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "term/interpreter.h"

namespace term {

class VtMend {
 public:
  // Where the cursor stood before a step, as CursorColumn and CursorRow.
  struct Cursor {
    int col = 1;
    int row = 1;
  };

  // Appends to out; mirror is the screen the interpreter draws on.
  VtMend(const platform::Console& mirror, std::string& out) : mirror_(mirror), out_(out) {}

  // One step of the interpreter: the bytes it took, what it did, and where
  // the cursor stood before it. Steps that need no mend cost a comparison.
  void Take(std::string_view taken, const Effect& e, Cursor before) {
    if (!e.wrapped && (e.kind == Effect::Kind::kGlyphs || e.kind == Effect::Kind::kControl ||
                       e.kind == Effect::Kind::kEscape || e.kind == Effect::Kind::kCollected)) {
      Pass(taken);
      return;
    }
    Mend(taken, e, before);
  }

  // Puts what was taken and not yet appended into out; call before using out.
  void Flush() {
    if (pending_.empty()) return;
    out_.append(pending_);
    pending_ = {};
  }

 private:
  // Bytes that go as they are wait to be appended in one piece with their
  // neighbours in the same text.
  void Pass(std::string_view taken) {
    if (!pending_.empty() && pending_.data() + pending_.size() == taken.data()) {
      pending_ = std::string_view(pending_.data(), pending_.size() + taken.size());
      return;
    }
    Flush();
    pending_ = taken;
  }
  // out, with what was taken before in it: for the mend's own bytes.
  std::string& Out() {
    Flush();
    return out_;
  }
  void Mend(std::string_view taken, const Effect& e, Cursor before);
  void Tab(std::string_view taken, const Effect& e, Cursor before);
  bool Erased(const Effect& e);
  void Sequence(const Effect& e, Cursor before);
  bool CursorParted(const Effect& e, Cursor before) const;
  void Position();
  void Repaint(int from, int to, bool bold);
  void Colours(bool bold);
  void ColoursOf(uint8_t attr, bool bold);
  void Number(int n);

  const platform::Console& mirror_;
  std::string& out_;
  std::string_view pending_;
};

}  // namespace term
