// SPDX-License-Identifier: MIT
// The files under tests/data: samples, and golden files to compare with.
#pragma once

#include <string>
#include <string_view>

namespace test {

// Compares actual with the golden file under tests/data/golden. With
// DEZEVOZ_UPDATE_GOLDEN=1 in the environment the file is rewritten from actual
// first (after a deliberate change; review the result before committing).
void ExpectGolden(const std::string& name, const std::string& actual);

// Bytes of a file under tests/data.
std::string TestData(std::string_view relative);
std::string TestDataPath(std::string_view relative);

}  // namespace test
