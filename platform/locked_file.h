// SPDX-License-Identifier: MIT
// A small file held under an exclusive lock for a read-then-write step that
// no other process may interleave with (the node-in-use flag). Like every
// file the door opens in place, it is a regular file never reached through a
// link (see files.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens path for reading and writing, creating it empty when missing, and
  // takes the exclusive lock. While another process holds it, pause is called
  // between attempts: it waits a moment and may end the program (a
  // termination signal must end even this wait). The lock is only taken on
  // the file that the path still names once it is held: a file deleted or
  // replaced meanwhile is opened anew. 0 on success, else the errno value.
  int Open(const std::string& path, const std::function<void()>& pause);
  // Opens an existing file for reading and takes the exclusive lock only if
  // nobody holds it (a tool looking at a door's flag must never wait for the
  // door). 0 on success, else the errno value (EWOULDBLOCK: it is held).
  int TryOpenExisting(const std::string& path);
  // Up to max_bytes from the start; fewer when the file is shorter, none when
  // it cannot be read.
  std::string ReadStart(size_t max_bytes);
  // Makes bytes the whole content. 0 on success, else the errno value.
  int Rewrite(std::string_view bytes);
  // Closes the file, which gives up the lock. 0 on success, else the errno value.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
