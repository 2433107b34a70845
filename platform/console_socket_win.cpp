// The attachable console is not offered on Windows yet: the door says so in
// its log and runs with the local console alone.
#include <cerrno>

#include "platform/console_socket.h"
#include "platform/system_win.h"

namespace platform {

ConsoleConnection::ConsoleConnection(int fd) : fd_(fd) {}

ConsoleConnection::~ConsoleConnection() {
  Close();
}

bool ConsoleConnection::Send(std::string_view) {
  return false;
}

bool ConsoleConnection::Flush() {
  return false;
}

void ConsoleConnection::Drain(int) {}

bool ConsoleConnection::Receive(std::string&) {
  return false;
}

void ConsoleConnection::Close() {
  fd_ = -1;
  out_.clear();
}

ConsoleListener::Result ConsoleListener::Listen(const std::string&, std::string& error) {
  error = "not available on Windows";
  return Result::kFailed;
}

std::optional<ConsoleListener::Incoming> ConsoleListener::Accept() {
  return std::nullopt;
}

void ConsoleListener::Close() {
  fd_ = -1;
}

int ConnectConsole(const std::string&) {
  errno = ENOSYS;
  return -1;
}

bool ConsoleAnswers(const std::string&) {
  return false;
}

UserId CurrentUserId() {
  return 0;
}

bool ConsoleReadable(int, int) {
  return false;
}

}  // namespace platform
