// SPDX-License-Identifier: MIT
// The node-in-use flag "INUSE.FLG": until when the caller inside may stay.
#include <algorithm>
#include <array>
#include <string>

#include "app/bulletin.h"
#include "app/node_flag.h"
#include "app/sysop_files.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "term/cursor.h"
#include "term/display.h"
#include "term/output.h"
#include "term/status.h"
#include "term/time_of_day.h"
#include "term/wait.h"

namespace app {

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kLockRetryMs = 20;

}  // namespace

std::string EncodeFlag(const VisitEnd& end) {
  const auto day = static_cast<uint32_t>(end.day);
  const auto minute = static_cast<uint16_t>(end.minute);
  std::string bytes(kNodeFlagSize, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(day >> (8 * i));
  bytes[4] = static_cast<char>(minute & 0xFF);
  bytes[5] = static_cast<char>(minute >> 8);
  return bytes;
}

VisitEnd DecodeFlag(std::string_view bytes) {
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  VisitEnd end;
  if (bytes.size() >= 4)
    end.day = static_cast<int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  if (bytes.size() >= 6) end.minute = static_cast<int>(byte(4) | byte(5) << 8);
  return end;
}

namespace {

[[noreturn]] void FlagFailed(int err, std::string_view operation, const std::string& path) {
  platform::RaiseFileFatal(err, true, operation, path);
}

[[noreturn]] void ShowDoorBusy(Door& d) {
  term::Terminal& t = d.Term;
  term::ClearScreen(t);
  if (!term::ShowCallersScreen(t, d.Session.DoorDirectory() + "INUSE")) {
    term::WriteClassColoured(
        t,
        "Someone Is Currently Using This Door On Another Node.  Please Try Again Later.\r\n\r\n");
  }
  term::CursorRight(t, 35);
  term::PausePrompt(t);
  // No log line and no flag change: the flag belongs to the caller inside.
  platform::EndProgram(0);
}

// The end of a visit that got in, however it comes. A fatal error's report
// follows; before it the bulletins catch up with a note the caller saved (a
// save that failed put the old one back in memory), while the flag still
// keeps other nodes out. Their failure adds nothing to the error's. The
// normal way out brought them up to date already, before logging the exit.
void EndOfAdmittedVisit(Door& d, const platform::ExitState& state) {
  if (state.error) {
    try {
      PublishChangedNote(d.Session, d.Note, d.Data);
    } catch (...) {
    }
  }
  RemoveOwnNodeFlag(d);
}

}  // namespace

std::string InUseFlagPath(const Door& d) {
  return d.Session.DoorDirectory() + "INUSE.FLG";
}

void RemoveOwnNodeFlag(Door& d) {
  if (!d.Flag.Owned) return;
  d.Flag.Owned = false;
  const std::string path = InUseFlagPath(d);
  const auto now = platform::ReadFilePrefix(path, 16);
  // A failure to delete changes nothing for the caller.
  if (now && (d.Flag.Content.empty() || *now == d.Flag.Content)) platform::DeleteFile(path);
}

void CheckNodeInUse(Door& d) {
  const DayMinute now = DayMinuteAt(term::TimeOfDay(d.Term));

  // A caller with no time at all (a drop file that reports none) runs out
  // now, not at some minute before the day began.
  const int left = std::max<int>(0, term::MinutesLeft(d.Term));
  VisitEnd end{now.day, now.minute + left};
  while (end.minute > kMinutesPerDay) {
    end.day += 1;
    end.minute -= kMinutesPerDay;
  }

  // Reading the flag and writing this visit's end are one step under the
  // lock, so of nodes starting together exactly one gets in. Creating a
  // missing flag in order to lock it is harmless: an empty flag is expired.
  platform::LockedFile flag;
  // Another node holds the lock only for its own read and write; waiting for
  // it still ends on a signal, should that node never let go.
  const auto pause = [&d] {
    term::CheckSignals(d.Term);
    term::Delay(d.Term, kLockRetryMs);
    term::CheckSignals(d.Term);
  };
  const std::string path = InUseFlagPath(d);
  if (const int err = flag.Open(path, pause); err != 0) {
    LogRefusedFile(d, "INUSE.FLG", err);
    FlagFailed(err, "open and lock", path);
  }
  const VisitEnd held = DecodeFlag(flag.ReadStart(kNodeFlagSize));
  if (VisitInForce(held, now)) {
    flag.Close();
    ShowDoorBusy(d);
  }
  // Owned from the first byte written: should the write fail, the exit
  // removes what is left of a flag that had expired anyway.
  d.Session.Exits.Install([&d](platform::ExitState& state) { EndOfAdmittedVisit(d, state); });
  d.Flag.Owned = true;
  d.Flag.Content = EncodeFlag(end);
  if (const int err = flag.Rewrite(d.Flag.Content); err != 0)
    FlagFailed(err, "write", path);
  if (const int err = flag.Close(); err != 0) FlagFailed(err, "close", path);
}

}  // namespace app
