#include "platform/multi_console.h"

namespace platform {

void MultiPresenter::Paint(const Console& console) {
  for (Presenter* p : presenters_) p->Paint(console);
}

bool MultiKeyboard::KeyPressed() {
  if (second_half_) {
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
