// SPDX-License-Identifier: MIT
// Which transport serves the caller, chosen once at start-up from the
// switches and the drop file.
//
// The rules, first match wins:
//   1. Local mode (/L, or a drop file that says so): no line at all.
//      Otherwise a line switch that names no line (/H or /I without a
//      descriptor number, /S without a port) gives no line either, with its
//      reason in Transport::error, whatever else is named.
//   2. /X: the caller is on standard input and output.
//   3. /H<n>: the caller's telnet socket is descriptor n.
//   4. /I<n>: the caller's raw socket is descriptor n (the host speaks the
//      telnet and hands the door plain bytes).
//   5. /S<[address:]port>: the door connects to the host listening on that
//      loopback port; the link is raw like /I.
//   6. DOOR32.SYS comm type 2 with a handle of 0 or more: that socket, as
//      telnet.
//   7. /D<path>: the serial device at path.
//   8. A COM port (drop file or /C) from 1 up: its DefaultSerialDevice.
//   9. DOOR32.SYS comm type 1: line 2 as ChooseDoor32SerialLine takes it,
//      the serial line the BBS handed over open, or else the DefaultSerialDevice
//      of a COM port from 1 to 255.
//  10. Otherwise there is no line: the driver's open fails, and the
//      start-up shows its FOSSIL failure box. The same happens when the /S
//      connection fails; its reason is in Transport::error.
// /X, /H, /I and /S make the caller remote on their channel whatever port
// the drop file names (BBSes write COM0: and COM1: for telnet nodes alike);
// /L still means local. /U (UTF-8 caller) applies to every transport.
#pragma once

#include <memory>
#include <string>

#include "comm/line_driver.h"
#include "platform/waiter.h"

namespace comm {

enum class TransportKind { kNone, kStdio, kSocket, kRawSocket, kHostSocket, kSerial };

// What line 2 of a serial node's DOOR32.SYS (comm type 1) stands for.
enum class Door32SerialLine {
  kNone,    // nothing usable: no line, the failure box
  kHandle,  // the serial line the BBS opened and handed over
  kPort,    // a COM port number, 1 to 255, that the door opens itself
};

// BBSes that keep the port open pass the line itself (a Windows handle, a
// Linux descriptor); others pass the port's number. What the BBS handed
// over comes first, since the port it holds cannot be opened again.
Door32SerialLine ChooseDoor32SerialLine(int line_2, bool names_serial_line);

// Whether value names a serial line this process inherited: on Windows a
// handle of ours whose file type is a character device and that answers as
// a COM port (a console is a character device too); on Linux an open
// descriptor above standard error that is a terminal (0 to 2 are the
// door's own standard streams, the SysOp's terminal among them).
bool IsInheritedSerialLine(int value);

struct TransportRequest {
  bool local = false;          // LocalMode after the switches and drop file
  bool stdio = false;          // /X
  int socket_handle = -1;      // /H<n>, -1 when not given
  int raw_socket_handle = -1;  // /I<n>, -1 when not given
  std::string host_socket;     // /S<[address:]port>, "" when not given
  int door32_comm_type = -1;   // DOOR32.SYS line 1, -1 without that file
  int door32_handle = -1;      // DOOR32.SYS line 2: the socket, serial line or COM port
  std::string serial_device;   // /D<path>, "" when not given
  uint8_t com_port = 0;        // ComPort from the drop file or /C
  bool utf8 = false;           // /U
  std::string switch_error;    // why a line switch names no line, "" when none does
  // Asks whether door32_handle is an inherited serial line; tests stand in.
  bool (*names_serial_line)(int) = IsInheritedSerialLine;
};

struct Transport {
  TransportKind kind = TransportKind::kNone;
  std::unique_ptr<LineDriver> driver;  // never null
  // For the waiter: the caller's descriptor and input already decoded.
  platform::PollWaiter::Source source;
  // One line for the log or a start-up note: what was chosen, and why not
  // when nothing could be.
  std::string description;
  // Why the line named could not be had (the connection to the host failed,
  // its address is not one we take); "" when nothing went wrong.
  std::string error;
};

// Why the descriptor a BBS handed over as the caller's socket (/H, /I,
// DOOR32.SYS comm type 2) is not the caller's connection ("it is a listening
// socket", "it is not a socket", ...); "" for a connected stream socket. On
// Windows "" always: Winsock is asked about the handle only through the
// duplicate the socket driver makes of it, which fails for what is no socket.
std::string CallerSocketFault(int handle);

// The drivers of the system the door runs on.
std::unique_ptr<LineDriver> MakeStdioDriver(bool utf8);
std::unique_ptr<LineDriver> MakeSocketDriver(int handle, bool utf8, bool raw = false);
std::unique_ptr<LineDriver> MakeSerialDriver(const std::string& device, bool utf8);
// The serial driver on a line the BBS opened and handed over; the BBS's
// handle or descriptor stays open and as it was after the door.
std::unique_ptr<LineDriver> MakeInheritedSerialDriver(int handle, bool utf8);
// The device of COMn (COM1 when n is 0): /dev/ttyS<n-1> on Linux, \\.\COM<n>
// on Windows.
std::string DefaultSerialDevice(uint8_t com_port);

// The switches that name the caller's line by themselves.
struct LineSwitches {
  bool stdio = false;          // /X
  int socket_handle = -1;      // /H
  int raw_socket_handle = -1;  // /I
  bool host_socket = false;    // /S
  bool unusable = false;       // one of them names no line (the error follows)
};

// Whether the switches alone make the caller remote (/X, /H, /I or /S
// without /L, also one that names no line: the caller is not local for it).
bool SwitchesForceRemote(bool local_switch, const LineSwitches& line);

TransportKind ChooseTransport(const TransportRequest& request);
Transport MakeTransport(const TransportRequest& request);

// The waiter's view of a driver.
platform::PollWaiter::Source PollSourceFor(LineDriver& driver);

// No line: the open fails, no carrier, nothing received; sends go nowhere.
// Serves local mode (where the port layer is not used) and a remote run that
// named no usable line.
class NullDriver : public LineDriver {
 public:
  bool Open() override { return false; }
  void Release() override {}
  void SetSpeed(int32_t) override {}
  void Send(uint8_t) override {}
  void SendBlock(std::string_view) override {}
  LineStatus Status() override { return {}; }
  uint8_t Receive() override { return 0; }
  void SetDtr(bool) override {}
  void Drain() override {}
  void PurgeOutput() override {}
  void PurgeInput() override {}
};

}  // namespace comm
