// Test archives made by the archive writer in a fresh temporary folder.
// Link qd_archive_writer to use it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "tools/archive/ArchiveWriter.h"

namespace qdtest {

// Writes `entries` into "<temp>/<hint>/data.bin" with `options`; fails the
// current test when the writer refuses an entry.
inline std::string WriteTestArchive(const std::string& hint, const std::vector<ArchiveWriterEntry>& entries,
                                    const ArchiveWriterOptions& options) {
  ArchiveWriter writer(options);
  for (const ArchiveWriterEntry& e : entries) {
    std::string error;
    EXPECT_TRUE(writer.Add(e, &error)) << error;
  }
  const std::string path = MakeTempDir(hint) + "/data.bin";
  std::string error;
  EXPECT_TRUE(writer.WriteTo(path, &error)) << error;
  return path;
}

// `size` bytes of a fixed pseudo-random pattern (the same for the same seed).
inline std::string PatternBytes(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace qdtest
