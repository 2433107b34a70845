// SPDX-License-Identifier: MIT
// What the file services of files.cpp ask of the system: one body for
// Linux in files_posix.cpp, one for Windows in files_win.cpp. For platform/
// alone; the rest of the door uses files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens a regular file itself for reading, as files.h says (never through a
// link); its descriptor (a handle in a descriptor slot on Windows), or -1
// with errno set.
int OpenToRead(const std::string& path);
// The size of the file open on fd, -1 when the system cannot say.
int64_t OpenFileSize(int fd);
// Up to n bytes of the file open on fd; 0 at its end. A read error closes
// fd and raises the fatal run-time error 100, naming path where the system
// keeps the error for the trace.
size_t ReadOpenFile(int fd, char* buf, size_t n, const std::string& path);
void CloseOpenFile(int fd);

}  // namespace platform
