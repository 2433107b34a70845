// SPDX-License-Identifier: MIT
// One local console seen and typed on from several places: the terminal the
// door was started from and a SysOp attached through the console socket.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"

namespace platform {

// Paints the console onto every presenter added.
class MultiPresenter : public Presenter {
 public:
  void Add(Presenter& presenter) { presenters_.push_back(&presenter); }
  void Paint(const Console& console) override;

 private:
  std::vector<Presenter*> presenters_;
};

// The keys of every keyboard added, as one keyboard: the first that has a
// key gives it, and the two halves of an extended key come from the same one.
// Each keyboard registers its own descriptor with the waiter.
class MultiKeyboard : public Keyboard {
 public:
  void Add(Keyboard& keyboard) { keyboards_.push_back(&keyboard); }
  bool KeyPressed() override;
  uint8_t ReadKey() override;

 private:
  std::vector<Keyboard*> keyboards_;
  Keyboard* current_ = nullptr;  // the keyboard whose key is being read
  bool second_half_ = false;     // it gave the 0 of an extended key
};

}  // namespace platform
