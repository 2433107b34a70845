// SPDX-License-Identifier: MIT
// The Help item of the ANSI editor: the colour codes, each in its own colour,
// and an example built from the caller's name, drawn over the editor's lines.
#include "app/colour_help.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/colour.h"
#include "platform/cp437.h"
#include "term/cursor.h"
#include "term/display.h"
#include "term/input.h"
#include "term/output.h"

namespace app {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

constexpr std::string_view kCodeCharacters = "123456789ABCDEF";
constexpr size_t kFullNameLimit = 15;
constexpr std::string_view kRule =
    "\x1b[1;37m─\x1b[33m─\x1b[31m─\x1b[0;31m───\x1b[1m─\x1b[33m─\x1b[37m─"
    "\x1b[33m─\x1b[31m─\x1b[0;31m───\x1b[1m─\x1b[33m─\x1b[37m─"_cp;

// A long name would push the example past the frame, so it is cut, and cut
// again to its first word when that leaves a blank in it.
std::string ExampleName(std::string name) {
  if (name.size() > 30) name.resize(30);
  if (name.size() > kFullNameLimit) {
    name.resize(kFullNameLimit);
    const auto blank = name.find(' ');
    if (blank != std::string::npos) name.resize(blank);
  }
  return name;
}

// The note's lines over the index, each filled out to the frame's edge.
void PutLinesBack(term::Terminal& t, const std::array<std::string, 8>& lines) {
  for (int k = 1; k <= 8; ++k) {
    term::MoveCursor(t, 9, k + 8);
    term::WriteText(
        t, "\x1b[0;1;36m" + std::string(1, static_cast<char>('0' + k)) + "\x1b[34m> \x1b[0;1;44m");
    term::WriteText(t, lines[static_cast<size_t>(k - 1)]);
    while (t.console.WhereX() < 72) term::WriteText(t, " ");
  }
}

}  // namespace

void ShowColourHelp(Door& d, const std::array<std::string, 8>& lines) {
  auto& t = d.Term;
  const std::string blanks(63, ' ');
  term::MoveCursor(t, 9, 9);
  term::WriteClassColoured(t, "                       Colour Help Index                       ");
  term::MoveCursor(t, 9, 10);
  const std::string side(23, ' ');
  term::WriteText(t, side + std::string(kRule) + side);
  term::MoveCursor(t, 9, 11);
  term::WriteClassColoured(t, "        DezEvoz Allows You To Add Colours To Your Note.        ");
  term::MoveCursor(t, 9, 12);
  term::WriteClassColoured(t, "      Wherever You Would Like To Have A Colour Change In       ");
  term::MoveCursor(t, 9, 13);
  term::WriteClassColoured(t, "       Your Text, Simply Add One Of The Following Codes.       ");
  term::MoveCursor(t, 9, 14);
  term::WriteText(t, blanks);
  term::MoveCursor(t, 9, 15);
  term::WriteText(t, std::string(7, ' '));
  for (int k = 1; k <= 15; ++k) {
    term::SetForeground(t, k);
    term::WriteText(t, std::string("`") + kCodeCharacters[static_cast<size_t>(k - 1)] + " ");
  }
  term::WriteText(t, std::string(11, ' '));
  term::MoveCursor(t, 9, 16);
  term::WriteText(t, blanks);

  const std::string name = ExampleName(d.Caller().UserName);
  const int name_length = static_cast<int>(name.size());
  term::MoveCursor(t, 9, 17);
  term::WriteClassColoured(t, "   Eg.  \"");
  term::SetForeground(t, colour::kYellow);
  term::WriteText(t, "`8Hello, my name is `7" + name);
  term::WriteClassColoured(t, "\" Would Become");

  // After a chat only the rendered example and the pause come back.
  const int punctuation =
      d.Config().ClassColours[static_cast<size_t>(term::CharClass::kPunctuation)];
  uint8_t key = 0;
  do {
    term::MoveCursor(t, 17, 18);
    term::SetForeground(t, punctuation);
    term::WriteChar(t, '"');
    term::SetForeground(t, colour::kDarkGrey);
    term::WriteText(t, "Hello, my name is ");
    term::SetForeground(t, colour::kLightGrey);
    term::WriteText(t, name);
    term::SetForeground(t, punctuation);
    // Eight columns stay free for the pause prompt.
    term::WriteText(t, "\".  \x1b[8C");
    while (t.console.WhereX() < 64) term::WriteText(t, " ");
    term::CursorLeft(t, term::CursorColumn(t) - 40 - name_length);
    key = term::PausePrompt(t);
  } while (key == term::key::kChatDone);

  PutLinesBack(t, lines);
  term::MoveCursor(t, 12, 17);
  term::WriteText(t, "\x1b[0m" + term::PadRight("", static_cast<size_t>(name_length + 42)));
}

}  // namespace app
