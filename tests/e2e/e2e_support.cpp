// SPDX-License-Identifier: MIT
#include "tests/e2e/e2e_support.h"

#include <sys/wait.h>
#include <unistd.h>

namespace test {

int RunConfigTool(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string tool = ConfigTool();
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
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
