// File services. Paths keep their case; files the SysOp or the BBS supplies
// are also found when only the case of their name differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Names compare equal when they differ only in the case of ASCII letters.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// path itself when it exists; otherwise the entry of its directory whose name
// matches the last component without regard to case; otherwise nullopt.
std::optional<std::string> FindCaseInsensitive(const std::string& path);
// FindCaseInsensitive(path), or path itself when nothing matches (so that a
// later open fails with the usual error).
std::string ResolveCaseInsensitive(const std::string& path);

bool PathExists(const std::string& path);

// Whole file as bytes; nullopt when it cannot be opened (a directory cannot).
// A read error after a successful open raises the fatal run-time error 100.
std::optional<std::string> ReadFileBytes(const std::string& path);
// At most max_bytes from the start of the file.
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t max_bytes);

// Creates or truncates path and writes bytes; false (errno kept) when the
// file cannot be created; a write error raises the fatal run-time error 101.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// Replaces path atomically: a temporary file in the same directory, flushed to
// disk, renamed over path, directory flushed. On failure the previous file is
// untouched and the result is the errno value (0 on success).
int ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Creates an empty file when none exists; false when it cannot be created.
bool CreateEmptyFile(const std::string& path);

// Erases the file; 0 on success, else the errno value.
int DeleteFile(const std::string& path);

// Splits text into lines the way the door reads text files: a line ends at
// CR, LF or CR LF; a Ctrl-Z (26) ends the text; only the first max_len
// characters of a line count.
class LineReader {
 public:
  explicit LineReader(std::string text, size_t max_len = 255);
  // The next line; false at the end of the text.
  bool Next(std::string& line);
  // The next line, or "" past the end (as reading past the end of a DOS text
  // file gives empty lines).
  std::string NextOrEmpty();
  bool AtEnd() const { return pos_ >= end_; }

 private:
  std::string text_;
  size_t pos_ = 0;
  size_t end_ = 0;
  size_t max_len_;
};

}  // namespace platform
