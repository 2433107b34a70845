// SPDX-License-Identifier: MIT
// The SysOp's console over a Unix-domain socket. Every running door listens
// in its door directory on DEZEVOZ.N<node>.SCK; `dezevoz-config attach`
// connects from any terminal, sees the local console and types on the local
// keyboard. Nothing here ever blocks the door: sockets are non-blocking and a
// SysOp whose terminal cannot keep up is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/tty.h"
#include "platform/waiter.h"

namespace platform {

// A user as the system numbers them: the uid on Linux. Windows names users by
// SIDs; there the door's own user is the only one the channel lets in and
// every user id is 0.
using UserId = uint32_t;

// door_directory (ending in "/") + "DEZEVOZ.N<node>.SCK".
std::string ConsoleSocketName(int node);
std::string ConsoleSocketPath(std::string_view door_directory, int node);

// The first line the door sends on a new connection: kConsoleWelcome and the
// rest of the line when the SysOp is let in, kConsoleRefusal and the reason
// when not (the door then closes the connection).
inline constexpr std::string_view kConsoleWelcome = "OK ";
inline constexpr std::string_view kConsoleRefusal = "NO ";

// One end of a console connection. Owns the descriptor; sends are queued in
// an output buffer and written as far as the socket takes them. On Windows
// the connection is a named pipe, and the descriptor the event its reads
// end on, which is what a waiter waits for.
class ConsoleConnection {
 public:
  // A backlog beyond this means the reader has stopped reading.
  static constexpr size_t kMaxBacklog = 256 * 1024;

  explicit ConsoleConnection(int fd);
  ~ConsoleConnection();
  ConsoleConnection(const ConsoleConnection&) = delete;
  ConsoleConnection& operator=(const ConsoleConnection&) = delete;

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Queues bytes and writes what the socket takes now. False, and the
  // connection closed, when the peer has gone or the backlog grew too large.
  bool Send(std::string_view bytes);
  // Writes more of the backlog; false (and closed) when the peer has gone.
  bool Flush();
  // Waits up to ms for the backlog to go out: the last picture at the end.
  void Drain(int ms);
  size_t Backlog() const { return out_.size(); }
  // Appends what has arrived, without waiting. False (and closed) once the
  // peer has closed its end or the connection failed.
  bool Receive(std::string& into);
  void Close();

 private:
  // What the system keeps beyond the descriptor (nothing on Linux; on
  // Windows the pipe and its reads and writes under way).
  struct Os;
  int fd_;
  std::string out_;
  std::unique_ptr<Os> os_;
};

// The door's listening socket.
class ConsoleListener {
 public:
  enum class Result {
    kListening,
    kInUse,  // a live door answers on the path; it is left alone
    kFailed,
  };

  ConsoleListener();
  ~ConsoleListener();
  ConsoleListener(const ConsoleListener&) = delete;
  ConsoleListener& operator=(const ConsoleListener&) = delete;

  // Creates the socket at path with owner-only permissions. A socket left by
  // a door that crashed (nobody answers on it) is replaced; anything that is
  // not a socket is never removed. On failure, error says why.
  // On Windows the path stands for a named pipe instead, which
  // only the door's own user may open and which ends with the door.
  Result Listen(const std::string& path, std::string& error);
  int Fd() const { return fd_; }
  // The last Accept failed for want of descriptors (the connection is still
  // queued, so the socket stays readable).
  bool OutOfDescriptors() const { return out_of_descriptors_; }
  const std::string& Path() const { return path_; }

  struct Incoming {
    std::unique_ptr<ConsoleConnection> connection;
    UserId uid = 0;  // the peer's user id, from the socket's credentials
  };
  // A connection that is waiting, with its peer's user id; nullopt when none
  // waits (or its credentials cannot be read, in which case it is closed).
  std::optional<Incoming> Accept();

  // Stops listening and removes the socket file, but only while it is still
  // the one this listener made.
  void Close();

 private:
  struct Os;  // as for ConsoleConnection
  std::unique_ptr<Os> os_;
  bool out_of_descriptors_ = false;
  int fd_ = -1;
  std::string path_;
  uint64_t dev_ = 0;  // the socket file this listener made
  uint64_t ino_ = 0;
};

// Connects to a door's console socket; the descriptor (blocking), or -1 with
// errno set.
int ConnectConsole(const std::string& path);

// What knocking on a node's console socket tells about its door.
struct ConsoleProbe {
  enum class Found {
    kAnswers,  // a door listens (or is too busy to take another connection)
    kNobody,   // nothing listens: the socket was refused, or is not there
    kUnknown,  // the knock itself failed; error says why (EACCES: another
               // user's socket, ENAMETOOLONG: no socket can have this path)
  };
  Found found = Found::kUnknown;
  int error = 0;  // errno, for kUnknown
};
// Knocks without waiting: the connection is closed at once, and a door whose
// queue is full counts as there.
ConsoleProbe ProbeConsole(const std::string& path);
// Whether a door listens on the console socket at path now.
bool ConsoleAnswers(const std::string& path);

// The effective user id of this process: the owner of the door.
UserId CurrentUserId();

// Whether either descriptor (-1 for none) has input or a hang-up waiting;
// does not wait.
bool ConsoleReadable(int fd_a, int fd_b);

// The console as the attached SysOp reaches it: one SysOp at a time, only the
// door's owner or root, painted as the local presenter paints, keys decoded
// as the local keyboard decodes them. It is a Presenter and a Keyboard, to be
// combined with the local terminal's (MultiPresenter, MultiKeyboard).
class SysopConsole : public Presenter, public Keyboard {
 public:
  SysopConsole(const Clock& clock, UserId owner) : clock_(clock), owner_(owner) {}

  // Listens on the node's socket in door_directory; see ConsoleListener.
  ConsoleListener::Result Open(std::string_view door_directory, int node, std::string& error);
  // Drops the SysOp and removes the socket.
  void Close();
  bool Listening() const { return listener_.Fd() >= 0; }
  bool Attached() const { return client_ != nullptr; }
  const std::string& Path() const { return listener_.Path(); }

  // Takes in a SysOp who is connecting (or turns them away), reads what the
  // attached one typed, and writes more of what is waiting for them.
  void Service();

  // Presenter: brings the attached SysOp's terminal up to date; a SysOp who
  // has just attached gets the whole screen.
  void Paint(const Console& console) override;

  // Keyboard: the keys typed at the attached terminal.
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  int PollFd() const override { return client_ ? client_->Fd() : -1; }

  // Sources for PollWaiter: the listening socket, and the attached SysOp's.
  PollWaiter::Source ListenSource();
  PollWaiter::Source ClientSource();

 private:
  void Drop();
  // Takes in whoever connects and what the attached SysOp typed.
  void Look();

  const Clock& clock_;
  UserId owner_;
  int node_ = 0;
  ConsoleListener listener_;
  std::unique_ptr<ConsoleConnection> client_;
  std::unique_ptr<TtyPresenter> presenter_;  // what the SysOp's terminal shows
  KeyDecoder decoder_;
  // While no descriptor is free the listening socket is not looked at.
  int64_t accept_paused_until_ = 0;
  // Key checks since the door last waited, and how they are answered while
  // it does not wait: the first few each look, then one in so many.
  static constexpr uint32_t kEagerLooks = 16;
  static constexpr uint32_t kBusyLookEvery = 64;
  uint32_t asks_since_wait_ = 0;
};

}  // namespace platform
