// SPDX-License-Identifier: MIT
// The caller's connection on a socket: inherited from the BBS as a
// descriptor (switch /H<n>, or DOOR32.SYS with comm type 2) and spoken as
// telnet, or a raw link whose telnet the host has already decoded (an
// inherited /I<n>, or the connection the door makes itself with /S).
#pragma once

#include "comm/fd_driver.h"
#include "comm/telnet.h"

namespace comm {

// What the bytes on the socket are. On a raw link 255 is a byte like any
// other both ways, and nothing is said before the caller's first screen.
enum class SocketProtocol : uint8_t { kTelnet, kRaw };

class SocketDriver : public FdDriver {
 public:
  SocketDriver(int fd, bool utf8, SocketProtocol protocol = SocketProtocol::kTelnet);
  ~SocketDriver() override;

 protected:
  // A connected socket; the first time, on telnet, our option offers go out.
  bool OpenTransport() override;
  // Ours to close: the BBS keeps its own copy.
  void CloseTransport() override;
  // "DTR drop": the connection is shut down for both sides.
  void LowerDtr() override;
  // Per-call non-blocking: the descriptor's flags are the BBS's business.
  ssize_t ReadSome(char* buf, size_t len) override;
  ssize_t WriteSome(const char* buf, size_t len) override;
  void Unwrap(std::string_view raw, std::string& data, std::string& replies) override;
  void Wrap(std::string_view data, std::string& out) override;
  // The rest of an IAC pair or command whose first bytes were written.
  size_t UnitRest(std::string_view unsent) const override;

 private:
  // Where the bytes written so far leave the client's telnet parser.
  enum class Tx : uint8_t { kData, kIac, kVerb };
  void Track(std::string_view sent);

  SocketProtocol protocol_;
  TelnetFilter telnet_;
  Tx tx_ = Tx::kData;
  bool greeted_ = false;
};

}  // namespace comm
