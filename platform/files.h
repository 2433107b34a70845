// SPDX-License-Identifier: MIT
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
// The same, saying in error why nothing was found: ENOENT when nothing of
// the name is there, else why the directory could not be looked at
// (EMFILE, ENAMETOOLONG, EACCES, ...), which says nothing about the file.
std::optional<std::string> FindCaseInsensitive(const std::string& path, int& error);
// FindCaseInsensitive(path), or path itself when nothing matches (so that a
// later open fails with the usual error).
std::string ResolveCaseInsensitive(const std::string& path);

// Whether a directory entry of that name exists, of whatever kind; a
// symbolic link is an entry of its own, never looked through.
bool PathExists(const std::string& path);
// Whether path names a regular file itself (not through a link).
bool IsRegularFile(const std::string& path);

// Every file the door reads or writes in place is a regular file reached
// without a symbolic link: a link planted in a shared directory must not
// lead the door to another user's file, and a FIFO or a device under a data
// file's name must not block it or feed it without end. A refused file is
// one that cannot be opened; errno says why: ELOOP (a link), EISDIR (a
// directory), ENXIO (a FIFO, device or socket), EFBIG (over the size cap).
//
// The cap on text files that are read whole (drop files, the lockout and
// filter lists): far above any real one, and a bound on the memory a file
// can take.
inline constexpr size_t kTextFileCap = size_t{1} << 20;

// Whole file as bytes; nullopt (errno set) when it cannot be opened or is
// larger than cap bytes. A read error after a successful open raises the
// fatal run-time error 100.
std::optional<std::string> ReadFileBytes(const std::string& path, size_t cap = kTextFileCap);
// At most max_bytes from the start of the file.
std::optional<std::string> ReadFilePrefix(const std::string& path, size_t max_bytes);
// Why a file was refused, in words for a log line or a message: "is a
// symbolic link", "is larger than 1048576 bytes", or the system's text.
std::string FileErrorText(int err);

// A file read piece by piece (display files, which may be of any size).
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  // 0 on success, else the errno value (the refusals above included).
  int Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Up to n bytes into buf; 0 at the end of the file. A read error raises
  // the fatal run-time error 100.
  size_t Read(char* buf, size_t n);
  // Back to the first byte; false when the file cannot be rewound.
  bool Rewind();
  void Close();

 private:
  int fd_ = -1;
};

// Creates or truncates path and writes bytes; false (errno kept) when the
// file cannot be created; a write error raises the fatal run-time error 101.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// Replaces path atomically: a temporary file in the same directory, flushed to
// disk, renamed over path, directory flushed. On failure the previous file is
// untouched and the result is the errno value (0 on success). The temporary
// file is ".NAME.PID.RANDOM.tmp", created exclusively, so nothing planted
// under a guessed name is ever written through. The new file keeps the
// permissions of a regular file it replaces (a link's target is never
// looked at); a new one gets 0644 less the umask.
int ReplaceFileAtomically(const std::string& path, std::string_view bytes);
// Removes the temporary files ReplaceFileAtomically left for path in a
// process that no longer exists (one killed during a save); the number
// removed.
int RemoveStaleTemporaries(const std::string& path);

// Writes bytes as a new file that appears under path complete: written under
// a temporary name first, then linked to path. 0 on success; EEXIST when path
// exists already; EPERM, ENOTSUP or EOPNOTSUPP where the file system has no
// links; else the errno value. A write error raises the fatal run-time error
// 101.
int CreateFileComplete(const std::string& path, std::string_view bytes);
// Appends bytes to the end of an existing regular file in one write, or with
// create_new, to a file it creates (EEXIST when one is there). A write that
// fails part-way is taken back, so the file never ends in a torn piece.
// 0 on success, else the errno value of the open; a write error raises the
// fatal run-time error 101.
int AppendWhole(const std::string& path, std::string_view bytes, bool create_new = false);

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
