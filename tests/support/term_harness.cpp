// SPDX-License-Identifier: MIT
#include "tests/support/term_harness.h"

#include <gtest/gtest.h>

#include "term/visit.h"

namespace test {

void RecordingHooks::DoorShutdown() {
  // Counted before the throw, so a test can check it after catching ProgramExit.
  ++shutdowns;
  throw platform::ProgramExit{0};
}

FakeTerminal::FakeTerminal() {
  waiter.Watch(keyboard);
  waiter.Watch(driver);
  term.status.StartMs = clock.MonotonicMs();
  term.in.LastActivityMs = clock.MonotonicMs();
  term::ConnectSysopControls(term);
}

TermHarness::TermHarness() {
  term.hooks = &hooks;
  Remote();
}

void TermHarness::Remote(uint8_t emulation) {
  term.settings.Emulation = emulation;
  term.settings.LocalMode = false;
  term.settings.BaudRate = 38400;
  term.out.LocalAnsi = true;
}

void TermHarness::Local() {
  // Emulation and LocalAnsi stay as they were; a later Remote call restores the flag and the rate.
  term.settings.LocalMode = true;
  term.settings.BaudRate = 0;
}

std::string Plain(const std::string& sent) {
  std::string out;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && !(sent[i] >= '@' && sent[i] <= '~')) ++i;
      continue;
    }
    out += sent[i];
  }
  return out;
}

std::string WithoutColours(const std::string& sent) {
  std::string out;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      size_t j = i + 2;
      while (j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';')) ++j;
      if (j < sent.size() && sent[j] == 'm') {
        i = j;
        continue;
      }
    }
    out += sent[i];
  }
  return out;
}

}  // namespace test
