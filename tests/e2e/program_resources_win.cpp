// SPDX-License-Identifier: MIT
// What Windows reads from the programs' files without running them: the
// version block its file properties show, and the application manifest it
// starts the program under. The version is the project's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dezevoz_version.h"
#include "tests/e2e/windows_door.h"

namespace test {
namespace {

// "0.05" as Windows' four numbers, 0.5.0.0.
std::vector<unsigned> VersionNumbers(std::string text) {
  std::vector<unsigned> numbers;
  text += '.';
  for (size_t at = 0, dot; (dot = text.find('.', at)) != std::string::npos; at = dot + 1)
    numbers.push_back(static_cast<unsigned>(std::stoul(text.substr(at, dot - at))));
  numbers.resize(4, 0);
  return numbers;
}

std::string StringValue(std::vector<char>& block, const std::string& name) {
  void* value = nullptr;
  UINT size = 0;
  const std::string query = "\\StringFileInfo\\040904b0\\" + name;
  if (!VerQueryValueA(block.data(), query.c_str(), &value, &size) || size == 0) return "(none)";
  return std::string(static_cast<const char*>(value));
}

std::string Manifest(const std::string& program) {
  HMODULE image = LoadLibraryExA(program.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) return "";
  std::string text;
  // CREATEPROCESS_MANIFEST_RESOURCE_ID of type RT_MANIFEST.
  if (HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    if (HGLOBAL loaded = LoadResource(image, found))
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
  }
  FreeLibrary(image);
  return text;
}

TEST(ProgramResourcesTest, EachProgramCarriesTheProjectVersionAndAManifest) {
  const std::vector<unsigned> v = VersionNumbers(DEZEVOZ_VERSION);
  const std::string dotted = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                             std::to_string(v[2]) + "." + std::to_string(v[3]);
  const struct {
    const char* name;
    const char* description;
  } programs[] = {
      {"dezevoz", "DezEvoz BBS door: Qel Note to the Next User"},
      {"dezevoz-config", "DezEvoz configuration and maintenance tool"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    const std::string file = std::string(p.name) + ".exe";
    const std::string path = Program(file.c_str());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << path;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    void* fixed_value = nullptr;
    UINT fixed_size = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed_value, &fixed_size));
    ASSERT_EQ(fixed_size, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed_value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (v[0] << 16) | v[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, (v[2] << 16) | v[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(StringValue(block, "FileVersion"), DEZEVOZ_VERSION);
    EXPECT_EQ(StringValue(block, "ProductVersion"), DEZEVOZ_VERSION);
    EXPECT_EQ(StringValue(block, "ProductName"), "DezEvoz");
    EXPECT_EQ(StringValue(block, "OriginalFilename"), file);
    EXPECT_EQ(StringValue(block, "InternalName"), p.name);
    EXPECT_EQ(StringValue(block, "FileDescription"), p.description);
    EXPECT_TRUE(Contains(StringValue(block, "LegalCopyright"), "MIT License"));

    const std::string manifest = Manifest(path);
    EXPECT_TRUE(Contains(manifest, "name=\"DezEvoz." + std::string(p.name) + "\" version=\"" +
                                       dotted + "\" processorArchitecture=\"amd64\""))
        << manifest;
    EXPECT_TRUE(Contains(manifest, "<requestedExecutionLevel level=\"asInvoker\"")) << manifest;
  }
}

}  // namespace
}  // namespace test
