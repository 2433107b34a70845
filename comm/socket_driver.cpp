// SPDX-License-Identifier: MIT
#include "comm/socket_driver.h"

namespace comm {

SocketDriver::SocketDriver(int fd, bool utf8, SocketProtocol protocol)
    : FdDriver(utf8), protocol_(protocol) {
  in_fd_ = fd;
  out_fd_ = fd;
}

SocketDriver::~SocketDriver() {
  Close();
}

namespace {

bool IsVerb(uint8_t b) {
  return b >= telnet::kWill && b <= telnet::kDont;
}

}  // namespace

void SocketDriver::Track(std::string_view sent) {
  if (protocol_ == SocketProtocol::kRaw) return;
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
  // With IAC already sent, a waiting verb and its option make 2 bytes to keep; the second half of
  // an escaped IAC makes 1.
  if (tx_ == Tx::kIac) return IsVerb(static_cast<uint8_t>(unsent[0])) && unsent.size() > 1 ? 2 : 1;
  return 0;
}

void SocketDriver::Unwrap(std::string_view raw, std::string& data, std::string& replies) {
  if (protocol_ == SocketProtocol::kRaw) {
    data.append(raw);
    return;
  }
  telnet_.Feed(raw, data, replies);
}

void SocketDriver::Wrap(std::string_view data, std::string& out) {
  if (protocol_ == SocketProtocol::kRaw) {
    out.append(data);
    return;
  }
  TelnetFilter::Escape(data, out);
}

}  // namespace comm
