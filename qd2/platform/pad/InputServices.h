// Wires the controller, pad and cursor services into the platform layer's
// start-up, per-pass update and shutdown (Steam::SetInputServices).  The
// program entry calls InstallInputServices once before Steam::Initialize.
#pragma once

class SysCursor;

void InstallInputServices();

// The cursor object between Steam::InitializeCursor and Steam::Finalize;
// null outside.
SysCursor* CurrentCursor();
