// SPDX-License-Identifier: MIT
// Scratch directories for tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/program.h"

namespace test {

// path as this system writes the paths the door joins: on Windows with "\"
// for every "/" (a TempDir's path has "/"), on Linux as it is.
inline std::string SystemPath(const std::string& path) {
  const std::string dir = platform::DirectoryOf(path);
  return platform::DirectoryPrefix(dir) + path.substr(dir.size());
}

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  // An existing directory ("/"-terminated), used but not removed.
  explicit TempDir(std::string existing) : path_(std::move(existing)), owned_(false) {}
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory with a trailing "/".
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + std::string(name); }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
  bool owned_ = true;
};

}  // namespace test
