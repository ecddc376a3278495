// A minimal zip writer for fixtures: every entry stored (no compression),
// with local headers, the central directory and its end record.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qdtest {

inline std::string WriteStoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto u16 = [](std::string& s, uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::string out, central;
  for (const auto& [name, data] : entries) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    const uint32_t offset = uint32_t(out.size());
    u32(out, 0x04034b50);
    u16(out, 20);  // version needed
    u16(out, 0);   // flags
    u16(out, 0);   // stored
    u16(out, 0);   // time
    u16(out, 0);   // date
    u32(out, crc);
    u32(out, uint32_t(data.size()));
    u32(out, uint32_t(data.size()));
    u16(out, uint32_t(name.size()));
    u16(out, 0);  // extra
    out += name;
    out += data;

    u32(central, 0x02014b50);
    u16(central, 20);  // made by
    u16(central, 20);  // needed
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, crc);
    u32(central, uint32_t(data.size()));
    u32(central, uint32_t(data.size()));
    u16(central, uint32_t(name.size()));
    u16(central, 0);  // extra
    u16(central, 0);  // comment
    u16(central, 0);  // disk
    u16(central, 0);  // internal attributes
    u32(central, 0);  // external attributes
    u32(central, offset);
    central += name;
  }
  const uint32_t centralOffset = uint32_t(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, uint32_t(entries.size()));
  u16(out, uint32_t(entries.size()));
  u32(out, uint32_t(central.size()));
  u32(out, centralOffset);
  u16(out, 0);
  return out;
}

}  // namespace qdtest
