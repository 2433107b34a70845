// SPDX-License-Identifier: MIT
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace test {

bool ToolRun::Has(const std::string& line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

ToolRun Tool(std::vector<std::string> args, const ToolOptions& options) {
  TempDir scratch;
  const std::string out_path = scratch.File("out"), err_path = scratch.File("err");
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.uid >= 0) {
      const auto id = static_cast<uid_t>(options.uid);
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
    }
    if (options.open_files >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.open_files),
                         static_cast<rlim_t>(options.open_files)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
    }
    std::vector<char*> argv{const_cast<char*>(options.tool.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(options.tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolRun r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = scratch.Read("out");
  r.err = scratch.Read("err");
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

int PasteIntoShell(const std::string& command, const std::string& cwd) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const char* path = std::getenv("PATH");
    const std::string search =
        std::string(DEZEVOZ_BINARY_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    setenv("PATH", search.c_str(), 1);
    execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunConfigTool(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string tool = ConfigTool();
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PictureOnly(std::string output) {
  const size_t trace = output.find("dezevoz: node ");
  if (trace != std::string::npos) output.resize(trace);
  if (output.ends_with("\n")) output.pop_back();
  return output;
}

StagedDoor::StagedDoor(const std::vector<std::string>& settings) {
  std::filesystem::copy_file(DoorBinary(), door());
  std::filesystem::permissions(door(), std::filesystem::perms::owner_all);
  const std::string cfg = dir.File("DEZEVOZ.CFG");
  RunConfigTool({"init", cfg});
  std::vector<std::string> set = {"set",
                                  cfg,
                                  "SysopName=Test Sysop",
                                  "BbsName=Test BBS",
                                  "LogFileName=" + dir.File("DEZEVOZ.LOG"),
                                  "BulletinBaseName=" + dir.File("NOTE")};
  set.insert(set.end(), settings.begin(), settings.end());
  RunConfigTool(set);
  dir.Write("DEZEVOZ.HDR", "\x1b[1;34m-- header --\x1b[0m\r\n");
  dir.Write("DEZEVOZ.FTR", "\x1b[1;34m-- footer --\x1b[0m\r\n");
}

PtyProcess::Options StagedDoor::Options(std::vector<std::string> args) const {
  PtyProcess::Options o;
  o.program = door();
  o.args = std::move(args);
  o.cwd = dir.path();
  return o;
}

}  // namespace test
