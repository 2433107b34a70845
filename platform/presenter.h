// SPDX-License-Identifier: MIT
// Paints the in-memory console onto the SysOp's terminal.
#pragma once

#include "platform/console.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Brings the terminal up to date with the console; cheap when nothing changed.
  virtual void Paint(const Console& console) = 0;
};

class NullPresenter : public Presenter {
 public:
  void Paint(const Console&) override {}
};

}  // namespace platform
