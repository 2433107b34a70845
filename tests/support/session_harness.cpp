// SPDX-License-Identifier: MIT
#include "tests/support/session_harness.h"

namespace test {

SessionHarness::SessionHarness() : session(term, exits, dir.path() + "dezevoz") {
  Init();
}

SessionHarness::SessionHarness(std::string existing_dir)
    : dir(std::move(existing_dir)), session(term, exits, dir.path() + "dezevoz") {
  Init();
}

void SessionHarness::Init() {
  session.DoorDirectory = dir.path();
  session.WorkingDirectory = dir.path();
  Configure([this](setup::DoorConfig& config) {
    config.LogFileName = dir.File("LOG.TXT");
    config.BbsName = "Test BBS";
    config.SysopName = "Sysop";
    config.BulletinBaseName = dir.File("NOTE");
  });
  session.Caller.UserName = "Jane Doe";
  session.Caller.UserSecurity = 100;
  session.Caller.TimeLeft = 60;
  session.ReportTrace = [this](std::string_view line) { traces.emplace_back(line); };
  Remote();
}

setup::DoorConfig BeforeStartup(SessionHarness& h) {
  h.session.Caller = {};
  h.session.CallerKnown = false;
  setup::DoorConfig config;
  config.SysopName = "Sam Sysop";
  config.BbsName = "Test BBS";
  config.LogFileName = h.dir.File("LOG.TXT");
  config.BulletinBaseName = h.dir.File("NOTE");
  return config;
}

void SessionHarness::Remote(uint8_t emulation) {
  session.Caller.Emulation = emulation;
  session.Caller.LocalMode = false;
  Configure([](setup::DoorConfig& config) { config.LocalMode = false; });
  session.Caller.BaudRate = 38400;
  session.Caller.ComPort = 1;
  session.CallerKnown = true;
  session.PublishToTerminal();
  term.out.LocalAnsi = true;
}

void SessionHarness::Local() {
  session.Caller.LocalMode = true;
  Configure([](setup::DoorConfig& config) { config.LocalMode = true; });
  session.Caller.BaudRate = 0;
  session.Caller.ComPort = 0;
  session.CallerKnown = true;
  session.PublishToTerminal();
}

std::string SessionHarness::Log() const {
  return dir.Read("LOG.TXT");
}

std::string DoorSysText(const std::string& name, int minutes, bool ansi, int speed, int security) {
  DoorSysFields f;
  f.name = name;
  f.minutes = minutes;
  f.graphics = ansi ? "GR" : "NG";
  f.speed = speed;
  f.security = security;
  return DoorSys(f);
}

}  // namespace test
