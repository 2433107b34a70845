// SPDX-License-Identifier: MIT
// The telnet side of an inherited socket, as a pure filter: bytes from the
// line in, the caller's data bytes and our negotiation answers out. It never
// touches a descriptor, so it can be fed anything (and is fuzzed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace comm {

namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                         kSe = 240;
inline constexpr uint8_t kOptEcho = 1, kOptSuppressGoAhead = 3;
}  // namespace telnet

class TelnetFilter {
 public:
  // A subnegotiation longer than this is taken as a client that never sends
  // IAC SE; the filter gives up on it rather than swallow the caller's typing
  // for ever. Nothing of a subnegotiation is kept, so this bounds no buffer.
  static constexpr size_t kMaxSubnegotiation = 1024;

  // What we open with: IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, so that the
  // client sends each key as it is typed and leaves the echo to the door.
  std::string Greeting();

  // Takes received bytes (any split); appends the caller's data bytes to data
  // and our answers to replies. IAC IAC is the byte 255; commands and
  // subnegotiations are removed; CR NUL and CR LF are one CR (Enter).
  void Feed(std::string_view in, std::string& data, std::string& replies);

  // Appends bytes for the line with every 255 doubled.
  static void Escape(std::string_view in, std::string& out);

 private:
  enum class State : uint8_t { kData, kIac, kOption, kSub, kSubIac };
  // Per option and side, as in the "Q method" without its queue: a request we
  // sent is kWantYes until answered, so the answer is not answered again.
  enum class Opt : uint8_t { kNo, kYes, kWantYes };

  void Command(uint8_t b);
  void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
  static void Reply(std::string& replies, uint8_t verb, uint8_t option);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool after_cr_ = false;
  size_t sub_len_ = 0;
  std::array<Opt, 256> us_{};   // options we perform
  std::array<Opt, 256> him_{};  // options the client performs
  // Options already refused once; a client asking again gets no second
  // answer, so two stubborn ends cannot keep each other busy.
  std::array<bool, 256> refused_us_{};
  std::array<bool, 256> refused_him_{};
};

}  // namespace comm
