// SPDX-License-Identifier: MIT
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "term/visit.h"

namespace test {

TempDir::TempDir() {
  // A name nobody else has: create_directory fails on one that exists.
  std::random_device entropy;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "dezevoz-test-%08x", static_cast<unsigned>(entropy()));
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = (base / name).generic_string() + "/";
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  if (!owned_) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(File(name));
}

void RecordingHooks::DoorShutdown() {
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
  term.settings.LocalMode = true;
  term.settings.BaudRate = 0;
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = TestDataPath("golden/" + name);
  if (const char* w = std::getenv("DEZEVOZ_UPDATE_GOLDEN"); w != nullptr && std::string(w) == "1") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(actual.data(), static_cast<std::streamsize>(actual.size()));
  }
  const std::string expected = TestData("golden/" + name);
  ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
  EXPECT_EQ(expected, actual);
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

std::string DoorSysText(const std::string& name, int minutes, bool ansi, int speed, int security) {
  DoorSysFields f;
  f.name = name;
  f.minutes = minutes;
  f.graphics = ansi ? "GR" : "NG";
  f.speed = speed;
  f.security = security;
  return DoorSys(f);
}

std::string TestDataPath(std::string_view relative) {
  return std::string(DEZEVOZ_TEST_DATA) + "/" + std::string(relative);
}

std::string TestData(std::string_view relative) {
  std::ifstream in(TestDataPath(relative), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace test
