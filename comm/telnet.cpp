// SPDX-License-Identifier: MIT
#include "comm/telnet.h"

namespace comm {

using namespace telnet;

namespace {

bool WeDo(uint8_t option) {
  return option == kOptEcho || option == kOptSuppressGoAhead;
}
// The client may suppress go-ahead too; it may not echo (the door echoes).
bool TheyMay(uint8_t option) {
  return option == kOptSuppressGoAhead;
}

}  // namespace

std::string TelnetFilter::Greeting() {
  std::string out;
  for (uint8_t option : {kOptEcho, kOptSuppressGoAhead}) {
    // A second call offers nothing again unless a DONT has set the option back to kNo in between.
    if (us_[option] == Opt::kNo) {
      us_[option] = Opt::kWantYes;
      Reply(out, kWill, option);
    }
  }
  return out;
}

void TelnetFilter::Reply(std::string& replies, uint8_t verb, uint8_t option) {
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
  switch (verb) {
    case kDo:
      if (!WeDo(option)) {
        if (!refused_us_[option]) Reply(replies, kWont, option);
        refused_us_[option] = true;
      } else if (us_[option] == Opt::kNo) {
        us_[option] = Opt::kYes;
        Reply(replies, kWill, option);
      } else {
        us_[option] = Opt::kYes;  // the answer to our WILL, or a repeat
      }
      break;
    case kDont:
      // A DONT that turns down our own WILL finds kWantYes here and gets no answer; only an option
      // in force is acknowledged.
      if (us_[option] == Opt::kYes) Reply(replies, kWont, option);
      us_[option] = Opt::kNo;
      break;
    case kWill:
      if (!TheyMay(option)) {
        if (!refused_him_[option]) Reply(replies, kDont, option);
        refused_him_[option] = true;
      } else if (him_[option] == Opt::kNo) {
        him_[option] = Opt::kYes;
        Reply(replies, kDo, option);
      } else {
        him_[option] = Opt::kYes;
      }
      break;
    case kWont:
      if (him_[option] == Opt::kYes) Reply(replies, kDont, option);
      him_[option] = Opt::kNo;
      break;
    default:
      break;
  }
}

void TelnetFilter::Command(uint8_t b) {
  if (b == kWill || b == kWont || b == kDo || b == kDont) {
    verb_ = b;
    state_ = State::kOption;
  } else if (b == kSb) {
    sub_len_ = 0;
    state_ = State::kSub;
  } else {
    state_ = State::kData;  // NOP, GA, AYT, a stray SE, ...: nothing to do
  }
}

void TelnetFilter::Feed(std::string_view in, std::string& data, std::string& replies) {
  for (char ch : in) {
    const auto b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else if (after_cr_ && (b == 0 || b == '\n')) {
          after_cr_ = false;  // the second half of an Enter
        } else {
          // Kept between calls, so a CR ending one read and an LF opening the next make one Enter;
          // CR CR LF makes two.
          after_cr_ = b == '\r';
          data.push_back(ch);
        }
        break;
      case State::kIac:
        if (b == kIac) {
          after_cr_ = false;
          data.push_back(ch);
          state_ = State::kData;
        } else {
          Command(b);
        }
        break;
      case State::kOption:
        Negotiate(verb_, b, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac) {
          state_ = State::kSubIac;
        } else if (++sub_len_ > kMaxSubnegotiation) {
          // The 1025th byte trips the limit and is dropped too; reading as data resumes with the
          // one after it.
          state_ = State::kData;
        }
        break;
      case State::kSubIac:
        if (b == kSe) {
          state_ = State::kData;
        } else if (b == kIac) {
          state_ = ++sub_len_ > kMaxSubnegotiation ? State::kData : State::kSub;
        } else {
          // A command inside a subnegotiation: the client forgot IAC SE.
          Command(b);
        }
        break;
    }
  }
}

// Text between two 255s is copied as it stands.
void TelnetFilter::Escape(std::string_view in, std::string& out) {
  for (;;) {
    const size_t iac = in.find(static_cast<char>(kIac));
    if (iac == std::string_view::npos) {
      out.append(in);
      return;
    }
    out.append(in.substr(0, iac + 1));
    out.push_back(static_cast<char>(kIac));
    in.remove_prefix(iac + 1);
  }
}

}  // namespace comm
