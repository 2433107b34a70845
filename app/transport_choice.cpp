#include "app/transport_choice.h"

namespace app {

void TransportSlot::Choose(setup::Session&) {
  // Transports are wired in once they exist; until then a remote caller gets
  // the "no driver" failure.
}

platform::PollWaiter::Source TransportSlot::WaitSource() {
  return platform::PollWaiter::Source{
      [this] { return PollFd(); },
      [this] { return InputBuffered(); },
      [] { return -1; },
  };
}

}  // namespace app
