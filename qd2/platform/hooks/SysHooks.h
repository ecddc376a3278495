// Platform hooks that the game core, the engine and the drivers call at fixed
// points of a frame, around draw commands and for save storage.  On this
// platform most do nothing or answer a constant; they exist so that callers
// read the same everywhere.
#pragma once

#include <cstdint>
#include <functional>

// Frame points.
void SysFrameBegin();
void SysFrameEnd();
void SysDrawEnd();
// Clears the in-update flag that the game's frame sets.
void SysEndUpdate();
void SysScriptError();

// Save storage: always present, never needs mounting here.
void SysSaveWaitStep();
bool SysSaveFormat();
int SysSaveMount();
bool SysSaveUnmount();

// Calendar time in whole seconds.
int64_t SysGetTime();

// printf-style debug output: the text goes to the console (standard output)
// and to the debugger channel.  A message is cut to 4095 bytes.
void SysDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text of any length to the console and the debugger channel, unformatted
// (Lua's print).
void SysDebugPuts(const char* text);

// The debugger channel: text for an attached debugger (on Linux: standard
// error while a tracer is attached).  Tests may install their own sink; an
// empty function restores the default.
void SysOutputDebugString(const char* text);
void SysSetDebugOutputSink(std::function<void(const char*)> sink);

// The in-update flag: set by the game's frame, cleared by SysEndUpdate.
extern bool g_sysInUpdate;
// The command-recording flag is the engine's SCommandCache::Recording: set
// by a command cache's begin, cleared by its end, held at false by the
// drivers around shader switches.
