// SPDX-License-Identifier: MIT
// Not a test of its own: drives the README's demo command as a person at a
// terminal does, for make fresh-debian-test. It starts the command on a
// pty and passes on what the command prints until the door's opening screen
// is up (installing and building come first and take minutes), then goes
// on with Enter, waits for the menu, leaves with Esc and Y, and exits 0 once
// the command has ended with exit code 0.
//
// usage: demo_driver MINUTES COMMAND [ARGUMENT...]
//   MINUTES: how long the opening screen may take to come
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/pty_process.h"
#include "tests/support/vt_screen.h"

namespace {

using namespace std::chrono_literals;

// The door's screen: what the terminal shows from the door's last clear on.
test::VtScreen Screen(const std::string& output) {
  const size_t clear = output.rfind("\x1b[2J");
  test::VtScreen screen(true);
  screen.Feed(clear == std::string::npos ? std::string_view(output)
                                         : std::string_view(output).substr(clear));
  return screen;
}

int Failed(const char* what, const test::PtyProcess& run) {
  std::fprintf(stderr, "\ndemo_driver: %s; the terminal shows:\n%s\n", what,
               Screen(run.output()).Text().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: demo_driver MINUTES COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const auto first_screen = std::chrono::minutes(std::stoi(argv[1]));
  test::PtyProcess::Options o;
  o.program = argv[2];
  o.args.assign(argv + 3, argv + argc);
  test::PtyProcess run(o);

  size_t passed_on = 0;
  const bool opening = run.ReadUntil(
      [&](const std::string& out) {
        if (out.size() > passed_on) {
          (void)!write(STDOUT_FILENO, out.data() + passed_on, out.size() - passed_on);
          passed_on = out.size();
        }
        const test::VtScreen screen = Screen(out);
        return screen.Contains("F1 shows the SysOp keys") && screen.Contains("Press Enter to go on");
      },
      first_screen);
  std::printf("\x1b[0m\n");
  if (!opening) return Failed("the demo's opening screen did not come", run);
  std::printf("demo_driver: the opening screen is up\n");
  std::fflush(stdout);

  run.Write("\r");
  if (!run.ReadUntil([](const std::string& out) { return Screen(out).Contains("Quit To BBS"); },
                     60s))
    return Failed("Enter did not bring the menu", run);
  std::printf("demo_driver: the menu is up\n");
  run.Write("\x1b");
  if (!run.ReadUntil([](const std::string& out) { return Screen(out).Contains("Are You Sure?"); },
                     60s))
    return Failed("Esc did not ask whether to leave", run);
  run.Write("y");
  const auto code = run.Wait(60s);
  if (!code) return Failed("the demo did not end after Y", run);
  if (*code != 0) return Failed(("the demo ended with " + std::to_string(*code)).c_str(), run);
  std::printf("demo_driver: the demo left its menu and ended with exit code 0\n");
  return 0;
}
