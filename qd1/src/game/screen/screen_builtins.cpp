/*
 * Starts null, so callers must test it before calling.
 */
#include "game/screen/screen_builtins.h"

bool (*g_DebugAutoMode)() = nullptr;
