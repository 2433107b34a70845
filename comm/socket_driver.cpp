#include "comm/socket_driver.h"

#include <sys/socket.h>
#include <unistd.h>

namespace comm {

SocketDriver::SocketDriver(int fd, bool utf8) : FdDriver(utf8) {
  in_fd_ = fd;
  out_fd_ = fd;
}

SocketDriver::~SocketDriver() {
  Close();
}

bool SocketDriver::OpenTransport() {
  if (CarrierLost() || in_fd_ < 0) return false;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(in_fd_, SOL_SOCKET, SO_TYPE, &type, &len) < 0) return false;
  reads_safe_ = true;
  if (!greeted_) {
    greeted_ = true;
    QueueRaw(telnet_.Greeting());
    Push();
  }
  return true;
}

void SocketDriver::CloseTransport() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = out_fd_ = -1;
}

void SocketDriver::LowerDtr() {
  if (CarrierLost()) return;
  Push();  // the goodbye first
  shutdown(in_fd_, SHUT_RDWR);
  MarkLost();
}

ssize_t SocketDriver::ReadSome(char* buf, size_t len) {
  return recv(in_fd_, buf, len, MSG_DONTWAIT);
}

ssize_t SocketDriver::WriteSome(const char* buf, size_t len) {
  // MSG_NOSIGNAL: a peer that went away is an EPIPE here, not a SIGPIPE.
  const ssize_t n = send(out_fd_, buf, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n > 0) Track(std::string_view(buf, static_cast<size_t>(n)));
  return n;
}

namespace {

bool IsVerb(uint8_t b) {
  return b >= telnet::kWill && b <= telnet::kDont;
}

}  // namespace

void SocketDriver::Track(std::string_view sent) {
  while (!sent.empty()) {
    if (tx_ == Tx::kData) {
      // Plain data up to the next IAC changes nothing.
      const size_t iac = sent.find(static_cast<char>(telnet::kIac));
      if (iac == std::string_view::npos) return;
      sent.remove_prefix(iac);
    }
    const auto b = static_cast<uint8_t>(sent.front());
    sent.remove_prefix(1);
    switch (tx_) {
      case Tx::kData:
        if (b == telnet::kIac) tx_ = Tx::kIac;
        break;
      case Tx::kIac:
        // IAC IAC and the two-byte commands end here; a verb wants its option.
        tx_ = IsVerb(b) ? Tx::kVerb : Tx::kData;
        break;
      case Tx::kVerb:
        tx_ = Tx::kData;
        break;
    }
  }
}

size_t SocketDriver::UnitRest(std::string_view unsent) const {
  if (unsent.empty()) return 0;
  if (tx_ == Tx::kVerb) return 1;
  if (tx_ == Tx::kIac) return IsVerb(static_cast<uint8_t>(unsent[0])) && unsent.size() > 1 ? 2 : 1;
  return 0;
}

void SocketDriver::Unwrap(std::string_view raw, std::string& data, std::string& replies) {
  telnet_.Feed(raw, data, replies);
}

void SocketDriver::Wrap(std::string_view data, std::string& out) {
  TelnetFilter::Escape(data, out);
}

}  // namespace comm
