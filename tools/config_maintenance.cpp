// SPDX-License-Identifier: MIT
// The SysOp's shell commands for the note: show it, clear it, publish it
// again, and take away a node flag that a crashed visit left behind. Each
// checks every file it needs before it changes anything.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/bulletin.h"
#include "app/node_flag.h"
#include "app/note.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "setup/config.h"
#include "tools/door_directory.h"
#include "tools/maintenance.h"

namespace tools {

namespace {

// Picks a handler by the command word, parses the rest into Options and runs the handler on the
// door's directory. The readers print the reason for a failure themselves and leave the exit code
// in error, so a handler only has to return it. note-clear and bulletin finish their reading
// before they replace or delete anything. note-clear and unlock also look at INUSE.FLG, which
// holds the day and minute a visit ends; --force lets them act before that time. Day and minute
// are compared as plain numbers, without time zones.
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
// At most this many bytes of DEZEVOZ.HDR and of DEZEVOZ.FTR go into the bulletin; a longer file is
// cut there without a message.
constexpr size_t kSysopFileLimit = 1024;

struct Options {
  std::string dir;  // "" for the current directory, else ending in a separator
  bool force = false;
};

// [DIR] and, where the command takes it, --force.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, bool takes_force) {
  Options opts;
  bool have_dir = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (takes_force && a == "--force") {
      opts.force = true;
    } else if (!a.empty() && a[0] != '-' && !have_dir) {
      opts.dir = platform::DirectoryPrefix(a);
      have_dir = true;
    } else {
      std::cerr << platform::EscapedText("dezevoz-config " + args[0] + ": unexpected argument '" +
                                         a + "'")
                << "\n";
      return std::nullopt;
    }
  }
  return opts;
}

std::string Shown(const Options& o, std::string_view name) {
  return (o.dir.empty() ? platform::DirectoryPrefix(".") : o.dir) + std::string(name);
}

// Why a file was refused, for the end of a message: a link or a special file
// under one of the door's names is worth telling apart from a missing one.
std::string Why(int err) {
  if (err == ELOOP || err == EISDIR || err == ENXIO || err == EFBIG)
    return " (it " + platform::FileErrorText(err) + ")";
  return "";
}

// Messages name paths typed or found in a configuration: nothing of them
// reaches the terminal to act on.
void Say(const std::string& line) {
  std::cout << platform::EscapedText(line) << "\n";
}

int Fail(std::string_view command, const std::string& message) {
  std::cerr << platform::EscapedText("dezevoz-config " + std::string(command) + ": " + message)
            << "\n";
  return kFailed;
}

// The SysOp's files are found whatever the case of their names, as the door
// finds them.
std::optional<std::string> Locate(const Options& o, std::string_view name) {
  return platform::FindCaseInsensitive(o.dir + std::string(name));
}

// Keeps "no note yet" apart from a read error: ReadNote returns nullopt for the error, and a
// StoredNote with exists false for a file that is too short. record means something only when
// exists is true.
struct StoredNote {
  bool exists = false;  // the file holds a whole record
  app::NoteRecord record;
};

// The note file as the door reads it: only the first record counts, and a
// file shorter than one record holds no note.
std::optional<StoredNote> ReadNote(const Options& o, std::string_view command, int& error) {
  auto path = Locate(o, "DEZEVOZ.DAT");
  std::optional<std::string> bytes;
  errno = ENOENT;
  if (path) bytes = platform::ReadFilePrefix(*path, app::kNoteRecordSize);
  if (!bytes) {
    // A link or a special file under the note's name is never read through.
    error = Fail(command, "cannot read the note file " + Shown(o, "DEZEVOZ.DAT") + Why(errno));
    return std::nullopt;
  }
  StoredNote note;
  if (bytes->size() >= app::kNoteRecordSize) {
    note.exists = true;
    note.record = app::DecodeNoteRecord(*bytes);
  }
  return note;
}

std::optional<setup::DoorConfig> ReadConfigFile(const Options& o, std::string_view command,
                                                int& error) {
  auto path = Locate(o, "DEZEVOZ.CFG");
  std::optional<std::string> bytes;
  errno = ENOENT;
  if (path) bytes = platform::ReadFilePrefix(*path, setup::kConfigRecordSize);
  if (!bytes) {
    error = Fail(command, "cannot read the configuration " + Shown(o, "DEZEVOZ.CFG") + Why(errno));
    return std::nullopt;
  }
  setup::DoorConfig config;
  if (!setup::DecodeConfigRecord(*bytes, config)) {
    error = Fail(command, Shown(o, "DEZEVOZ.CFG") + " is not a valid configuration (" +
                              std::to_string(bytes->size()) + " bytes read, " +
                              std::to_string(setup::kConfigRecordSize) +
                              " needed, the first of them 0)");
    return std::nullopt;
  }
  if (config.BulletinBaseName.empty()) {
    error = Fail(command, Shown(o, "DEZEVOZ.CFG") + " names no bulletin file");
    return std::nullopt;
  }
  return config;
}

