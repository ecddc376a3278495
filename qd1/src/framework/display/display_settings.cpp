/*
 * Holds the one display state shared by the display code.
 */
#include "framework/display/display_settings.h"

DisplaySettings g_DisplaySettings;

bool IsControlHintGamepad() { return g_DisplaySettings.hintGamepad; }
bool IsControlHintPS4() { return g_DisplaySettings.hintPS4; }
