// SPDX-License-Identifier: MIT
// Start-up, the exit routine and the report of a fatal run-time error.
#pragma once

#include <string>

#include "platform/program.h"
#include "setup/session.h"

namespace setup {

void DoorStartup(Session& s);
// Runs at every end of the program once start-up has installed it: drains and
// closes the port, restores the screen mode and the cursor.
void ExitRoutine(Session& s, platform::ExitState& state);
// Installed at program initialisation; reports a fatal run-time error.
void InstallFatalErrorHandler(Session& s);
// The text of a run-time error code (its decimal form when not in the table).
std::string RuntimeErrorText(int code);

}  // namespace setup