std::optional<std::string> ReadSysopFile(const Options& o, std::string_view name,
                                         std::string_view command, int& error) {
  auto path = Locate(o, name);
  std::optional<std::string> bytes;
  errno = ENOENT;
  if (path) bytes = platform::ReadFilePrefix(*path, kSysopFileLimit);
  if (!bytes) error = Fail(command, "cannot read " + Shown(o, name) + Why(errno));
  return bytes;
}

// The bulletin file with that extension, under the name it has in any case,
// as the door replaces it.
std::string BulletinFile(const setup::DoorConfig& config, std::string_view ext) {
  return platform::ResolveCaseInsensitive(config.BulletinBaseName + std::string(ext));
}

// A note is a stranger's text: control bytes are shown as the glyphs a PC
// screen gives them rather than handed to the SysOp's terminal to act on.
std::string Printable(std::string_view cp437) {
  std::string out;
  // The cast keeps bytes from 128 up from turning negative where char is signed, so Cp437Glyph
  // gets the value 0 to 255.
  for (char c : cp437) platform::AppendUtf8(out, platform::Cp437Glyph(static_cast<uint8_t>(c)));
  return out;
}

// --- node-in-use flag ------------------------------------------------------

std::string TimeText(int minute) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60, minute % 60);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

app::DayMinute Now() {
  return app::DayMinuteAt(platform::SystemClock().Now());
}

// Refuses (non-zero) while a caller may still be inside the door.
int CheckNoVisit(const Options& o, std::string_view command, std::string_view why) {
  const std::string path = o.dir + "INUSE.FLG";
  if (!platform::PathExists(path) || o.force) return 0;
  platform::LockedFile flag;
  if (const int err = flag.TryOpenExisting(path); err != 0)
    return Fail(command,
                "cannot check " + Shown(o, "INUSE.FLG") + ": " + platform::FileErrorText(err));
  const app::VisitEnd end = app::DecodeFlag(flag.ReadStart(app::kNodeFlagSize));
  if (!app::VisitInForce(end, Now())) return 0;
  return Fail(command, "a caller may be inside the door (" + Shown(o, "INUSE.FLG") +
                           " is in force until " + app::DayNumberToText(end.day) + " " +
                           TimeText(end.minute) + "); " + std::string(why) +
                           ". Use --force to go ahead anyway");
}

// --- the commands ----------------------------------------------------------

int NoteShow(const Options& o) {
  int error = 0;
  auto note = ReadNote(o, "note-show", error);
  if (!note) return error;
  if (!note->exists) {
    std::cout << "No note has been written yet.\n";
    return 0;
  }
  const app::NoteRecord& r = note->record;
  const bool anonymous = r.Anonymous != 0;
  std::cout << "Date:      " << app::DayNumberToText(r.WrittenDay) << "\n"
            << "Author:    "
            << (anonymous ? std::string("an anonymous user") : Printable(r.AuthorName)) << "\n"
            << "Anonymous: " << (anonymous ? "yes" : "no") << "\n\n";
  for (const std::string& line : r.Lines)
    if (!line.empty()) std::cout << Printable(app::RemoveColourCodes(line)) << "\n";
  return 0;
}

int NoteClear(const Options& o) {
  int error = 0;
  auto note = ReadNote(o, "note-clear", error);
  if (!note) return error;
  auto config = ReadConfigFile(o, "note-clear", error);
  if (!config) return error;
  if (int refused = CheckNoVisit(o, "note-clear", "its visit would publish the old note again"))
    return refused;

  // An empty note file is the door's "no note yet".
  const std::string dat = *Locate(o, "DEZEVOZ.DAT");
  if (const int err = platform::ReplaceFileAtomically(dat, ""); err != 0)
    return Fail("note-clear", "cannot empty " + dat + ": " + std::strerror(err));
  // The bulletins would otherwise keep showing the cleared note to every
  // caller; the door writes new ones with the next note.
  for (const char* ext : {".ANS", ".ASC"}) {
    const std::string file = BulletinFile(*config, ext);
    if (platform::PathExists(file)) {
      if (const int err = platform::DeleteFile(file); err != 0)
        return Fail("note-clear", "the note is cleared, but " + file +
                                      " could not be removed: " + std::strerror(err));
      Say("Removed " + file);
    }
  }
  std::cout << "The note is cleared.\n";
  return 0;
}

int Bulletin(const Options& o) {
  int error = 0;
  auto config = ReadConfigFile(o, "bulletin", error);
  if (!config) return error;
  auto note = ReadNote(o, "bulletin", error);
  if (!note) return error;
  if (!note->exists) return Fail("bulletin", "no note has been written yet; nothing to publish");
  auto header = ReadSysopFile(o, "DEZEVOZ.HDR", "bulletin", error);
  if (!header) return error;
  auto footer = ReadSysopFile(o, "DEZEVOZ.FTR", "bulletin", error);
  if (!footer) return error;

  const std::string ansi = app::BuildAnsiBulletin(note->record, *header, *footer, *config);
  const std::string ascii = app::BuildAsciiBulletin(note->record, *config);
  // In the door's order, each file replaced whole.
  for (const auto& [ext, bytes] : {std::pair{".ANS", &ansi}, std::pair{".ASC", &ascii}}) {
    const std::string file = BulletinFile(*config, ext);
    if (const int err = platform::ReplaceFileAtomically(file, *bytes); err != 0)
      return Fail("bulletin", "unable to create " + file + ": " + std::strerror(err));
    Say("Wrote " + file);
  }
  return 0;
}

