// SPDX-License-Identifier: MIT
// Files planted by someone else in a directory the door shares: links to
// other users' files, FIFOs, devices, huge files and guessed temporary names.
// Nothing is followed, nothing blocks, nothing outside is read or written.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/locked_file.h"
#include "platform/program.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSecret = "root's private text\n";

class HostileFilesTest : public testing::Test {
 public:
  void SetUp() override {
    outside.Write("secret", kSecret);
    ::chmod(outside.File("secret").c_str(), 0600);
  }

  // name in dir becomes a symbolic link to the outside file.
  void LinkOut(const std::string& name, const std::string& target = "secret") {
    ASSERT_EQ(::symlink(outside.File(target).c_str(), dir.File(name).c_str()), 0);
  }
  void Fifo(const std::string& name) { ASSERT_EQ(::mkfifo(dir.File(name).c_str(), 0666), 0); }
  // A file of size bytes that takes no room (all of it a hole).
  void Sparse(const std::string& name, off_t size) {
    const int fd = ::open(dir.File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(outside.Read("secret"), kSecret);
    struct stat st {};
    ASSERT_EQ(::stat(outside.File("secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(outside.path()), std::vector<std::string>{"secret"});
  }

  static std::vector<std::string> Entries(const std::string& path) {
    std::vector<std::string> out;
    DIR* d = ::opendir(path.c_str());
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir dir;
  test::TempDir outside;
};

// Each way the door opens a file, against each kind of planted file: the
// open is refused at once with the errno that says why.
TEST_F(HostileFilesTest, EveryOpenRefusesLinksAndSpecialFilesAtOnce) {
  struct Plant {
    const char* what;
    std::function<void(HostileFilesTest&, const std::string&)> make;
    int err;
  };
  const std::vector<Plant> plants = {
      {"link to a file", [](HostileFilesTest& t, const std::string& n) { t.LinkOut(n); }, ELOOP},
      {"dangling link",
       [](HostileFilesTest& t, const std::string& n) { t.LinkOut(n, "not-there"); }, ELOOP},
      {"FIFO", [](HostileFilesTest& t, const std::string& n) { t.Fifo(n); }, ENXIO},
      {"directory",
       [](HostileFilesTest& t, const std::string& n) {
         ASSERT_EQ(::mkdir(t.dir.File(n).c_str(), 0755), 0);
       },
       EISDIR},
  };
  struct Open {
    const char* how;
    std::function<int(const std::string&)> run;  // the errno, 0 when it opened
  };
  const std::vector<Open> opens = {
      {"ReadFileBytes",
       [](const std::string& p) { return platform::ReadFileBytes(p) ? 0 : errno; }},
      {"ReadFilePrefix",
       [](const std::string& p) { return platform::ReadFilePrefix(p, 524) ? 0 : errno; }},
      {"FileReader",
       [](const std::string& p) {
         platform::FileReader r;
         return r.Open(p);
       }},
      {"AppendWhole", [](const std::string& p) { return platform::AppendWhole(p, "entry\r\n"); }},
      {"LockedFile::Open",
       [](const std::string& p) {
         platform::LockedFile f;
         return f.Open(p, [] { FAIL() << "waited for a lock nobody holds"; });
       }},
      {"LockedFile::TryOpenExisting",
       [](const std::string& p) {
         platform::LockedFile f;
         return f.TryOpenExisting(p);
       }},
  };
  int n = 0;
  for (const Plant& plant : plants) {
    for (const Open& open : opens) {
      const std::string name = "F" + std::to_string(n++);
      plant.make(*this, name);
      const auto start = std::chrono::steady_clock::now();
      const int err = open.run(dir.File(name));
      // EISDIR shows up before the type check for an open for writing.
      EXPECT_EQ(err, plant.err) << open.how << " on a " << plant.what;
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << open.how << " on a " << plant.what;
    }
  }
  // The writers that may create a file: never through a dangling link.
  LinkOut("NEW1", "created");
  platform::CreateEmptyFile(dir.File("NEW1"));
  LinkOut("NEW2", "created");
  EXPECT_FALSE(platform::WriteFileBytes(dir.File("NEW2"), "x"));
  EXPECT_EQ(errno, ELOOP);
  LinkOut("NEW3", "created");
  EXPECT_EQ(platform::AppendWhole(dir.File("NEW3"), "x", true), EEXIST);
  ExpectOutsideUntouched();
}

TEST_F(HostileFilesTest, AFlagLinkedToAnotherFileIsNeverCutShort) {
  // The attack: a past day in the target's first bytes made the door write
  // its 6 bytes over a 1504-byte file.
  std::string target(1504, 'r');
  target.replace(0, 6, std::string("\x01\x00\x00\x00\x00\x00", 6));
  outside.Write("secret", target);
  LinkOut("INUSE.FLG");
  platform::LockedFile flag;
  EXPECT_EQ(flag.Open(dir.File("INUSE.FLG"), [] {}), ELOOP);
  EXPECT_EQ(flag.Rewrite("abcdef"), EBADF);
  EXPECT_EQ(outside.Read("secret"), target);
}

TEST_F(HostileFilesTest, AWaitForAHeldLockEndsWhenThePauseEndsIt) {
  dir.Write("INUSE.FLG", "");
  platform::LockedFile holder;
  ASSERT_EQ(holder.Open(dir.File("INUSE.FLG"), [] {}), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second process that waits, and whose pause ends the program (as a
    // termination signal does in the door).
    int pauses = 0;
    platform::LockedFile waiter;
    try {
      waiter.Open(dir.File("INUSE.FLG"), [&] {
        if (++pauses == 3) throw platform::ProgramExit{42};
        ::usleep(1000);
      });
    } catch (const platform::ProgramExit& e) {
      ::_exit(e.code);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST_F(HostileFilesTest, TextFilesAreReadUpToTheCapAndRefusedBeyondIt) {
  dir.Write("AT", std::string(platform::kTextFileCap, 'a'));
  const auto at = platform::ReadFileBytes(dir.File("AT"));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->size(), platform::kTextFileCap);

  dir.Write("OVER", std::string(platform::kTextFileCap + 1, 'a'));
  errno = 0;
  EXPECT_FALSE(platform::ReadFileBytes(dir.File("OVER")));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(platform::FileErrorText(EFBIG), "is larger than 1048576 bytes");

  // A gigabyte is refused before a byte of it is read.
  Sparse("HUGE", off_t{1} << 30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::ReadFileBytes(dir.File("HUGE")));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // A prefix of a huge file is still only its prefix.
  const auto prefix = platform::ReadFilePrefix(dir.File("HUGE"), 524);
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->size(), 524u);
}

TEST_F(HostileFilesTest, FileReaderReadsPiecesAndRewinds) {
  dir.Write("SHOW", "abcdefghij");
  platform::FileReader r;
  ASSERT_EQ(r.Open(dir.File("SHOW")), 0);
  char buf[4];
  EXPECT_EQ(r.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_TRUE(r.Rewind());
  EXPECT_EQ(r.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(r.Read(buf, 4), 4u);
  EXPECT_EQ(r.Read(buf, 4), 2u);
  EXPECT_EQ(r.Read(buf, 4), 0u);
  EXPECT_EQ(r.Open(dir.File("MISSING")), ENOENT);
  EXPECT_FALSE(r.IsOpen());
}

TEST_F(HostileFilesTest, ReplacingNeverWritesThroughAPlantedTemporaryName) {
  dir.Write("DEZEVOZ.DAT", "old note");
  // Every name the old scheme could have used for this process, and a few of
  // the new shape: links to the outside file.
  const std::string pid = std::to_string(::getpid());
  for (const std::string& tag : {std::string("0"), std::string("1"), std::string("12345")})
    LinkOut(".DEZEVOZ.DAT." + pid + "." + tag + ".tmp");
  LinkOut("DEZEVOZ.LOG." + pid + ".new");
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(platform::ReplaceFileAtomically(dir.File("DEZEVOZ.DAT"), "new " + std::to_string(i)),
              0);
    platform::AppendWhole(dir.File("DEZEVOZ.LOG"), "x");
    ASSERT_EQ(platform::CreateFileComplete(dir.File("DEZEVOZ.LOG"), "banner\r\n"), 0);
    platform::DeleteFile(dir.File("DEZEVOZ.LOG"));
  }
  EXPECT_EQ(dir.Read("DEZEVOZ.DAT"), "new 19");
  ExpectOutsideUntouched();
}

TEST_F(HostileFilesTest, AReplacedFileNeverTakesTheModeOfALinksTarget) {
  // The bulletin's name is a link to a private file: the link is replaced by
  // a file of the door's own, the private file is left as it was.
  LinkOut("NOTE.ANS");
  ASSERT_EQ(platform::ReplaceFileAtomically(dir.File("NOTE.ANS"), "bulletin"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("NOTE.ANS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
  EXPECT_EQ(dir.Read("NOTE.ANS"), "bulletin");
  ExpectOutsideUntouched();

  // A new file, and one created empty, get the same fixed mode.
  ASSERT_EQ(platform::ReplaceFileAtomically(dir.File("NEW.ASC"), "x"), 0);
  ASSERT_EQ(::stat(dir.File("NEW.ASC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
  ASSERT_TRUE(platform::CreateEmptyFile(dir.File("DEZEVOZ.LOK")));
  ASSERT_EQ(::stat(dir.File("DEZEVOZ.LOK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
}

TEST_F(HostileFilesTest, StaleTemporariesOfGoneProcessesAreRemoved) {
  // A pid that surely belongs to no process now: a child that has ended.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getppid());
  const std::string mine = std::to_string(::getpid());
  dir.Write("DEZEVOZ.DAT", "note");
  dir.Write(".DEZEVOZ.DAT." + dead + ".1234567.tmp", "killed save");
  dir.Write(".DEZEVOZ.DAT." + dead + ".00ff00ff00ff00ff.tmp", "killed save");
  LinkOut(".DEZEVOZ.DAT." + dead + ".99.tmp");  // only the link goes
  dir.Write(".DEZEVOZ.DAT." + alive + ".1.tmp", "a save running on another node");
  dir.Write(".DEZEVOZ.DAT." + mine + ".2.tmp", "our own");
  dir.Write(".DEZEVOZ.DAT." + dead + ".tmp", "not one of ours");
  dir.Write(".NOTE.ANS." + dead + ".1.tmp", "another file's");
  dir.Write("DEZEVOZ.DAT." + dead + ".1.tmp", "no dot in front");

  EXPECT_EQ(platform::RemoveStaleTemporaries(dir.File("DEZEVOZ.DAT")), 3);
  std::vector<std::string> left = {
      ".DEZEVOZ.DAT." + alive + ".1.tmp",
      ".DEZEVOZ.DAT." + mine + ".2.tmp",
      ".DEZEVOZ.DAT." + dead + ".tmp",
      ".NOTE.ANS." + dead + ".1.tmp",
      "DEZEVOZ.DAT",
      "DEZEVOZ.DAT." + dead + ".1.tmp",
  };
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(dir.path()), left);
  ExpectOutsideUntouched();
}

TEST_F(HostileFilesTest, PathExistsSeesALinkAsAnEntryAndIsRegularFileDoesNot) {
  LinkOut("DANGLING", "not-there");
  LinkOut("LINK");
  dir.Write("PLAIN", "x");
  Fifo("PIPE");
  EXPECT_TRUE(platform::PathExists(dir.File("DANGLING")));
  EXPECT_FALSE(platform::IsRegularFile(dir.File("DANGLING")));
  EXPECT_FALSE(platform::IsRegularFile(dir.File("LINK")));
  EXPECT_FALSE(platform::IsRegularFile(dir.File("PIPE")));
  EXPECT_TRUE(platform::IsRegularFile(dir.File("PLAIN")));
  EXPECT_EQ(platform::FindCaseInsensitive(dir.File("dangling")), dir.File("DANGLING"));
}

}  // namespace
