// SPDX-License-Identifier: MIT
#include "term/display.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/colour.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "term/input.h"
#include "term/multitasker.h"
#include "term/output.h"
#include "term/status.h"
#include "term/terminal_state.h"

namespace term {

using namespace platform::literals;

namespace {

struct ExtensionRow {
  const char* extension;
  bool paging;
};

// Indexed by emulation level 1 to 5.
constexpr std::array<ExtensionRow, 5> kDisplayExtensions = {{
    {"", true},
    {".ASC", false},
    {".ANS", false},
    {".MUS", true},
    {".ANS", false},
}};

const ExtensionRow* ExtensionRowFor(int level) {
  if (level < 1 || level > static_cast<int>(kDisplayExtensions.size())) return nullptr;
  return &kDisplayExtensions[static_cast<size_t>(level - 1)];
}

constexpr int kPromptWidth = 8;  // "[PauSeD]"
constexpr int kFirstHoldSteps = 10;
constexpr int kHoldSteps = 11;
constexpr int kHoldStepMs = 50;
constexpr int kPhaseSteps = 3;
constexpr int kPhaseStepMs = 38;

// Phases 1 to 12: blue, light blue, light cyan, white, yellow, light red,
// red, and back again.
constexpr std::array<std::string_view, 12> kPhaseTexts = {
    "\x1b[8D\x1b[0;34m[\x1b[6C]", "\x1b[8D\x1b[1;34m[\x1b[6C]", "\x1b[8D\x1b[1;36m[\x1b[6C]",
    "\x1b[8D\x1b[0;1m[\x1b[6C]",  "\x1b[8D\x1b[1;33m[\x1b[6C]", "\x1b[8D\x1b[1;31m[\x1b[6C]",
    "\x1b[8D\x1b[0;31m[\x1b[6C]", "\x1b[8D\x1b[1;31m[\x1b[6C]", "\x1b[8D\x1b[1;33m[\x1b[6C]",
    "\x1b[8D\x1b[0;1m[\x1b[6C]",  "\x1b[8D\x1b[1;36m[\x1b[6C]", "\x1b[8D\x1b[1;34m[\x1b[6C]",
};

constexpr uint8_t kPausePoint = 1;  // Ctrl-A inside a display file
constexpr uint8_t kEndOfText = 26;  // Ctrl-Z
constexpr int kPageLines = 23;
constexpr int kMorePromptWidth = 14;

// One animation step: the pause (which is also the time slice given away),
// the status line, and whether a key now ends the hold.
bool AnimationStep(Terminal& t, int ms) {
  AwaitInput(t, ms);
  UpdateStatusLine(t);
  return KeyWaiting(t);
}

// Up to steps steps; false when a key ended the hold early.
bool Hold(Terminal& t, int steps, int ms) {
  for (int i = 0; i < steps; ++i)
    if (AnimationStep(t, ms)) return false;
  return true;
}

uint8_t Upper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

void Erase(Terminal& t, int width) {
  for (int i = 0; i < width; ++i) WriteText(t, "\b \b");
}

// Keeps LocalAnsi as the display found it, whichever way the display ends.
class LocalAnsiOn {
 public:
  explicit LocalAnsiOn(Terminal& t) : t_(t), saved_(t.out.LocalAnsi) { t.out.LocalAnsi = true; }
  ~LocalAnsiOn() { Restore(); }
  LocalAnsiOn(const LocalAnsiOn&) = delete;
  LocalAnsiOn& operator=(const LocalAnsiOn&) = delete;
  void Restore() { t_.out.LocalAnsi = saved_; }

 private:
  Terminal& t_;
  bool saved_;
};

// A display file's text, read a piece at a time up to its end or its first
// Ctrl-Z: a display file may be of any size, and only the piece being shown
// is held.
class DisplayText {
 public:
  // false when the file cannot be opened as a text file (a link, a FIFO or a
  // device under its name is never opened).
  bool Open(const std::string& path) {
    const auto found = platform::FindCaseInsensitive(path);
    return found && file_.Open(*found) == 0;
  }
  bool AtEnd() {
    if (ended_) return true;
    if (pos_ >= len_) {
      len_ = file_.Read(buffer_.data(), buffer_.size());
      pos_ = 0;
    }
    ended_ = len_ == 0 || static_cast<uint8_t>(buffer_[pos_]) == kEndOfText;
    return ended_;
  }
  // The next character; only after AtEnd() said false.
  uint8_t Next() { return static_cast<uint8_t>(buffer_[pos_++]); }
  // The character Next() gave and up to most - 1 that follow it in what has
  // been read, up to the end of the text; Skip() takes the followers.
  std::string_view RunFromLast(size_t most) const {
    std::string_view run(buffer_.data() + pos_ - 1, std::min(most, len_ - pos_ + 1));
    return run.substr(0, run.find(static_cast<char>(kEndOfText)));
  }
  void Skip(size_t n) { pos_ += n; }
  // Back to the first character.
  void Restart() {
    if (!file_.Rewind()) return;
    len_ = 0;
    pos_ = 0;
    ended_ = false;
  }

