// SPDX-License-Identifier: MIT
// The local ANSI interpreter: renders the text the caller is sent onto the
// local console. Bytes in, console calls out; it never touches a descriptor.
// Its small repertoire and its quirks (two-digit numbers, a CR that suspends a
// sequence, the end sets of the two entries) are kept exactly, because the
// door's own screens are drawn with them.
//
// It takes its input a step at a time and says what each step did (glyphs
// drawn, a clear, a wrap, a sequence carried out, ...), so that whoever sends
// the same bytes to a terminal that reads them otherwise can tell where the
// two part without looking inside.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/console.h"

namespace term {

// The PC colour of each ANSI colour index (30 + index, 40 + index).
inline constexpr uint8_t NormalColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr uint8_t BrightColourMap[8] = {8, 12, 10, 14, 9, 13, 11, 15};

// The SGR numbers of a PC colour: the map above is its own inverse.
constexpr uint8_t AnsiForegroundCode(uint8_t pc_colour) {  // 30..37
  return static_cast<uint8_t>(30 + NormalColourMap[pc_colour & 7]);
}
constexpr uint8_t AnsiBackgroundCode(uint8_t pc_colour) {  // 40..47
  return static_cast<uint8_t>(40 + NormalColourMap[pc_colour & 7]);
}

// The numbers of a plain colour change: reset, bold, blink and the eight
// colours of each kind, which any ANSI terminal reads as the local screen
// does.
constexpr bool IsPlainColourNumber(unsigned n) {
  return n == 0 || n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47);
}

// What one step of the interpreter did to the screen it draws on.
struct Effect {
  enum class Kind : uint8_t {
    // Glyphs drawn along one row, and the plain colour changes among them:
    // ESC [, plain colour numbers of one or two digits each with one ";"
    // between them, and m. The row's last glyph is a step of its own.
    kGlyphs,
    kControl,       // CR, LF, BS or BEL outside a sequence, acted on by the console
    kControlGlyph,  // another control byte, or DEL, outside a sequence: drawn as its glyph
    kClear,         // a form feed: the window cleared
    kTab,           // blanks drawn up to the next multiple of 8
    kEscape,        // an ESC: a sequence starts, or starts over keeping what it held
    kCollected,     // bytes kept for a sequence not yet ended (a CR suspends it)
    kSequence,      // a sequence ended and carried out
    kPairDropped,   // ESC and a byte other than "[": the ESC's glyph drawn, the byte lost
  };
  Kind kind = Kind::kGlyphs;
  // The bytes of the input the step took, from the start of what it was given.
  uint32_t length = 0;
  // A glyph was written in column 80, which moved the cursor on at once.
  bool wrapped = false;
  // The window was cleared (a form feed, or a 2 among a sequence's colours).
  bool cleared = false;
  // kClear, kTab: the byte came inside a sequence.
  bool in_escape = false;
  // The bold the interpreter holds after the step: later colour numbers
  // brighten while it is set.
  bool bold = false;
  // kTab: how many blanks.
  uint8_t blanks = 0;
  // kSequence: the byte that ended it, and what was kept before that byte
  // from the "[" on (valid until the next step).
  uint8_t final = 0;
  std::string_view sequence;
};

// A string of up to 255 characters, held in place: what arrives beyond that
// is dropped, so a runaway sequence from a display file cannot eat the
// memory.
class EscapeText {
 public:
  static constexpr size_t kCapacity = 255;
  std::string_view view() const { return {chars_.data(), size_}; }
  bool empty() const { return size_ == 0; }
  // Appends what fits and says how much that was.
  size_t Append(std::string_view s);
  void Clear() { size_ = 0; }

 private:
  std::array<char, kCapacity> chars_{};
  uint8_t size_ = 0;
};

// The plain colour changes carried out lately, by their text (up to 8
// characters, through the "m") and the bold, blink and foreground index they
// found: a display file repeats a few dozen of them, and the colours one
// leaves depend on nothing else, so a repeat is looked up, not read again.
class ColourChangeCache {
 public:
  // What a change left: the three it depends on, packed as the key's pen,
  // and the colours it gave the console.
  struct Outcome {
    uint8_t pen = 0;
    uint8_t fg = 0;
    uint8_t bg = 0;
    bool fg_shown = false;
    bool bg_shown = false;
  };
  struct Key {
    // The text, the characters after its "m" left out.
    uint64_t text = 0;
    uint8_t pen = 0;
    // 0: the text at the start cannot be looked up.
    uint8_t length = 0;
  };

