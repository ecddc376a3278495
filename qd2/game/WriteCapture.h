// The script function "writeCaptureToFile": the top-left 960 by 800 of the
// last presented frame (the driver's screen shot; what lies outside the
// window stays transparent), turned by 90 degrees into an 800 by 480 image,
// written through the driver's image writers.
#pragma once

#include <irrlicht.h>

// The turned image of `source` (960 by 800): row r, column c of the result
// is the source's pixel at column 959 - r, row 799 - c.
irr::video::IImage* TurnCapture(irr::video::IImage* source);

// Captures and writes; false when there is no driver or writing failed.
bool WriteCaptureToFile(const char* name);
