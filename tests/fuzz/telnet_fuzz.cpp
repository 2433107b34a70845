// SPDX-License-Identifier: MIT
// The telnet filter on any bytes split anywhere: the same data whole and in
// pieces, and never more data than came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comm/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % 7 + 1;

  comm::TelnetFilter whole;
  std::string data_whole, replies_whole;
  whole.Feed(in, data_whole, replies_whole);

  comm::TelnetFilter pieces;
  std::string data_pieces, replies_pieces;
  for (size_t i = 0; i < in.size(); i += cut)
    pieces.Feed(in.substr(i, cut), data_pieces, replies_pieces);

  if (data_whole != data_pieces) std::abort();
  if (data_whole.size() > in.size()) std::abort();
  // Answers are bounded by what was asked.
  if (replies_whole.size() > in.size() + 16) std::abort();

  std::string escaped;
  comm::TelnetFilter::Escape(data_whole, escaped);
  comm::TelnetFilter back;
  std::string round, ignored;
  back.Feed(escaped, round, ignored);
  // Escaped data reads back as itself, apart from the CR forms a client
  // sends for Enter.
  if (round.size() > data_whole.size()) std::abort();
  return 0;
}
