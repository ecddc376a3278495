// A small zip writer for script-archive fixtures: entries stored, deflated or
// bzip2-compressed with their CRC, local headers, central directory and end
// record.  An entry may declare an uncompressed size other than its real one,
// for damaged archives.
#pragma once

#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qdtest {

// The values are the method codes of the zip format and go unchanged into the 16-bit method field
// of both headers.
enum ZipMethod : std::uint16_t { kZipStored = 0, kZipDeflate = 8, kZipBzip2 = 12 };

// MakeStoredZip fills this as an aggregate, so the order of the members matters there.
struct ZipEntry {
  std::string name;
  std::string data;
  ZipMethod method = kZipStored;
  // Written instead of the data's real size when set.
  std::optional<std::uint32_t> declaredSize;
  // Written instead of the packed data's real size when set.
  std::optional<std::uint32_t> declaredPackedSize;
};

// Raw deflate (no zlib header), as zip entries hold it.
inline std::string ZipDeflate(const std::string& data) {
  // Zeroed allocator fields make zlib use its own default allocation.
  z_stream s{};
  // Negative window bits select a raw stream; a positive value would wrap it in a zlib header and
  // trailer, which a zip reader would take for deflate data.
  if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The bound covers the worst case, so a single Z_FINISH call can complete the stream without an
  // output loop.
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  // Cuts the bound-sized buffer to the bytes really produced. The result code is tested only after
  // deflateEnd, so the state is freed before a throw.
  out.resize(s.total_out);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// The buffer allows for incompressible input, which bzip2 can grow by 1% plus 600 bytes: 1000
// bytes of data get 1000 + 10 + 600 = 1610.
inline std::string ZipBzip2(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  // Goes in as the buffer's capacity and comes back as the compressed length.
  unsigned int length = static_cast<unsigned int>(out.size());
  if (BZ2_bzBuffToBuffCompress(&out[0], &length, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2");
  out.resize(length);
  return out;
}

// One pass builds the local entries in `out` and their directory records in `central`; the
// directory can only follow once all entries are placed.
inline std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  // Zip fields are little-endian whatever the host: 0x0102 becomes the bytes 02 01.
  auto u16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  for (const ZipEntry& e : entries) {
    // The CRC covers the unpacked data and stays true to it even when a declared size is not.
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const std::string packed =
        e.method == kZipDeflate ? ZipDeflate(e.data) : e.method == kZipBzip2 ? ZipBzip2(e.data) : e.data;
    // Must be taken before the local header is appended. A first stored entry "a" of 3 bytes takes
    // 30 + 1 + 3 bytes, so the second entry's offset is 34.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // The overrides change only the size fields of both headers; the packed bytes are still
    // written whole, so later offsets stay right.
    const std::uint32_t packedSize =
        e.declaredPackedSize ? *e.declaredPackedSize : static_cast<std::uint32_t>(packed.size());
    const std::uint32_t size = e.declaredSize ? *e.declaredSize : static_cast<std::uint32_t>(e.data.size());
    u32(out, 0x04034b50);
    u16(out, 20);  // version needed
    u16(out, 0);   // flags
    u16(out, e.method);
    u16(out, 0);     // time
    u16(out, 0x21);  // date: 1980-01-01
    u32(out, crc);
    u32(out, packedSize);
    u32(out, size);
    u16(out, static_cast<std::uint32_t>(e.name.size()));
    u16(out, 0);
    out += e.name;
    out += packed;

    u32(central, 0x02014b50);
    u16(central, 20);
    u16(central, 20);
    u16(central, 0);
    u16(central, e.method);
    u16(central, 0);
    u16(central, 0x21);
    u32(central, crc);
    u32(central, packedSize);
    u32(central, size);
    u16(central, static_cast<std::uint32_t>(e.name.size()));
    u16(central, 0);  // extra
    u16(central, 0);  // comment
    u16(central, 0);  // disk
    u16(central, 0);  // internal attributes
    u32(central, 0);  // external attributes
    u32(central, offset);
    central += e.name;
  }
  // Read before the directory is appended, because the end record points to where it starts.
  const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  // The entry count appears twice, for this disk and for the whole archive, which are the same
  // here.
  u16(out, static_cast<std::uint32_t>(entries.size()));
  u16(out, static_cast<std::uint32_t>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, centralOffset);
  u16(out, 0);
  return out;
}

inline std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<ZipEntry> list;
  for (const auto& [name, data] : entries) list.push_back(ZipEntry{name, data, kZipStored, std::nullopt, std::nullopt});
  return MakeZip(list);
}

}  // namespace qdtest
