// SPDX-License-Identifier: MIT
#include "app/transport_choice.h"

#include "comm/transport.h"
#include "platform/cp437.h"

namespace app {

void TransportSlot::Choose(setup::Session& s) {
  comm::TransportRequest request;
  request.local = s.Caller.LocalMode;
  request.stdio = s.Config.StdioCaller;
  request.socket_handle = s.Config.SocketHandle;
  request.raw_socket_handle = s.Config.RawSocketHandle;
  request.host_socket = s.Config.HostSocket;
  request.door32_comm_type = s.Caller.CommType;
  request.door32_handle = s.Caller.CommHandle;
  request.serial_device = s.Config.SerialDevice;
  request.com_port = s.Caller.ComPort;
  request.utf8 = s.Config.Utf8Caller;
  request.switch_error = s.Config.LineSwitchError;
  comm::Transport transport = comm::MakeTransport(request);
  s.LineDescription = transport.description;
  // The SysOp must learn why the line is missing; the failure box that
  // follows says only that the port did not open.
  if (!transport.error.empty()) {
    s.LocalLine(transport.error);
    s.LogWrite(platform::EscapedText(transport.error));
  }
  driver_ = std::move(transport.driver);
  source_ = std::move(transport.source);
}

// The lambdas read source_ at each call, so a Source taken before Choose follows the transport
// chosen later; the slot must outlive it at the same address.
platform::PollWaiter::Source TransportSlot::WaitSource() {
  return platform::PollWaiter::Source{
      [this] { return source_.fd ? source_.fd() : -1; },
      [this] { return source_.pending ? source_.pending() : false; },
      [this] { return source_.deadline_ms ? source_.deadline_ms() : -1; },
  };
}

}  // namespace app
