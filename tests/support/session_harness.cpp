// SPDX-License-Identifier: MIT
#include "tests/support/session_harness.h"

#include <utility>

#include "term/visit.h"

namespace test {

namespace {

// A caller of the given level on a line with a carrier, as Remote makes one.
void MakeRemote(setup::CallerInfo& caller, uint8_t emulation) {
  caller.Emulation = emulation;
  caller.LocalMode = false;
  caller.BaudRate = 38400;
  caller.ComPort = 1;
}

}  // namespace

SessionHarness::SessionHarness() : session(term, exits, dir.path() + "dezevoz") {
  Init();
}

SessionHarness::SessionHarness(std::string existing_dir)
    : dir(std::move(existing_dir)), session(term, exits, dir.path() + "dezevoz") {
  Init();
}

SessionHarness::SessionHarness(BeforeStartupTag /*unused*/)
    : session(term, exits, dir.path() + "dezevoz") {
  Init(false);
}

SessionHarness::SessionHarness(ProgramAt program) : session(term, exits, std::move(program.path)) {
  Init();
}

void SessionHarness::Init(bool caller_read) {
  session.SetDoorDirectory(dir.path());
  session.SetWorkingDirectory(dir.path());
  Configure([this](setup::DoorConfig& config) {
    config.LogFileName = dir.File("LOG.TXT");
    config.BbsName = "Test BBS";
    config.SysopName = "Sysop";
    config.BulletinBaseName = dir.File("NOTE");
  });
  setup::CallerInfo caller = session.Caller();
  caller.UserName = "Jane Doe";
  caller.UserSecurity = 100;
  caller.TimeLeft = 60;
  session.SetTraceReport([this](std::string_view line) { traces.emplace_back(line); });
  if (caller_read) {
    session.AdoptCaller(std::move(caller));
    Remote();
    return;
  }
  // The terminal as a remote caller leaves it; the session's caller stays
  // for start-up to read.
  MakeRemote(caller, 3);
  Configure([](setup::DoorConfig& config) { config.LocalMode = false; });
  term::UpdateSettings(term, setup::TerminalSettings(term, session.Config(), caller));
  term.out.LocalAnsi = true;
}

setup::DoorConfig BeforeStartup(SessionHarness& h) {
  setup::DoorConfig config;
  config.SysopName = "Sam Sysop";
  config.BbsName = "Test BBS";
  config.LogFileName = h.dir.File("LOG.TXT");
  config.BulletinBaseName = h.dir.File("NOTE");
  return config;
}

void SessionHarness::Remote(uint8_t emulation) {
  ChangeCaller([emulation](setup::CallerInfo& caller) { MakeRemote(caller, emulation); });
  Configure([](setup::DoorConfig& config) { config.LocalMode = false; });
  session.PublishToTerminal();
  term.out.LocalAnsi = true;
}

void SessionHarness::Local() {
  ChangeCaller([](setup::CallerInfo& caller) {
    caller.LocalMode = true;
    caller.BaudRate = 0;
    caller.ComPort = 0;
  });
  Configure([](setup::DoorConfig& config) { config.LocalMode = true; });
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
