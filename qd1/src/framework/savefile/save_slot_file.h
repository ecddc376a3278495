// The save files on disk: one file per save slot ("ZAVE_SaveData%02d.dat",
// numbered from 1) and named files such as the system save, all in the save
// folder.  These calls move bytes; the layouts belong to the save data.
//
// Writes go through the shared atomic writer (common/savefile/AtomicFile.h):
// a synced temporary file replaces the old one only once it is complete, so
// a failed write leaves the previous save as it was, and a temporary left by
// a crash is removed by the next write of that file.  Reads
// need the whole requested length: a missing or short file reads as zeros
// and answers false.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kSaveUnitBytes = 128;

// "ZAVE_SaveData%02d.dat" with slot + 1.
std::string SaveSlotFileName(int slot);

// Reads (lastUnit - firstUnit) x 128 bytes from the start of the slot's
// file, and its last write time (local, 100 ns ticks since 1601).
bool SaveSlotFileRead(int firstUnit, int lastUnit, void* buffer, int slot, uint64_t* writeTime);
bool SaveSlotFileWrite(int firstUnit, int lastUnit, const void* buffer, int slot);
// True when the file is gone (or was never there).
bool SaveSlotDelete(int slot);
// True when a plain file is there under the slot's name, whole or not (a
// read that failed on it met a short or unreadable file, not a missing one).
bool SaveSlotFileExists(int slot);

bool SaveSlotRead(const char* name, void* buffer, uint32_t size);
bool SaveSlotWrite(const char* name, const void* buffer, uint32_t size);
