// SPDX-License-Identifier: MIT
#include "comm/telnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// Kept as char so they can be appended to a std::string one byte at a time; the option numbers
// follow as short literals.
constexpr char kIac = '\xFF';
constexpr char kWill = '\xFB', kWont = '\xFC', kDo = '\xFD', kDont = '\xFE';
constexpr char kSb = '\xFA', kSe = '\xF0';

struct FilterCase {
  const char* name;
  std::string in;
  std::string data;
  std::string replies;
};

// Lets GoogleTest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const FilterCase& c) {
  return os << c.name;
}

class TelnetTableTest : public ::testing::TestWithParam<FilterCase> {};

// Each pass starts with a fresh filter, since leftover state would change the second result.
// Feeding single bytes puts a read boundary at every possible place, and the outputs add up across
// the calls.
TEST_P(TelnetTableTest, WholeAndByteByByteGiveTheSameResult) {
  const FilterCase& c = GetParam();
  {
    comm::TelnetFilter f;
    std::string data, replies;
    f.Feed(c.in, data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
  }
  {
    comm::TelnetFilter f;
    std::string data, replies;
    for (char ch : c.in) f.Feed(std::string(1, ch), data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TelnetTableTest,
    ::testing::Values(FilterCase{"plain", "abc", "abc", ""},
                      FilterCase{"iac_iac_is_255",
                                 "a\xFF\xFF"
                                 "b",
                                 "a\xFF"
                                 "b",
                                 ""},
                      FilterCase{"cr_nul_is_one_enter", "a\r\0b"s, "a\rb", ""},
                      FilterCase{"cr_lf_is_one_enter", "a\r\nb", "a\rb", ""},
                      FilterCase{"lone_lf_and_nul_stay", "\n\0"s, "\n\0"s, ""},
                      FilterCase{"cr_cr_lf", "\r\r\n", "\r\r", ""},
                      FilterCase{"command_between_cr_and_lf", "\r\xFF\xF1\n", "\r", ""},
                      FilterCase{"nop_ga_ayt_removed",
                                 "a\xFF\xF1"
                                 "b\xFF\xF9"
                                 "c\xFF\xF6",
                                 "abc", ""},
                      FilterCase{"subnegotiation_removed",
                                 "a"s + kIac + kSb +
                                     "\x18\x00"
                                     "ANSI"s +
                                     kIac + kSe + "b",
                                 "ab", ""},
                      FilterCase{"iac_iac_inside_subnegotiation",
                                 "a"s + kIac + kSb + "\x1F\xFF\xFF\x00\x50"s + kIac + kSe + "b",
                                 "ab", ""},
                      FilterCase{"subnegotiation_without_se_ends_at_a_command",
                                 "a"s + kIac + kSb + "\x1F\x00"s + kIac + kDo + "\x01" + "b", "ab",
                                 ""s + kIac + kWill + "\x01"},
                      FilterCase{"their_do_echo_unasked_is_accepted", "x"s + kIac + kDo + "\x01",
                                 "x", ""s + kIac + kWill + "\x01"},
                      FilterCase{"their_will_sga_is_accepted", ""s + kIac + kWill + "\x03", "",
                                 ""s + kIac + kDo + "\x03"},
                      FilterCase{"other_options_refused",
                                 ""s + kIac + kWill + "\x1F" + kIac + kDo + "\x18", "",
                                 ""s + kIac + kDont + "\x1F" + kIac + kWont + "\x18"},
                      FilterCase{"client_echo_refused", ""s + kIac + kWill + "\x01", "",
                                 ""s + kIac + kDont + "\x01"},
                      FilterCase{"refusal_not_repeated",
                                 ""s + kIac + kWill + "\x1F" + kIac + kWill + "\x1F" + kIac + kDo +
                                     "\x22" + kIac + kDo + "\x22",
                                 "", ""s + kIac + kDont + "\x1F" + kIac + kWont + "\x22"},
                      FilterCase{"wont_and_dont_for_what_is_off_need_no_answer",
                                 ""s + kIac + kWont + "\x1F" + kIac + kDont + "\x18", "", ""}));

// The second call returns nothing because the offers are already recorded as made.
TEST(TelnetTest, GreetingOffersEchoAndSuppressGoAhead) {
  comm::TelnetFilter f;
  EXPECT_EQ(f.Greeting(), ""s + kIac + kWill + "\x01" + kIac + kWill + "\x03");
  EXPECT_EQ(f.Greeting(), "");  // offered once
}

// Without the record of the greeting, each DO here would look like a new request and get a WILL,
// as in the table's unasked echo case. Two sides that answer each other's answers could go on
// forever.
TEST(TelnetTest, AnswersToOurOffersAreNotAnsweredAgain) {
  comm::TelnetFilter f;
  f.Greeting();
  std::string data, replies;
  f.Feed(""s + kIac + kDo + "\x01" + kIac + kDo + "\x03", data, replies);
  EXPECT_EQ(replies, "");
  // Asked again while on: still nothing to say.
  f.Feed(""s + kIac + kDo + "\x01", data, replies);
  EXPECT_EQ(replies, "");
  // Turned off by the client, we confirm once; asked on again, we agree once.
  f.Feed(""s + kIac + kDont + "\x01" + kIac + kDont + "\x01", data, replies);
  // Two DONTs gave one WONT: the first turned the option off, and the second changed nothing.
  EXPECT_EQ(replies, ""s + kIac + kWont + "\x01");
  // Feed appends, so the old WONT must go before the next comparison.
  replies.clear();
  f.Feed(""s + kIac + kDo + "\x01", data, replies);
  EXPECT_EQ(replies, ""s + kIac + kWill + "\x01");
  EXPECT_EQ(data, "");
}

// Here the DONT answers an offer still open, so it ends the exchange. In the test above the option
// was already on, and the same DONT had to be confirmed.
TEST(TelnetTest, OfferRefusedByTheClientIsNotAnswered) {
  comm::TelnetFilter f;
  f.Greeting();
  std::string data, replies;
  f.Feed(""s + kIac + kDont + "\x01", data, replies);
  EXPECT_EQ(replies, "");
}

// The reads end after IAC and again after the verb, so the filter must hold both until option 0x1F
// arrives. The b in that last read is data again.
TEST(TelnetTest, NegotiationSplitAcrossReads) {
  comm::TelnetFilter f;
  std::string data, replies;
  f.Feed("a"s + kIac, data, replies);
  f.Feed(""s + kWill, data, replies);
  f.Feed(
      "\x1F"
      "b",
      data, replies);
  EXPECT_EQ(data, "ab");
  EXPECT_EQ(replies, ""s + kIac + kDont + "\x1F");
}

TEST(TelnetTest, EndlessSubnegotiationGivesUpAndDataFlowsAgain) {
  comm::TelnetFilter f;
  std::string data, replies;
  f.Feed(""s + kIac + kSb + "\x18", data, replies);
  f.Feed(std::string(comm::TelnetFilter::kMaxSubnegotiation + 10, 'x'), data, replies);
  // Bytes past the limit may already have come out as data; clearing them leaves only what follows
  // the recovery.
  data.clear();
  f.Feed("hello", data, replies);
  EXPECT_EQ(data, "hello");
}

TEST(TelnetTest, RepliesNeverOutgrowTheInput) {
  // A hostile client cannot make us say more than it says.
  comm::TelnetFilter f;
  std::string in;
  // The input is 50 x 256 x 4 commands of 3 bytes, 153600 in all, while the bound below is 3072.
  // Answering every round would break it. Option 255 also puts an IAC value in the option's place,
  // where it must not start a new command.
  for (int round = 0; round < 50; ++round)
    for (int opt = 0; opt < 256; ++opt)
      for (char verb : {kWill, kWont, kDo, kDont}) in += ""s + kIac + verb + static_cast<char>(opt);
  std::string data, replies;
  f.Feed(in, data, replies);
  EXPECT_EQ(data, "");
  EXPECT_LE(replies.size(), 3u * 256 * 4);  // at most one answer per option and verb
}

TEST(TelnetTest, RandomStreamsGiveTheSameResultHoweverTheyAreSplit) {
  // Bytes drawn mostly from the command range, so every state is visited.
  std::mt19937 rng(1996);
  for (int round = 0; round < 200; ++round) {
    std::string in;
    for (int i = 0; i < 400; ++i) {
      const unsigned r = rng() % 4;
      // A quarter each of any byte, 240 to 255 (the commands), 0 to 39 (CR, LF, NUL and low option
      // numbers), and plain a.
      in.push_back(static_cast<char>(r == 0   ? rng() % 256
                                     : r == 1 ? 240 + rng() % 16
                                     : r == 2 ? rng() % 40
                                              : 'a'));
    }
    comm::TelnetFilter whole;
    std::string data_whole, replies_whole;
    whole.Feed(in, data_whole, replies_whole);
    comm::TelnetFilter pieces;
    std::string data_pieces, replies_pieces;
    for (size_t at = 0; at < in.size();) {
      // Pieces are 1 to 7 bytes, cut to what is left: with 3 bytes remaining, a draw of 7 gives 3.
      // A piece is never empty, so the loop ends.
      const size_t n = std::min<size_t>(1 + rng() % 7, in.size() - at);
      pieces.Feed(std::string_view(in).substr(at, n), data_pieces, replies_pieces);
      at += n;
    }
    ASSERT_EQ(data_pieces, data_whole);
    ASSERT_EQ(replies_pieces, replies_whole);
    EXPECT_LE(data_whole.size(), in.size());
    // Holds because a 3-byte reply needs a 3-byte command; no greeting is mixed in.
    EXPECT_LE(replies_whole.size(), in.size());
  }
}

// Escape is static and needs no filter state. The 5 input bytes become 8, since each of the three
// 255s gains a twin; a single one would be read by the client as the start of a command.
TEST(TelnetTest, EscapeDoublesEvery255) {
  std::string out;
  comm::TelnetFilter::Escape(
      "a\xFF"
      "b\xFF\xFF",
      out);
  EXPECT_EQ(out,
            "a\xFF\xFF"
            "b\xFF\xFF\xFF\xFF");
}

}  // namespace