// Refuses (non-zero) while a door answers on a console of the directory, or
// one cannot be told: whatever its flag says, its caller is inside.
int CheckNoDoorAnswers(const Options& o, std::string_view command) {
  const std::string dir =
      platform::DirectoryWithoutSeparator(o.dir.empty() ? platform::CurrentDirectory() : o.dir);
  for (const NodeSocket& s : NodeSockets(dir)) {
    if (!s.is_socket) continue;
    const std::string node = std::to_string(s.node);
    if (s.probe.found == platform::ConsoleProbe::Found::kAnswers)
      return Fail(command, "a door answers on the console of node " + node + " (" + s.path +
                               "): a caller is inside, so " + Shown(o, "INUSE.FLG") +
                               " stays, --force or not; the SysOp there can end the visit " +
                               "(dezevoz-config attach " + node + " " + platform::ShellWord(dir) +
                               ")");
    if (s.probe.found == platform::ConsoleProbe::Found::kUnknown)
      return Fail(command, "whether a door runs on node " + node + " cannot be told (" +
                               UnknownReason(s.path, s.probe.error) + "), so " +
                               Shown(o, "INUSE.FLG") + " stays; run this as the door's user");
  }
  return 0;
}

int Unlock(const Options& o) {
  const std::string path = o.dir + "INUSE.FLG";
  if (!platform::PathExists(path))
    return Fail("unlock", "there is no " + Shown(o, "INUSE.FLG") + "; nothing to remove");
  platform::LockedFile flag;
  if (const int err = flag.TryOpenExisting(path); err != 0) {
    if (err == EWOULDBLOCK)
      return Fail("unlock", "a door is checking " + Shown(o, "INUSE.FLG") +
                                " right now; try again in a moment");
    // Something planted under the flag's name is no flag: it is not unlock's
    // to remove, but nothing of a visit hangs on it either.
    if (err == ELOOP || err == EISDIR || err == ENXIO)
      return Fail("unlock", Shown(o, "INUSE.FLG") + " " + platform::FileErrorText(err) +
                                ", not a flag the door made; remove it with: rm " +
                                (err == EISDIR ? "-r " : "") +
                                platform::ShellWord(Shown(o, "INUSE.FLG")));
    return Fail("unlock",
                "cannot open " + Shown(o, "INUSE.FLG") + ": " + platform::FileErrorText(err));
  }
  if (int refused = CheckNoDoorAnswers(o, "unlock")) return refused;
  const app::VisitEnd end = app::DecodeFlag(flag.ReadStart(app::kNodeFlagSize));
  if (app::VisitInForce(end, Now()) && !o.force)
    return Fail("unlock", Shown(o, "INUSE.FLG") + " is in force until " +
                              app::DayNumberToText(end.day) + " " + TimeText(end.minute) +
                              ", so a caller may be inside the door. Use --force to remove it "
                              "anyway");
  // Removed while the lock is held: a door waiting for it finds the name gone
  // and starts afresh.
  if (const int err = platform::DeleteFile(path); err != 0)
    return Fail("unlock", "cannot remove " + Shown(o, "INUSE.FLG") + ": " + std::strerror(err));
  Say("Removed " + Shown(o, "INUSE.FLG"));
  return 0;
}

}  // namespace

std::optional<int> RunMaintenanceCommand(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& command = args[0];
  // Stays null until a command word matches; the last branch returns before it could be called.
  // nullopt tells main to try the other commands, and nothing has been printed by then.
  int (*run)(const Options&) = nullptr;
  bool takes_force = false;
  if (command == "note-show") {
    run = NoteShow;
  } else if (command == "note-clear") {
    run = NoteClear;
    takes_force = true;
  } else if (command == "bulletin") {
    run = Bulletin;
  } else if (command == "unlock") {
    run = Unlock;
    takes_force = true;
  } else {
    return std::nullopt;
  }
  auto opts = ParseOptions(args, takes_force);
  if (!opts) {
    std::cerr << MaintenanceUsage();
    return kBadUsage;
  }
  return run(*opts);
}

std::string MaintenanceUsage() {
  return "  note-show [DIR]            show the stored note as callers read it\n"
         "  note-clear [DIR] [--force] empty DEZEVOZ.DAT and remove the bulletin files\n"
         "  bulletin [DIR]             write both bulletin files again from the stored note,\n"
         "                             DEZEVOZ.HDR, DEZEVOZ.FTR and DEZEVOZ.CFG\n"
         "  unlock [DIR] [--force]     remove an INUSE.FLG left behind by a visit that\n"
         "                             ended without its shutdown; never while a door\n"
         "                             answers on a console of DIR, --force or not\n"
         "  DIR is the door's directory (default: the current directory); --force acts\n"
         "  even while INUSE.FLG says a caller may still be inside.\n";
}

}  // namespace tools
