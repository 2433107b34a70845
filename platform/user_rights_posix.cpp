// SPDX-License-Identifier: MIT
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/program.h"
#include "platform/user_rights.h"

namespace platform {

namespace {

SystemUser FromEntry(const passwd& pw) {
  SystemUser u;
  u.name = pw.pw_name;
  u.uid = pw.pw_uid;
  int count = 32;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<size_t>(count));
  u.groups.assign(groups.begin(), groups.end());
  if (u.groups.empty()) u.groups.push_back(pw.pw_gid);
  return u;
}

std::optional<SystemUser> LookUp(const char* name, uid_t uid, bool by_name) {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  const int rc = by_name ? ::getpwnam_r(name, &pw, buf.data(), buf.size(), &found)
                         : ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || found == nullptr) return std::nullopt;
  return FromEntry(pw);
}

// The permission bits that apply to user: the owner's, else the group's,
// else everybody's (the owner's count even where they allow less).
int BitsFor(const SystemUser& user, const struct stat& st) {
  if (user.uid == st.st_uid) return static_cast<int>((st.st_mode >> 6) & 7);
  if (std::find(user.groups.begin(), user.groups.end(), st.st_gid) != user.groups.end())
    return static_cast<int>((st.st_mode >> 3) & 7);
  return static_cast<int>(st.st_mode & 7);
}

bool Allows(const SystemUser& user, const struct stat& st, int what) {
  if (user.uid == 0) {
    // The superuser reads and writes anything; searching still needs one x bit
    // on anything but a directory.
    return (what & kMaySearch) == 0 || S_ISDIR(st.st_mode) || (st.st_mode & 0111) != 0;
  }
  return (BitsFor(user, st) & what) == what;
}

}  // namespace

std::optional<SystemUser> FindSystemUser(const std::string& name) {
  return LookUp(name.c_str(), 0, true);
}

SystemUser CurrentSystemUser() {
  if (auto u = LookUp(nullptr, ::geteuid(), false)) return *u;
  SystemUser u;
  u.name = std::to_string(::geteuid());
  u.uid = ::geteuid();
  u.groups.push_back(::getegid());
  return u;
}

int UserMay(const SystemUser& user, const std::string& path, int what) {
  if (path.empty()) return ENOENT;
  std::string full = path;
  if (full[0] != '/') {
    const std::string here = CurrentDirectory();
    full = (here.empty() || here.back() == '/' ? here : here + "/") + full;
  }
  // Every directory on the way must let the user look names up in it.
  for (size_t slash = full.find('/', 1); slash != std::string::npos;
       slash = full.find('/', slash + 1)) {
    const std::string dir = full.substr(0, slash);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (!Allows(user, st, kMaySearch)) return EACCES;
  }
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return errno;
  if (!Allows(user, st, what)) return EACCES;
  if ((what & kMayWrite) != 0) {
    struct statvfs fs {};
    if (::statvfs(full.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return EROFS;
  }
  return 0;
}

char PermissionClass(const SystemUser& user, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (user.uid == st.st_uid) return 'u';
  if (std::find(user.groups.begin(), user.groups.end(), st.st_gid) != user.groups.end()) return 'g';
  return 'o';
}

}  // namespace platform
