// SPDX-License-Identifier: MIT
#include "platform/keyboard.h"

#include <array>

#include "platform/cp437.h"

namespace platform {

namespace scan {

uint8_t AltLetter(char letter) {
  // The PC keyboard's letter rows, in scan-code order.
  static constexpr std::array<uint8_t, 26> kByLetter = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
  };
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return 0;
  return kByLetter[static_cast<size_t>(letter - 'a')];
}

uint8_t CursorLetter(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    default:
      return 0;
  }
}

}  // namespace scan

namespace {

constexpr uint8_t kEsc = kEscByte;

// The scan code the final byte of ESC [ x or ESC O x stands for: the
// cursor letters every terminal sends, End as xterm sends it, and the VT's
// PF1 to PF4 for F1 to F4; 0 when it is none.
uint8_t LetterKey(uint8_t final_byte) {
  if (const uint8_t cursor = scan::CursorLetter(final_byte); cursor != 0) return cursor;
  switch (final_byte) {
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return scan::kF2;
    case 'R':
      return scan::kF3;
    case 'S':
      return scan::kF4;
    default:
      return 0;
  }
}

uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(scan::kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(scan::kF6 + (n - 17));
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::Add(uint8_t byte, int64_t now_ms) {
  // Time that has passed counts before the new byte: an Esc followed by
  // silence was a key of its own, whatever comes later.
  Timeout(now_ms);

  if (pending_ != Pending::kNone) {
    AddToSequence(byte, now_ms);
    return;
  }
  AddOrdinary(byte, now_ms);
}

void KeyDecoder::AddToSequence(uint8_t byte, int64_t now_ms) {
  // The silence that ends a sequence is counted from its latest byte.
  esc_at_ = now_ms;
  switch (pending_) {
    case Pending::kEsc:
      AddAfterEsc(byte, now_ms);
      return;
    case Pending::kConsoleFunction:
      // The Linux console sends F1-F5 as ESC [ [ A to ESC [ [ E.
      pending_ = Pending::kNone;
      if (byte >= 'A' && byte <= 'E') {
        PushExtended(static_cast<uint8_t>(scan::kF1 + (byte - 'A')));
      } else if (!IsFinalByte(byte)) {
        AddOrdinary(byte, now_ms);
      }
      return;
    case Pending::kSequence:
      AddToControlSequence(byte, now_ms);
      return;
    case Pending::kNone:
      return;
  }
}

void KeyDecoder::AddToControlSequence(uint8_t byte, int64_t now_ms) {
  if (sequence_.Introducer() == '[' && sequence_.Length() == 0 && byte == '[') {
    pending_ = Pending::kConsoleFunction;
    return;
  }
  switch (sequence_.Add(byte)) {
    case ControlSequence::Step::kGoesOn:
      return;
    case ControlSequence::Step::kBrokenOff:
      // A control byte or a stray high byte breaks the sequence off; the
      // broken part is dropped and the byte counts on its own.
      pending_ = Pending::kNone;
      AddOrdinary(byte, now_ms);
      return;
    case ControlSequence::Step::kEnded:
      pending_ = Pending::kNone;
      EndSequence();
      return;
  }
}

// The byte right after the Esc tells what the Esc began.
void KeyDecoder::AddAfterEsc(uint8_t byte, int64_t now_ms) {
  if (byte == '[' || byte == 'O') {
    sequence_ = ControlSequence(byte);
    pending_ = Pending::kSequence;
    return;
  }
  pending_ = Pending::kNone;
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
    PushExtended(scan::AltLetter(static_cast<char>(byte)));
    return;
  }
  out_.push_back(kEsc);
  AddOrdinary(byte, now_ms);
}

// The key a whole sequence stands for, if any.
void KeyDecoder::EndSequence() {
  if (sequence_.Overflowed()) return;
  uint8_t code = 0;
  if (sequence_.Final() == '~') {
    if (sequence_.Introducer() == '[') code = TildeKey(sequence_.FirstNumber());
  } else {
    code = LetterKey(sequence_.Final());
  }
  // Anything unknown (mouse reports, focus events, bracketed paste marks)
  // is swallowed whole.
  if (code != 0) PushExtended(code);
}

void KeyDecoder::AddOrdinary(uint8_t byte, int64_t now_ms) {
  if (utf8_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_bytes_.push_back(static_cast<char>(byte));
      utf8_cp_ = (utf8_cp_ << 6) | (byte & 0x3Fu);
      if (--utf8_left_ == 0) FinishUtf8();
      return;
    }
    // Not UTF-8 after all: the bytes held back were keys of their own.
    FlushUtf8Raw();
  }

