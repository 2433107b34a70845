// A small file held under an exclusive lock for a read-then-write step that
// no other process may interleave with (the node-in-use flag).
#pragma once

#include <string>
#include <string_view>

namespace app {

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens path for reading and writing, creating it empty when missing, and
  // waits for the exclusive lock. The lock is only taken on the file that the
  // path still names once it is held: a file deleted or replaced meanwhile is
  // opened anew. 0 on success, else the errno value.
  int Open(const std::string& path);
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

}  // namespace app
