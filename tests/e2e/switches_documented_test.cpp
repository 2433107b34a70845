// SPDX-License-Identifier: MIT
// Every switch the door's usage text lists is described in the manual page
// and in the README's switch table as well, so a SysOp who reads either finds
// it; the usage text comes from the real binary.
#include <gtest/gtest.h>

#include <stdio.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The switch letters of the usage text: lines "  /X ..." or "  /X<value> ...".
std::vector<char> UsageSwitches(const std::string& usage) {
  std::vector<char> letters;
  size_t at = 0;
  while ((at = usage.find("\n  /", at)) != std::string::npos) {
    at += 4;
    if (at < usage.size()) letters.push_back(usage[at]);
  }
  return letters;
}

TEST(SwitchesDocumentedTest, EverySwitchOfTheUsageTextIsInTheManualAndTheReadme) {
  const std::string usage = Output(DoorBinary() + " --help");
  const std::vector<char> letters = UsageSwitches(usage);
  ASSERT_GE(letters.size(), 10u) << usage;
  const std::string manual = TestData("../../docs/dezevoz.1");
  const std::string readme = TestData("../../README.md");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(readme.empty());
  for (char letter : letters) {
    const std::string s(1, letter);
    // An entry is a bold macro line naming the switch: ".B /L", ".BI /N node",
    // ".BR /S \fR[...".
    const std::regex entry("\n\\.(B|BI|BR) /" + s + "([ \\\\\n])");
    const bool in_manual = std::regex_search(manual, entry);
    EXPECT_TRUE(in_manual) << "/" << s << " is not described in docs/dezevoz.1";
    EXPECT_NE(readme.find("\n| `/" + s), std::string::npos)
        << "/" << s << " is not in the README's switch table";
  }
}

}  // namespace
}  // namespace test
