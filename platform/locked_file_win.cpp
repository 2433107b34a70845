// SPDX-License-Identifier: MIT
#include <cerrno>

#include "platform/locked_file.h"
#include "platform/system_win.h"

namespace platform {

namespace {

// Windows locks are mandatory: a locked range cannot be read through any
// other handle. The lock sits on one byte far beyond any content, so the
// flag's text stays readable to everyone while the lock excludes lockers.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0;
// StillNamed: the path names another file now.
constexpr int kReplaced = -1;

bool Lock(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// 0 when path still names the file open in h, kReplaced when it names
// another, else the errno value.
int StillNamed(HANDLE h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION held{};
  if (!GetFileInformationByHandle(h, &held)) return win::SetErrnoFromLastError();
  HANDLE named = OpenShared(path, 0, OPEN_EXISTING);
  if (named == INVALID_HANDLE_VALUE) return win::SetErrnoFromLastError();
  BY_HANDLE_FILE_INFORMATION now{};
  const bool ok = GetFileInformationByHandle(named, &now);
  CloseHandle(named);
  if (!ok) return win::SetErrnoFromLastError();
  const bool same = held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
                    held.nFileIndexHigh == now.nFileIndexHigh &&
                    held.nFileIndexLow == now.nFileIndexLow;
  return same ? 0 : kReplaced;
}

}  // namespace

LockedFile::~LockedFile() {
  Close();
}

int LockedFile::Open(const std::string& path, const std::function<void()>& pause) {
  Close();
  // A flag deleted by the node that held it, while this one waited, is in
  // the way only until the deletion completes.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    HANDLE h = OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD why = GetLastError();
      if (why == ERROR_ACCESS_DENIED || why == ERROR_DELETE_PENDING) {
        ::Sleep(1);
        continue;
      }
      return win::ErrnoFromWin32(why);
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      return ENXIO;
    }
    // Never a blocking lock: a holder that does not let go must not keep a
    // signal from ending the wait.
    while (!Lock(h)) {
      const DWORD why = GetLastError();
      if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) {
        CloseHandle(h);
        return win::ErrnoFromWin32(why);
      }
      try {
        pause();
      } catch (...) {
        CloseHandle(h);
        throw;
      }
    }
    const int named = StillNamed(h, path);
    if (named == 0) {
      fd_ = win::FromHandle(h);
      return 0;
    }
    CloseHandle(h);
    if (named != ENOENT && named != EACCES && named != kReplaced) return named;
  }
  return EACCES;
}

int LockedFile::TryOpenExisting(const std::string& path) {
  Close();
  HANDLE h = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return win::SetErrnoFromLastError();
  if (!Lock(h)) {
    const DWORD why = GetLastError();
    CloseHandle(h);
    return why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                  : win::ErrnoFromWin32(why);
  }
  fd_ = win::FromHandle(h);
  return 0;
}

std::string LockedFile::ReadStart(size_t max_bytes) {
  std::string out(max_bytes, '\0');
  size_t got = 0;
  while (fd_ >= 0 && got < max_bytes) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(got);
    DWORD n = 0;
    if (!ReadFile(win::ToHandle(fd_), out.data() + got, static_cast<DWORD>(max_bytes - got), &n,
                  &at) ||
        n == 0)
      break;
    got += n;
  }
  out.resize(got);
  return out;
}

int LockedFile::Rewrite(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  HANDLE h = win::ToHandle(fd_);
  size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, &at))
      return win::SetErrnoFromLastError();
    if (n == 0) return EIO;
    done += n;
  }
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(bytes.size());
  if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
    return win::SetErrnoFromLastError();
  return 0;
}

int LockedFile::Close() {
  if (fd_ < 0) return 0;
  HANDLE h = win::ToHandle(fd_);
  fd_ = -1;
  return CloseHandle(h) ? 0 : win::SetErrnoFromLastError();
}

}  // namespace platform
