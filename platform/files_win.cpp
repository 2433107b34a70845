// SPDX-License-Identifier: MIT
// Windows file services. Names are found without regard to case by the
// file system itself; writes that must survive a crash go through to the
// disk before the file is put in place. As on Linux, every file the door
// opens in place is a regular file reached without a link (a reparse point).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/program.h"
#include "platform/system_win.h"

#undef DeleteFile  // the door's own, not the Windows macro

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another program (a virus scanner, an indexer, the BBS reading a bulletin)
// may hold a file open for a moment; a replacement is tried again briefly.
constexpr int kBusyAttempts = 20;
constexpr DWORD kBusyPauseMs = 50;

// Opens a regular file itself: a link is refused (ELOOP), as are a
// directory (EISDIR) and anything that is not a file on a disk (ENXIO: a
// device such as NUL or COM1, a pipe). INVALID_HANDLE_VALUE with errno set
// when refused or not opened.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      errno = ELOOP;
      return INVALID_HANDLE_VALUE;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win::SetErrnoFromLastError();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  int err = 0;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    err = ENXIO;
  } else if (!GetFileInformationByHandle(h, &info)) {
    err = win::ErrnoFromWin32(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    err = ELOOP;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    err = EISDIR;
  }
  if (err != 0) {
    CloseHandle(h);
    errno = err;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

bool WriteWhole(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), want, &done, nullptr) || done == 0) {
      win::SetErrnoFromLastError();
      return false;
    }
    bytes.remove_prefix(done);
  }
  return true;
}

// ".BASE.PID.RANDOM.tmp": the pid tells a later start whose it was.
std::string TemporaryName(const std::string& dir, const std::string& base) {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const unsigned long long bits =
      static_cast<unsigned long long>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^ GetTickCount64();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", bits);
  return dir + "." + base + "." + std::to_string(GetCurrentProcessId()) + "." + hex + ".tmp";
}

// A new file under a name of our own in path's directory (so the move stays
// on one volume), written through to the disk.
HANDLE CreateTemporary(const std::string& path, std::string& temp) {
  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(dir.size());
  if (base.empty()) {
    errno = EISDIR;
    return INVALID_HANDLE_VALUE;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(dir, base);
    HANDLE h = OpenRegular(temp, GENERIC_WRITE, CREATE_NEW, FILE_FLAG_WRITE_THROUGH);
    if (h != INVALID_HANDLE_VALUE || errno != EEXIST) return h;
  }
  errno = EEXIST;
  return INVALID_HANDLE_VALUE;
}

bool Busy(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
         err == ERROR_LOCK_VIOLATION;
}

// The pid in ".BASE.PID.TAG.tmp", or 0 when name is not such a name.
DWORD TemporaryOwner(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 9 || dot + 1 == middle.size()) return 0;
  DWORD pid = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (middle[i] < '0' || middle[i] > '9') return 0;
    pid = pid * 10 + static_cast<DWORD>(middle[i] - '0');
  }
  for (size_t i = dot + 1; i < middle.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(middle[i]))) return 0;
  return pid;
}

bool ProcessGone(DWORD pid) {
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (p == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(p, &code) && code != STILL_ACTIVE;
  CloseHandle(p);
  return ended;
}

}  // namespace

int OpenToRead(const std::string& path) {
  HANDLE h = OpenRegular(path, GENERIC_READ, OPEN_EXISTING);
  return h == INVALID_HANDLE_VALUE ? -1 : win::FromHandle(h);
}

int64_t OpenFileSize(int fd) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(win::ToHandle(fd), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

size_t ReadOpenFile(int fd, char* buf, size_t n, const std::string&) {
  const HANDLE h = win::ToHandle(fd);
  DWORD got = 0;
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!ReadFile(h, buf, want, &got, nullptr)) {
    CloseHandle(h);
    RaiseFatal(100);
  }
  return got;
}

void CloseOpenFile(int fd) {
  CloseHandle(win::ToHandle(fd));
}

