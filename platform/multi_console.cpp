// SPDX-License-Identifier: MIT
#include "platform/multi_console.h"

namespace platform {

void MultiPresenter::Paint(const Console& console) {
  for (Presenter* p : presenters_) p->Paint(console);
}

// current_ is the keyboard whose key is being read, or null between keys;
// second_half_ is set only while current_ names the keyboard that gave the
// 0 of an extended key, so its scan code is taken from that one alone.
bool MultiKeyboard::KeyPressed() {
  if (second_half_ && current_ != nullptr) {
    if (current_->KeyPressed()) return true;
    // The scan code never came; the others are not kept waiting for it.
    second_half_ = false;
  }
  current_ = nullptr;
  for (Keyboard* k : keyboards_) {
    if (k->KeyPressed()) {
      current_ = k;
      return true;
    }
  }
  return false;
}

uint8_t MultiKeyboard::ReadKey() {
  if (current_ == nullptr && !KeyPressed()) return 0;
  const uint8_t code = current_->ReadKey();
  second_half_ = code == 0 && !second_half_;
  if (!second_half_) current_ = nullptr;
  return code;
}

}  // namespace platform
