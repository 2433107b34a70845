// SPDX-License-Identifier: MIT
// The terminal's part in a visit: what start-up asks of it, in order, so
// that the layers above never write the terminal's state themselves.
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace term {

// A fresh start: the interpreter, the local colours and rows, the help line,
// chat and any pending key reset; the local screen cleared with its last row
// kept for the status line; the SysOp's controls connected.
void ResetTerminal(Terminal& t);

// The SysOp's controls given to the key wait: Alt-C the chat; F1, PgUp,
// PgDn and Alt-T the help line, the time and the eject; the status line
// and the time limit kept on every pass. ResetTerminal connects them; a
// terminal that start-up never reset (a test's) is given them here.
void ConnectSysopControls(Terminal& t);

// Clears the local screen again for the visit, says whether the SysOp sees
// it, and starts the visit's clock.
void StartVisitScreen(Terminal& t, bool local_screen_off);

// Begins the visit with the caller and configuration the set-up layer read:
// the caller's colours, no time adjustment, the multitasker line, and the
// inactivity count from now. network_dos keeps a DOS 5 network as it is.
void BeginVisit(Terminal& t, const TermSettings& settings, bool network_dos);

// Replaces what the terminal knows of the caller and the configuration.
void UpdateSettings(Terminal& t, const TermSettings& settings);

// Output goes to the local screen only (a dead line) or to the caller too.
void SetLocalMode(Terminal& t, bool local);

// Whether the local screen interprets ANSI sequences in the door's output.
void SetLocalAnsi(Terminal& t, bool on);

// What the environment was found to be (see DetectMultitasker).
void SetMultitasker(Terminal& t, uint8_t kind);

// What the terminal was last told (BeginVisit, UpdateSettings, SetLocalMode,
// StartVisitScreen).
const TermSettings& Settings(const Terminal& t);

// Rows of the local screen, the status line's row being the last.
int ScreenRows(const Terminal& t);

}  // namespace term
