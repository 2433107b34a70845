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

}  // namespace scan

namespace {

constexpr uint8_t kEsc = 27;
// Longest sequence kept; anything longer is a stranger's noise and is only
// followed to its end.
constexpr size_t kMaxSequence = 16;

bool IsFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool IsParameterOrIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}

// First number of a CSI parameter list ("1;5" gives 1); -1 when absent.
int FirstParameter(std::string_view params) {
  int n = -1;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = (n < 0 ? 0 : n) * 10 + (c - '0');
    if (n > 9999) return -1;
  }
  return n;
}

// The scan code a cursor-key letter stands for (ESC [ x and ESC O x); 0 when
// it is none.
uint8_t LetterKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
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

  if (!pending_.empty()) {
    AddToSequence(byte, now_ms);
    return;
  }
  AddOrdinary(byte, now_ms);
}

void KeyDecoder::AddToSequence(uint8_t byte, int64_t now_ms) {
  // The silence that ends a sequence is counted from its latest byte.
  esc_at_ = now_ms;
  if (pending_.size() == 1) {
    // The byte right after the Esc tells what the Esc began.
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    pending_.clear();
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
      PushExtended(scan::AltLetter(static_cast<char>(byte)));
      return;
    }
    out_.push_back(kEsc);
    AddOrdinary(byte, now_ms);
    return;
  }

  const bool csi = pending_[1] == '[';
  // The Linux console sends F1-F5 as ESC [ [ A to ESC [ [ E.
  if (csi && pending_.size() == 3 && pending_[2] == '[') {
    pending_.clear();
    swallowing_ = false;
    if (byte >= 'A' && byte <= 'E') {
      PushExtended(static_cast<uint8_t>(scan::kF1 + (byte - 'A')));
    } else if (!IsFinal(byte)) {
      AddOrdinary(byte, now_ms);
    }
    return;
  }
  if (csi && pending_.size() == 2 && byte == '[') {
    pending_.push_back('[');
    return;
  }

  if (IsParameterOrIntermediate(byte)) {
    if (pending_.size() < kMaxSequence) {
      pending_.push_back(static_cast<char>(byte));
    } else {
      swallowing_ = true;
    }
    return;
  }

  std::string sequence;
  sequence.swap(pending_);
  bool swallowed = swallowing_;
  swallowing_ = false;
  if (!IsFinal(byte)) {
    // A control byte or a stray high byte breaks the sequence off; the
    // broken part is dropped and the byte counts on its own.
    AddOrdinary(byte, now_ms);
    return;
  }
  if (swallowed) return;
  std::string_view params = std::string_view(sequence).substr(2);
  uint8_t code = 0;
  if (byte == '~') {
    if (csi) code = TildeKey(FirstParameter(params));
  } else {
    code = LetterKey(byte);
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
    pending_.assign(1, static_cast<char>(kEsc));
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
  if (!pending_.empty() && now_ms - esc_at_ >= kEscTimeoutMs) Flush();
  if (utf8_left_ > 0 && now_ms - utf8_at_ >= kEscTimeoutMs) FlushUtf8Raw();
}

std::optional<int64_t> KeyDecoder::Deadline() const {
  std::optional<int64_t> at;
  if (!pending_.empty()) at = esc_at_ + kEscTimeoutMs;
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
  std::string sequence;
  sequence.swap(pending_);
  bool swallowed = swallowing_;
  swallowing_ = false;
  if (swallowed) return;
  if (sequence.size() == 1) {
    out_.push_back(kEsc);
  } else if (sequence == "\x1BO") {
    PushExtended(scan::AltLetter('o'));
  } else if (sequence == "\x1B[") {
    out_.push_back(kEsc);
    out_.push_back('[');
  }
}

}  // namespace platform