  // The key of the text up to the first "m" at the start of s, found with
  // pen (bold, blink and foreground index packed in five bits). The text is
  // read as it lies in memory; a big-endian machine reads every change
  // again.
  static Key KeyOf(std::string_view s, uint8_t pen) {
    Key key;
    key.pen = pen;
    if (std::endian::native != std::endian::little || s.size() < 8) return key;
    std::memcpy(&key.text, s.data(), 8);
    const uint64_t x = key.text ^ (kEveryByte * 'm');
    const uint64_t m = (x - kEveryByte) & ~x & (kEveryByte * 0x80);
    if (m == 0) return key;
    // m has the top bit of the first "m" and perhaps of later characters.
    const int at = std::countr_zero(m) / 8;
    if (at < 7) key.text &= (uint64_t{1} << (8 * (at + 1))) - 1;
    key.length = static_cast<uint8_t>(at + 1);
    return key;
  }
  const Outcome* Find(const Key& key) const {
    const Slot& slot = slots_[SlotOf(key)];
    return slot.text == key.text && slot.pen == key.pen ? &slot.outcome : nullptr;
  }
  void Keep(const Key& key, const Outcome& outcome) {
    slots_[SlotOf(key)] = Slot{key.text, key.pen, outcome};
  }

 private:
  static constexpr uint64_t kEveryByte = 0x0101010101010101U;
  // No key has this pen, so an empty slot matches none.
  static constexpr uint8_t kNoPen = 0xFF;
  static constexpr size_t kSlots = 512;
  struct Slot {
    uint64_t text = 0;
    uint8_t pen = kNoPen;
    Outcome outcome;
  };
  static size_t SlotOf(const Key& key) {
    return static_cast<size_t>(((key.text ^ key.pen) * 0x9E3779B97F4A7C15U) >> 55) % kSlots;
  }
  std::array<Slot, kSlots> slots_{};
};

class LocalInterpreter {
 public:
  // The one-character entry ends a sequence on "n" (a status request), the
  // string entry does not.
  enum class Entry : uint8_t { kChar, kText };

  // Takes one step's bytes from the start of s (at least one; s not empty),
  // draws them on console and says what it did. fg and bg receive the
  // resulting colours only when an "m" or "J" sequence was carried out.
  Effect Step(platform::Console& console, std::string_view s, Entry entry, uint8_t& fg,
              uint8_t& bg);

  // One character through the one-character entry.
  void InterpretChar(platform::Console& console, uint8_t c, uint8_t& fg, uint8_t& bg);
  // Each character of s through the one-character entry, as if one at a time.
  void InterpretChars(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg);
  // Each character of s, through the string entry.
  void InterpretText(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg);
  void ResetInterpreter();

  // The colours the interpreter keeps between sequences: the switches and
  // the ANSI foreground a colour sequence reads, and the colours they made.
  struct Pen {
    bool Bold = false;
    bool Blink = false;
    uint8_t AnsiFgIndex = 0;
    uint8_t AttrFg = 0;
    uint8_t AttrBg = 0;
    bool operator==(const Pen&) const = default;
  };
  // What the interpreter carries from one call to the next, for tests to
  // look at and compare.
  struct Held : Pen {
    bool InEscape = false;
    bool AfterEsc = false;
    std::string_view EscapeBuffer;
    bool operator==(const Held&) const = default;
  };
  Held held() const;

 private:
  struct Parameters;
  struct Numbers;
  struct Colours;

  void Begin(platform::Console& console, std::string_view s, Entry entry, uint8_t& fg, uint8_t& bg,
             Effect& e);
  void Run(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg, Effect& e);
  // The plain colour change at the start of s carried out on pen: its
  // length, or 0 with pen as it was when s does not start with one.
  static size_t PlainColourChange(platform::Console& console, std::string_view s, Colours& pen);
  // The same, a repeat of a recent one looked up in the cache.
  size_t ColourChange(platform::Console& console, std::string_view s, Colours& pen);
  size_t NewColourChange(platform::Console& console, std::string_view s, Colours& pen,
                         const ColourChangeCache::Key& key);
  void Open(platform::Console& console, std::string_view s, size_t bracket, Entry entry,
            uint8_t& fg, uint8_t& bg, Effect& e);
  void AtOnce(platform::Console& console, uint8_t c, Effect& e);
  void DropPair(platform::Console& console, Effect& e);
  // Collects s from pos on into the sequence, which began with the "[" at
  // bracket (npos when that came in an earlier step).
  void Collect(platform::Console& console, std::string_view s, size_t pos, size_t bracket,
               Entry entry, uint8_t& fg, uint8_t& bg, Effect& e);
  // Parses the sequence once and hands it to the handler of its last
  // character; e learns whether that wrapped or cleared.
  void CarryOut(platform::Console& console, std::string_view sequence, Effect& e, uint8_t& fg,
                uint8_t& bg);
  void SelectColours(platform::Console& console, const Numbers& numbers, Effect& e, uint8_t& fg,
                     uint8_t& bg);
  static void MoveCursor(platform::Console& console, uint8_t command, const Parameters& p);
  static void PlaceCursor(platform::Console& console, const Parameters& p);
  static bool ShowAsText(platform::Console& console, std::string_view sequence);
  void KeepColours(const Colours& c, uint8_t& fg, uint8_t& bg);

  bool InEscape = false;
  bool AfterEsc = false;
  // From the "[" on.
  EscapeText EscapeBuffer;
  Pen pen_;
  uint8_t SavedColumn = 0;
  uint8_t SavedRow = 0;
  ColourChangeCache cache_;
};

}  // namespace term
