// The COLLADA code's messages go to the engine library's logger (the device's
// log, with the hint appended), and its short console lines to stdout.
#ifndef QD2_COLLADA_COLLADALOG_H
#define QD2_COLLADA_COLLADALOG_H

#include <irrlicht.h>

void ColladaLog(const char* text, const char* hint, irr::ELOG_LEVEL level);
void ColladaLog(const char* text, irr::ELOG_LEVEL level);

#endif
