// SPDX-License-Identifier: MIT
#include <io.h>

#include <cerrno>
#include <cstdlib>

#include "platform/user_rights.h"

namespace platform {

// Windows decides by access control lists, which only the user asking can
// have tried for them: the check speaks for the current user only.
std::optional<SystemUser> FindSystemUser(const std::string& name) {
  SystemUser me = CurrentSystemUser();
  if (name == me.name) return me;
  return std::nullopt;
}

SystemUser CurrentSystemUser() {
  SystemUser u;
  const char* name = std::getenv("USERNAME");
  u.name = name != nullptr ? name : "";
  return u;
}

int UserMay(const SystemUser&, const std::string& path, int what) {
  int mode = 0;
  if ((what & kMayRead) != 0) mode |= 4;
  if ((what & kMayWrite) != 0) mode |= 2;
  if (::_access(path.c_str(), 0) != 0) return errno;
  if (mode != 0 && ::_access(path.c_str(), mode) != 0) return errno;
  return 0;
}

char PermissionClass(const SystemUser&, const std::string& path) {
  return ::_access(path.c_str(), 0) == 0 ? 'u' : 0;
}

}  // namespace platform
