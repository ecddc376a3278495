// Builders of the game's LZF containers: "PACC" pack archives and "COMP"
// compressed files.  Used by the command-line tool and by test fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packtool {

struct PackInput {
  std::string name;      // as the archive's file list will know it (at most 255 bytes)
  std::string data;      // the entry's content
  bool compress = true;  // stored as u32 unpacked size + LZF data
};

// Raw LZF data of `in` (empty for empty input).
std::string LzfCompress(const std::string& in);

// A pack archive holding `entries` in this order.  Throws std::invalid_argument
// for a name longer than 255 bytes or a pack larger than 4 GiB.
std::string WritePack(const std::vector<PackInput>& entries);

// A "COMP" file: magic, u32 decoded size, LZF data.
std::string WriteComp(const std::string& data);

}  // namespace packtool
