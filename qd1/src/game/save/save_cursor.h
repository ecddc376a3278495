// The save cursor: every saveable object writes and reads its fixed-size
// blocks at one moving position inside a 22016-byte save image.  Blocks have
// no framing, so Save and Load of one class must use the same sizes in the
// same order.  The cursor never passes the image's end: a write that does not
// fit stores what fits, a read that does not fit fills the rest with zeros
// and answers false.
#pragma once

#include <cstdint>

constexpr std::uint32_t kSaveImageBytes = 22016;

// Points the cursor at `offset` bytes into `image` (kSaveImageBytes long).
void SaveCursorSet(std::uint8_t* image, std::uint32_t offset);
// The cursor's offset from the image start; 0 when none is set.
std::uint32_t SaveCursorOffset();
// Moves the cursor to `offset` in the same image (clamped to its end).
void SaveCursorSeek(std::uint32_t offset);

// The label only names the block for the log; it is never written.
void SaveDataWrite(const void* source, std::uint32_t size, const char* label = nullptr);
bool SaveDataRead(void* destination, std::uint32_t size, const char* label = nullptr);

// The cursor as the interpreter and the picture and sound modules reach it.
struct IEpuSaveCursor;
struct ISaveCursorLinks;
IEpuSaveCursor* SaveCursorForInterpreter();
ISaveCursorLinks* SaveCursorForModules();
