// SPDX-License-Identifier: MIT
// The capped file readers on a file of any bytes and any cap: a file up to
// the cap is read exactly, a larger one is refused as too large and never
// partly returned, a prefix is the file's first bytes, and reading in pieces
// of any size (with a rewind) gives the file back byte for byte.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files.h"

namespace {

// One scratch file per fuzzing process, removed at its end.
const std::string& ScratchFile() {
  static const std::string path = [] {
    char dir[] = "/tmp/capped_read_fuzz.XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    static std::string file = std::string(dir) + "/FILE";
    static std::string folder = dir;
    std::atexit([] {
      ::unlink(file.c_str());
      ::rmdir(folder.c_str());
    });
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte sets the cap (in steps of 64, so that both sides of it
  // are reached), the second the piece size of the streaming read.
  const size_t cap = static_cast<size_t>(data[0]) * 64;
  const size_t piece = static_cast<size_t>(data[1]) + 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string& path = ScratchFile();
  ::unlink(path.c_str());
  if (!platform::WriteFileBytes(path, bytes)) std::abort();

  errno = 0;
  const auto whole = platform::ReadFileBytes(path, cap);
  if (bytes.size() <= cap) {
    if (!whole || *whole != bytes) std::abort();
  } else if (whole || errno != EFBIG) {
    std::abort();
  }
  const auto prefix = platform::ReadFilePrefix(path, cap);
  if (!prefix || *prefix != bytes.substr(0, cap)) std::abort();

  platform::FileReader reader;
  if (reader.Open(path) != 0) std::abort();
  std::string buf(piece, '\0');
  for (int round = 0; round < 2; ++round) {
    std::string streamed;
    while (const size_t n = reader.Read(buf.data(), buf.size())) streamed.append(buf, 0, n);
    if (streamed != bytes) std::abort();
    if (!reader.Rewind()) std::abort();
  }
  return 0;
}
