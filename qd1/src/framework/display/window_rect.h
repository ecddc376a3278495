#pragma once

// The client size for a window of client size (width, height).  Framed: the
// size of a captioned window, reduced so that the whole window fits the
// screen.  Not framed: the screen size.
void ComputeWindowRect(int* outWidth, int* outHeight, int width, int height, bool framed);