 private:
  platform::FileReader file_;
  std::array<char, 8192> buffer_{};
  size_t len_ = 0;
  size_t pos_ = 0;
  bool ended_ = false;
};

// What the caller answered at "More?".
enum class MoreAnswer { kGoOn, kStop, kNoMorePrompts };

MoreAnswer MorePrompt(Terminal& t) {
  const uint8_t attr = t.console.TextAttr();
  WriteText(t,
            "\x1b[0;1;36mMore? \x1b[30m[\x1b[37mY\x1b[30m/\x1b[37mn\x1b[30m/\x1b[37m=\x1b[30m] "
            "\x1b[0;36m"_cp);
  uint8_t answer = 0;
  for (;;) {
    answer = Upper(GetKey(t));
    if (answer == key::kChatDone || answer == key::kEnter || answer == key::kEsc || answer == '=' ||
        answer == 'N' || answer == 'S' || answer == 'Y')
      break;
  }
  SetColours(t, attr % 16, attr / 16);
  Erase(t, kMorePromptWidth);
  if (answer == 'N' || answer == 'S' || answer == key::kEsc) return MoreAnswer::kStop;
  if (answer == '=') return MoreAnswer::kNoMorePrompts;
  return MoreAnswer::kGoOn;
}

// Waits at a Ctrl-A in the file; true when the file is to be shown again from
// its start because a chat has drawn over it.
bool PausePoint(Terminal& t) {
  for (;;) {
    const uint8_t k = GetKey(t);
    if (k == key::kChatDone) return true;
    if (k == key::kEnter || k == key::kEsc || k == ' ') return false;
  }
}

// Counts the lines shown and says when a page is full. Lines are only
// counted while paging, and paging never comes back.
class Pager {
 public:
  explicit Pager(bool paging) : paging_(paging) {}
  bool Paging() const { return paging_; }
  void StopPaging() { paging_ = false; }
  // Before the character that follows previous: true when a whole page is
  // shown and "More?" is due, which starts the next page.
  bool PageFull(uint8_t previous) {
    if (previous == '\n') ++line_;
    if (line_ != kPageLines + 1 || !paging_) return false;
    line_ = 1;
    return true;
  }

 private:
  bool paging_;
  int line_ = 1;
};

// Looking for a key costs system calls on a real line, so a fast display
// looks after its first character and then once a millisecond (or every
// few thousand characters): a stop key still takes effect at once, without
// a poll for every few bytes shown.
class KeyCheckPace {
 public:
  explicit KeyCheckPace(platform::Clock& clock) : clock_(clock), last_ms_(clock.MonotonicMs()) {}
  // After a wait the first character shown is looked after.
  void LookAfterNext() { unchecked_ = kCharsPerKeyCheck; }
  // How many characters may go out before the next look.
  size_t RunRoom() const {
    return unchecked_ >= kCharsPerKeyCheck ? 1 : kCharsPerKeyCheck - unchecked_;
  }
  // n more characters have gone out; true when a key is to be looked for.
  bool Shown(size_t n) {
    unchecked_ += n;
    if (unchecked_ < kCharsPerKeyCheck && clock_.MonotonicMs() - last_ms_ < kKeyCheckIntervalMs)
      return false;
    unchecked_ = 0;
    last_ms_ = clock_.MonotonicMs();
    return true;
  }

