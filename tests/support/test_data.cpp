// SPDX-License-Identifier: MIT
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test {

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
