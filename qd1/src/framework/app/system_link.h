// The program's calls into the platform services (save folder, data archive,
// Steam, achievements, log), gathered in one place.
#pragma once

#include <cstdint>

#include "win32/crash.h"

// Brings the platform services up; false when the program cannot run.
bool StartPlatformServices(bool debug);
// Takes them down again (after the device is released).
void StopPlatformServices();
// Per-frame platform work of the window loop.
void PlatformFrame();
// Prepares the platform's crash reporter (the dump file's folder).
void PrepareMiniDump();
// Writes a crash dump with `comment` through the platform's crash reporter;
// safe inside a signal handler.
void WriteMiniDump(const char* comment, unsigned int code, EXCEPTION_POINTERS* pointers, std::uint32_t buildId);
