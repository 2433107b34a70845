// SPDX-License-Identifier: MIT
// Paths whose names hold control bytes, in the failure trace and the log.
// Only where file names may hold them: Windows refuses such a name.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "app/bulletin.h"
#include "app/note.h"
#include "platform/program.h"
#include "setup/read_dropfile.h"
#include "setup/startup.h"
#include "tests/support/harness.h"

namespace {

// Whoever names a directory may put a line break or an escape sequence in
// its name: neither reaches the SysOp's terminal through the trace nor
// starts a line of its own in the log. Each failure names such a path.
struct HostilePathCase {
  const char* name;
  // Plants the failure under dir (a directory whose name holds the bytes)
  // and runs it in h; the exit code.
  std::function<int(test::DoorHarness& h, const std::string& dir)> fail;
  bool traced;  // the failure also leaves a trace line
};

// Only CR LF ends a line of the log; nothing else below 32 (nor DEL) is in it.
void ExpectOnlyLineEndsIn(const std::string& text, const std::string& what) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    EXPECT_TRUE(b >= 32 && b != 127) << what << ": byte " << int(b) << " at " << i << " in\n"
                                     << text;
  }
}

TEST(FailureTraceOfAHostilePathTest, EscapesControlBytesInTheTraceAndTheLog) {
  const HostilePathCase cases[] = {
      {"no drop file",
       [](test::DoorHarness& h, const std::string& dir) {
         h.Configure([&](setup::DoorConfig& conf) { conf.DropFilePath = dir; });
         return h.Run([&] { setup::ReadDropFile(h.session); });
       },
       true},
      {"a drop file that is a directory",
       [](test::DoorHarness& h, const std::string& dir) {
         std::filesystem::create_directory(dir + "DOOR.SYS");
         h.Configure([&](setup::DoorConfig& conf) { conf.DropFilePath = dir; });
         return h.Run([&] { setup::ReadDropFile(h.session); });
       },
       true},
      {"a fatal error on a file",
       [](test::DoorHarness& h, const std::string& dir) {
         setup::InstallFatalErrorHandler(h.session);
         return h.Run(
             [&] { platform::RaiseFileFatal(EISDIR, false, "read", dir + "DEZEVOZ.DAT"); });
       },
       true},
      {"bulletins that cannot be written",
       [](test::DoorHarness& h, const std::string& dir) {
         h.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = dir + "gone/NOTE"; });
         app::WriteBulletinFiles(h.session, app::NoteRecord{}, "HDR", "FTR");
         return -1;
       },
       false},
  };
  for (const HostilePathCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoorHarness h;
    h.session.AdoptCaller({});
    const std::string dir = h.dir.File("a\nb\x1b[2J") + "/";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    c.fail(h, dir);
    const std::string shown = h.dir.path() + "a\\x0ab\\x1b[2J/";
    const std::string log = h.Log();
    ExpectOnlyLineEndsIn(log, "log");
    // The log wraps long entries; the path may be split after its slashes.
    std::string joined = log;
    const std::string continued = "\r\n" + std::string(18, ' ');
    for (size_t at; (at = joined.find(continued)) != std::string::npos;)
      joined.erase(at, continued.size());
    EXPECT_NE(joined.find(shown), std::string::npos) << log;
    ASSERT_EQ(h.traces.size(), c.traced ? 1u : 0u);
    for (const std::string& t : h.traces) {
      ExpectOnlyLineEndsIn(t, "trace");
      EXPECT_EQ(t.find('\r'), std::string::npos) << t;
      EXPECT_NE(t.find(shown), std::string::npos) << t;
    }
  }
}

}  // namespace
