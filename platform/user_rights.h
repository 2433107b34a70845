// SPDX-License-Identifier: MIT
// What a user other than the one asking may do to a file, decided as the
// system would from the owner, group and mode bits: the set-up check asks on
// behalf of the user the BBS runs the door as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SystemUser {
  std::string name;
  uint32_t uid = 0;
  std::vector<uint32_t> groups;  // the primary group and every other one
};

// The user of that name; nullopt when the system knows none.
std::optional<SystemUser> FindSystemUser(const std::string& name);
// The user this process runs as.
SystemUser CurrentSystemUser();

inline constexpr int kMayRead = 4;
inline constexpr int kMayWrite = 2;
inline constexpr int kMaySearch = 1;  // a directory: look up names in it
inline constexpr int kMayRun = 1;     // a program: start it

// 0 when user may do what (kMay... bits) to path, else the errno value the
// system would give: ENOENT, ENOTDIR, EACCES (also when a directory on the
// way may not be searched) or EROFS. Access control lists are not read.
int UserMay(const SystemUser& user, const std::string& path, int what);

// Whose permission bits at path (followed through links) decide for user:
// 'u' when user owns it, 'g' when user is in its group, else 'o'; 0 when it
// cannot be looked at. The letter is chmod's, for a fix the SysOp can type.
char PermissionClass(const SystemUser& user, const std::string& path);

}  // namespace platform