 private:
  static constexpr size_t kCharsPerKeyCheck = 4096;
  static constexpr int64_t kKeyCheckIntervalMs = 1;
  platform::Clock& clock_;
  int64_t last_ms_;
  size_t unchecked_ = kCharsPerKeyCheck;
};

}  // namespace

const char* DisplayExtension(int level) {
  const ExtensionRow* row = ExtensionRowFor(level);
  return row != nullptr ? row->extension : nullptr;
}

std::string DisplayExtensionFor(int emulation) {
  const char* ext = DisplayExtension(emulation);
  return ext != nullptr ? ext : "";
}

uint8_t PausePrompt(Terminal& t) {
  if (t.IsAnsi()) {
    WriteText(t, "\x1b[0;1m[\x1b[1;35mP\x1b[0;35mau\x1b[1mS\x1b[0;35me\x1b[1mD\x1b[37m]"_cp);
    Hold(t, kFirstHoldSteps, kHoldStepMs);
    int phase = 10;
    while (!KeyWaiting(t)) {
      phase = phase % 12 + 1;
      Hold(t, kPhaseSteps, kPhaseStepMs);
      WriteText(t, kPhaseTexts[static_cast<size_t>(phase - 1)]);
      // The brackets rest a while on blue, white and red.
      if (phase == 1 || phase == 4 || phase == 7 || phase == 10) Hold(t, kHoldSteps, kHoldStepMs);
    }
  } else {
    WriteText(t, "[PauSeD]"_cp);
  }
  const uint8_t k = GetKey(t);
  Erase(t, kPromptWidth);
  return k;
}

DisplayChoice ChooseDisplayFile(const Terminal& t, const std::string& name) {
  DisplayChoice choice{"ERROR", true};
  // Only the file name's own dot counts as an extension: a door directory
  // such as /opt/dezevoz-0.05/ or C:\DOORS\NOTE.V05\ must not hide every
  // display file.
  if (name.find('.', platform::DirectoryOf(name).size()) != std::string::npos) {
    choice.path = name;
    return choice;
  }
  for (int level = std::min<int>(t.settings.Emulation, 5); level >= 1; --level) {
    const ExtensionRow* row = ExtensionRowFor(level);
    const std::string candidate = name + row->extension;
    if (CanOpenFile(candidate)) {
      choice.path = candidate;
      choice.paging = row->paging;
      break;
    }
  }
  return choice;
}

bool StreamDisplayFile(Terminal& t, const std::string& path, bool paging) {
  LocalAnsiOn local_ansi(t);
  DisplayText text;
  if (!text.Open(path)) return false;

  Pager pager(paging);
  KeyCheckPace pace(t.clock);
  bool stop = false;
  uint8_t previous = 0;
  for (;;) {
    if (stop || text.AtEnd()) {
      local_ansi.Restore();
      SetForeground(t, platform::colour::kLightGrey);
      return true;
    }
    if (pager.PageFull(previous)) {
      pace.LookAfterNext();
      switch (MorePrompt(t)) {
        case MoreAnswer::kStop:
          stop = true;
          break;
        case MoreAnswer::kNoMorePrompts:
          pager.StopPaging();
          break;
        case MoreAnswer::kGoOn:
          break;
      }
    }
    const uint8_t c = text.Next();
    previous = c;
    if (c == kPausePoint) {
      if (PausePoint(t)) text.Restart();
      pace.LookAfterNext();
      continue;
    }
    if (stop) continue;
    // The text goes out in runs: from c up to the next pause point, the end
    // of a line while paging, or the next key check, whichever comes first.
    std::string_view run = text.RunFromLast(pace.RunRoom());
    run = run.substr(0, run.find(static_cast<char>(kPausePoint)));
    if (const size_t nl = pager.Paging() ? run.find('\n') : std::string_view::npos;
        nl != std::string_view::npos)
      run = run.substr(0, nl + 1);
    previous = static_cast<uint8_t>(run.back());
    text.Skip(run.size() - 1);
    WriteChars(t, run);
    if (pace.Shown(run.size()) && KeyWaiting(t)) {
      const uint8_t k = Upper(GetKey(t));
      if (k == key::kEsc || k == 'S') {
        if (!t.settings.LocalMode) t.port.ComPurgeOutput();
        return true;
      }
    }
  }
}

bool ShowDisplayFile(Terminal& t, const std::string& name) {
  const DisplayChoice choice = ChooseDisplayFile(t, name);
  return StreamDisplayFile(t, choice.path, choice.paging);
}

bool ShowCallersScreen(Terminal& t, const std::string& name) {
  const std::string path = name + DisplayExtensionFor(t.settings.Emulation);
  return FileExists(path) && StreamDisplayFile(t, path, true);
}

bool CanOpenFile(const std::string& path) {
  const auto found = platform::FindCaseInsensitive(path);
  platform::FileReader file;
  return found && file.Open(*found) == 0;
}

bool FileExists(const std::string& name) {
  const auto found = platform::FindCaseInsensitive(name);
  return found && platform::IsRegularFile(*found);
}

}  // namespace term
