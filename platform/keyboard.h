// SPDX-License-Identifier: MIT
// The SysOp's keyboard, in the PC model the key reader expects: ordinary keys
// by their character code, extended keys as a 0 followed by the PC scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/control_sequence.h"

namespace platform {

// PC scan codes of the extended keys the door knows.
namespace scan {
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                         kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                         kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr uint8_t kAltC = 46, kAltT = 20, kAltX = 45;
// Alt-letter scan code for 'a'..'z' (0 for anything else).
uint8_t AltLetter(char letter);
// The cursor key that the final byte of ESC [ x or ESC O x stands for on
// every ANSI terminal (A, B, C, D and H); 0 for any other final byte.
uint8_t CursorLetter(uint8_t final_byte);
}  // namespace scan

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // A key (or the second half of an extended key) is waiting.
  virtual bool KeyPressed() = 0;
  // The next key code; 0 announces that the scan code follows. Only called
  // after KeyPressed() said true.
  virtual uint8_t ReadKey() = 0;
  // Descriptor to poll for keys, -1 when there is none.
  virtual int PollFd() const { return -1; }
};

// No local keyboard (a headless door): never a key.
class NullKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 0; }
};

// Turns what a Linux terminal sends (UTF-8 or bytes, xterm and VT escape
// forms) into PC key codes. Pure: bytes and times in, key codes out.
class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int kEscTimeoutMs = 50;

  // One byte from the terminal, received at now_ms (monotonic).
  void Add(uint8_t byte, int64_t now_ms);
  // Lets time pass: a pending Esc older than kEscTimeoutMs becomes a key.
  void Timeout(int64_t now_ms);
  // When Timeout() should next be called: kEscTimeoutMs after the latest
  // byte of an unfinished Esc sequence, or of an unfinished UTF-8 character
  // (which silence turns back into its bytes); nullopt when neither waits.
  std::optional<int64_t> Deadline() const;

  bool HasKey() const { return !out_.empty(); }
  // Next PC key code (0 then a scan code for extended keys).
  uint8_t TakeKey();

 private:
  // How far an escape sequence has come.
  enum class Pending {
    kNone,
    kEsc,              // an Esc, waiting for what it begins
    kSequence,         // ESC [ or ESC O and what followed (sequence_)
    kConsoleFunction,  // ESC [ [: the Linux console's F1 to F5
  };

  void Flush();  // what silence makes of an unfinished sequence
  void AddToSequence(uint8_t byte, int64_t now_ms);
  void AddAfterEsc(uint8_t byte, int64_t now_ms);
  void AddToControlSequence(uint8_t byte, int64_t now_ms);
  void EndSequence();
  void AddOrdinary(uint8_t byte, int64_t now_ms);
  void FinishUtf8();
  void FlushUtf8Raw();  // held-back bytes were not UTF-8: keys as they are
  void PushExtended(uint8_t scan_code) {
    out_.push_back(0);
    out_.push_back(scan_code);
  }

  std::deque<uint8_t> out_;
  Pending pending_ = Pending::kNone;
  ControlSequence sequence_;
  int64_t esc_at_ = 0;
  uint32_t utf8_cp_ = 0;
  int utf8_left_ = 0;
  std::string utf8_bytes_;  // lead and continuation bytes seen so far
  int64_t utf8_at_ = 0;
};

}  // namespace platform
