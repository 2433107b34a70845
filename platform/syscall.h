// SPDX-License-Identifier: MIT
// The system calls the platform layer makes, wrapped once: interrupted calls
// are retried here so that no caller has to think about EINTR. Internal to
// platform/; the other layers use the services built on top.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform::sys {

int Open(const char* path, int flags, mode_t mode = 0);
// Opens a regular file and nothing else: never through a symbolic link
// (ELOOP), never a directory (EISDIR), FIFO, device or socket (ENXIO). The
// open itself never waits: a FIFO would hold it until a writer came, and no
// signal could end that wait. The descriptor is blocking again once it is
// known to be a regular file. -1 with errno on failure.
int OpenRegular(const char* path, int flags, mode_t mode = 0);
// Closes without retrying: Linux releases the descriptor even when close()
// reports EINTR, and a retry could close a descriptor reused meanwhile.
int Close(int fd);
ssize_t Read(int fd, void* buf, size_t n);
ssize_t Write(int fd, const void* buf, size_t n);
// Writes every byte, continuing after partial writes; false (errno set) on
// the first error. A non-blocking descriptor that fills up is waited for,
// until a signal arrives (false, EINTR).
bool WriteAll(int fd, std::string_view bytes);
// Writes what fd takes at once and never waits, even where the descriptor is
// blocking (a terminal shared with the program that started the door, whose
// flags are left as they were): the count written, or -1 with errno (EAGAIN
// when it takes nothing now).
ssize_t WriteNow(int fd, std::string_view bytes);
int Fsync(int fd);
int Rename(const char* from, const char* to);
int Unlink(const char* path);

}  // namespace platform::sys
