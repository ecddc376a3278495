/*
 * Forwards messages to the engine's logger at the caller's level, with or without a hint.
 */
#include "qd2/collada/ColladaLog.h"

#include "os.h"  // the engine library's logger

void ColladaLog(const char* text, const char* hint, irr::ELOG_LEVEL level) {
	irr::os::Printer::log(text, hint, level);
}

void ColladaLog(const char* text, irr::ELOG_LEVEL level) {
	irr::os::Printer::log(text, level);
}
