// SPDX-License-Identifier: MIT
// With the local screen off (/V) the caller must get exactly the bytes a
// caller gets with it on: the screens that pad to a cursor column (the colour
// help, the editor's redraw after a chat) read the local cursor.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/colour_help.h"
#include "tests/support/harness.h"

namespace test {
namespace {

std::string ColourHelpBytes(bool screen_off) {
  DoorHarness h;
  h.Configure([&](setup::DoorConfig& conf) { conf.LocalScreenOff = screen_off; });
  h.session.PublishToTerminal();
  h.term.console.SetWindow(1, 24);
  h.driver.Receive("x", 0);
  std::array<std::string, 8> lines = {"`EHello`7 there", "second line"};
  h.Run([&] { app::ShowColourHelp(h.door, lines); });
  return h.Sent();
}

TEST(ScreenOffTest, TheColourHelpSendsTheSameBytesWithTheLocalScreenOff) {
  const std::string on = ColourHelpBytes(false);
  const std::string off = ColourHelpBytes(true);
  ASSERT_FALSE(on.empty());
  EXPECT_EQ(off, on);
}

}  // namespace
}  // namespace test