  if (byte == kEsc) {
    pending_ = Pending::kEsc;
    esc_at_ = now_ms;
    return;
  }
  // The terminal's Backspace key sends DEL; the PC key is Backspace.
  if (byte == 127) {
    out_.push_back(8);
    return;
  }
  // A 0 would announce an extended key, so Ctrl-@ is the PC's: 0 then 3.
  if (byte == 0) {
    PushExtended(3);
    return;
  }
  if (byte < 0x80) {
    out_.push_back(byte);
    return;
  }
  int extra = 0;
  if (byte >= 0xC2 && byte <= 0xDF) {
    extra = 1;
    utf8_cp_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    extra = 2;
    utf8_cp_ = byte & 0x0Fu;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    extra = 3;
    utf8_cp_ = byte & 0x07u;
  } else {
    out_.push_back(byte);  // cannot begin UTF-8: a CP437 byte as it is
    return;
  }
  utf8_left_ = extra;
  utf8_bytes_.assign(1, static_cast<char>(byte));
  utf8_at_ = now_ms;
}

void KeyDecoder::FinishUtf8() {
  static constexpr std::array<uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t cp = utf8_cp_;
  size_t length = utf8_bytes_.size();
  bool valid = cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
  if (!valid) {
    FlushUtf8Raw();
    return;
  }
  utf8_bytes_.clear();
  int byte = Cp437FromUnicode(cp);
  // A character CP437 cannot show is no key the door could use.
  if (byte >= 0) out_.push_back(static_cast<uint8_t>(byte));
}

void KeyDecoder::FlushUtf8Raw() {
  for (char c : utf8_bytes_) out_.push_back(static_cast<uint8_t>(c));
  utf8_bytes_.clear();
  utf8_left_ = 0;
  utf8_cp_ = 0;
}

void KeyDecoder::Timeout(int64_t now_ms) {
  if (pending_ != Pending::kNone && now_ms - esc_at_ >= kEscTimeoutMs) Flush();
  if (utf8_left_ > 0 && now_ms - utf8_at_ >= kEscTimeoutMs) FlushUtf8Raw();
}

std::optional<int64_t> KeyDecoder::Deadline() const {
  std::optional<int64_t> at;
  if (pending_ != Pending::kNone) at = esc_at_ + kEscTimeoutMs;
  if (utf8_left_ > 0 && (!at || utf8_at_ + kEscTimeoutMs < *at)) at = utf8_at_ + kEscTimeoutMs;
  return at;
}

uint8_t KeyDecoder::TakeKey() {
  if (out_.empty()) return 0;
  uint8_t key = out_.front();
  out_.pop_front();
  return key;
}

// What silence makes of a sequence that never finished: a lone Esc is the Esc
// key, Esc O alone is Alt-O, Esc [ alone is Esc and "["; a longer fragment
// is dropped.
void KeyDecoder::Flush() {
  const Pending pending = pending_;
  pending_ = Pending::kNone;
  if (pending == Pending::kEsc) {
    out_.push_back(kEsc);
  } else if (pending == Pending::kSequence && sequence_.Length() == 0) {
    if (sequence_.Introducer() == 'O') {
      PushExtended(scan::AltLetter('o'));
    } else {
      out_.push_back(kEsc);
      out_.push_back('[');
    }
  }
}

}  // namespace platform
