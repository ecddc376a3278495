// Whether the debug module's automatic mode is on: "SaveScreen" then does
// nothing and the top view closes by itself.  Null: off.  The start-up points
// it at the debug module; tests set their own.
#pragma once

extern bool (*g_DebugAutoMode)();
