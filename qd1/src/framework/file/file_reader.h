// Whole-file reads from the data archive.  While the game runs in English
// every name is first looked up under "us/", so English data replaces
// Japanese data entry by entry.  Blocks that start with "SIR0" or "SIR1" are
// relocated after reading and the reader hands back their root.
//
//   FileReader reader;
//   if (reader.Open("etc/item.dat")) {
//     void* root = reader.Read(buffer, capacity);  // closes the entry
//   }
#pragma once

#include <cstdint>

#include "framework/app/options.h"  // g_TextLanguage: 0 English, 1 Japanese

struct ArchiveFile;

class FileReader {
 public:
  FileReader() = default;
  // Closes an entry that is still open.
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens `name` (under "us/" first while the text language is English).
  // True when the entry was found.  An entry left open by an earlier Open is
  // closed first.
  bool Open(const char* name);
  // The entry's size in bytes while open, else 0.
  uint32_t Size() const;
  // Reads the entry from its start into `buffer` (`count` bytes of room),
  // closes it and returns RelocateSirBlock's answer: the root of a
  // relocatable block, the buffer for other data.  Null when the reader is
  // not open, the read delivers no bytes, or the block is damaged or does not
  // fit `count` once relocated; the entry is closed in every case.
  void* Read(void* buffer, uint32_t count);
  // Reads like Read without relocating: the bytes delivered, 0 on failure.
  uint32_t ReadRaw(void* buffer, uint32_t count);
  void Close();

  bool IsOpen() const { return open_ != 0; }
  // The open entry, or null.
  ArchiveFile* File() const { return file_; }

 private:
  uint8_t open_ = 0;
  ArchiveFile* file_ = nullptr;
  uint32_t size_ = 0;
};

// Whether `name` exists in the archive (the language folder is not
// consulted).
bool FileExists(const char* name);