// The file system finds names without regard to case; the name is given
// back as the directory spells it, so a file replaced later keeps it.
std::optional<std::string> FindCaseInsensitive(const std::string& path, int& error) {
  error = 0;
  if (!PathExists(path)) {
    const DWORD why = GetLastError();
    // Windows finds names without regard to case itself: a name that is not
    // there, or a directory that is not, is simply missing.
    error = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? ENOENT
                                                                       : win::ErrnoFromWin32(why);
    return std::nullopt;
  }
  const std::string dir = DirectoryOf(path);
  const std::string name = path.substr(dir.size());
  if (name.empty() || name.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return path;
  FindClose(h);
  return dir + found.cFileName;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

int FileReader::Open(const std::string& path) {
  Close();
  HANDLE h = OpenRegular(path, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return errno;
  fd_ = win::FromHandle(h);
  return 0;
}

size_t FileReader::Read(char* buf, size_t n) {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  DWORD got = 0;
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!ReadFile(win::ToHandle(fd), buf, want, &got, nullptr)) {
    Close();
    RaiseFatal(100);
  }
  return got;
}

bool FileReader::Rewind() {
  if (fd_ < 0) return false;
  LARGE_INTEGER start{};
  return SetFilePointerEx(win::ToHandle(fd_), start, nullptr, FILE_BEGIN) != 0;
}

void FileReader::Close() {
  if (fd_ < 0) return;
  CloseHandle(win::ToHandle(fd_));
  fd_ = -1;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  HANDLE h = OpenRegular(path, GENERIC_WRITE, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = SetEndOfFile(h) && WriteWhole(h, bytes);
  if (!CloseHandle(h)) ok = false;
  if (!ok) RaiseFatal(101);
  return true;
}

int ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temp;
  HANDLE h = CreateTemporary(path, temp);
  if (h == INVALID_HANDLE_VALUE) return errno;
  const bool written = WriteWhole(h, bytes) && FlushFileBuffers(h);
  const int err = errno;
  CloseHandle(h);
  if (!written) {
    DeleteFileA(temp.c_str());
    return err == 0 ? EIO : err;
  }
  // MoveFileEx with write-through returns once the new name is on the disk;
  // a reader sees the old file or the new one, never a part.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD why = GetLastError();
    if (!Busy(why) || attempt + 1 >= kBusyAttempts) {
      DeleteFileA(temp.c_str());
      return win::ErrnoFromWin32(why);
    }
    ::Sleep(kBusyPauseMs);
  }
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(dir.size());
  if (base.empty()) return 0;
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA((dir + "." + base + ".*.tmp").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::string> stale;
  do {
    const DWORD owner = TemporaryOwner(found.cFileName, base);
    // Only a process that is gone leaves its file for good: a save running
    // on another node right now still needs its own.
    if (owner > 0 && owner != GetCurrentProcessId() && ProcessGone(owner))
      stale.emplace_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  int removed = 0;
  for (const std::string& name : stale)
    if (DeleteFileA((dir + name).c_str())) ++removed;
  return removed;
}

int CreateFileComplete(const std::string& path, std::string_view bytes) {
  std::string temp;
  HANDLE h = CreateTemporary(path, temp);
  if (h == INVALID_HANDLE_VALUE) return errno;
  const bool written = WriteWhole(h, bytes);
  CloseHandle(h);
  if (!written) {
    DeleteFileA(temp.c_str());
    RaiseFatal(101);
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD why = GetLastError();
  DeleteFileA(temp.c_str());
  return why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS ? EEXIST
                                                                 : win::ErrnoFromWin32(why);
}

int AppendWhole(const std::string& path, std::string_view bytes, bool create_new) {
  // FILE_APPEND_DATA alone: every write goes to the end of the file as it is
  // at that moment, whoever else appends.
  HANDLE h = OpenRegular(path, FILE_APPEND_DATA, create_new ? CREATE_NEW : OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return errno;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
  DWORD done = 0;
  const bool written = WriteFile(h, bytes.data(), want, &done, nullptr) && done == bytes.size();
  if (!written && done > 0) {
    // A full disk after part of the piece: the part is cut off again, unless
    // another writer has appended after it meanwhile, whose piece must stand.
    LARGE_INTEGER size{};
    LARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    if (GetFileSizeEx(h, &size) && SetFilePointerEx(h, zero, &position, FILE_CURRENT) &&
        size.QuadPart == position.QuadPart && position.QuadPart >= static_cast<LONGLONG>(done)) {
      LARGE_INTEGER cut{};
      cut.QuadPart = position.QuadPart - static_cast<LONGLONG>(done);
      if (SetFilePointerEx(h, cut, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    }
  }
  const bool closed = CloseHandle(h);
  if (!written || !closed) RaiseFatal(101);
  return 0;
}

bool CreateEmptyFile(const std::string& path) {
  HANDLE h = OpenRegular(path, GENERIC_WRITE, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) return errno == EEXIST;
  CloseHandle(h);
  return true;
}

int DeleteFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return 0;
  return win::SetErrnoFromLastError();
}

}  // namespace platform
