/*
 * Serialises LZF containers into strings, throwing on failure. WritePack grows a directory and a
 * data block side by side and joins them behind the header; WriteComp wraps a single payload. Both
 * write sizes through PutLE32, whose range check comes before LzfCompress narrows the length to
 * unsigned.
 */
#include "pack_writer.h"

#include <stdexcept>

extern "C" {
#include <lzf.h>
}

namespace packtool {
namespace {

// Lowest byte first: 258 becomes 02 01 00 00.
void PutLE32(std::string& out, uint64_t v) {
  if (v > 0xFFFFFFFFu) throw std::invalid_argument("pack: value does not fit 32 bits");
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string LzfCompress(const std::string& in) {
  if (in.empty()) return {};
  // Room for incompressible input: LZF adds at most one byte per 32.
  std::string out(in.size() + in.size() / 16 + 64, '\0');
  // Returns 0 when the output does not fit, hence the early return for empty input above.
  unsigned int n = lzf_compress(in.data(), unsigned(in.size()), out.data(), unsigned(out.size()));
  if (n == 0) throw std::runtime_error("pack: LZF compression failed");
  out.resize(n);
  return out;
}

std::string WritePack(const std::vector<PackInput>& entries) {
  std::string directory;
  std::string data;
  PutLE32(directory, entries.size());
  for (const PackInput& e : entries) {
    if (e.name.size() > 255) throw std::invalid_argument("pack: name longer than 255 bytes: " + e.name);
    std::string stored;
    if (e.compress) {
      PutLE32(stored, e.data.size());
      stored += LzfCompress(e.data);
    } else {
      stored = e.data;
    }
    // No offsets are stored: an entry's position follows from the sizes before it, so directory
    // and data must keep the same order.
    PutLE32(directory, stored.size());
    directory.push_back(e.compress ? 1 : 0);
    directory.push_back(char(e.name.size()));
    directory += e.name;
    data += stored;
  }
  std::string out = "PACC";
  // Where the data starts, counting magic and this field. One entry named "a" makes an 11-byte
  // directory, so 19.
  PutLE32(out, 8 + uint64_t(directory.size()));
  out += directory;
  out += data;
  if (out.size() > 0xFFFFFFFFu) throw std::invalid_argument("pack: archive larger than 4 GiB");
  return out;
}

std::string WriteComp(const std::string& data) {
  std::string out = "COMP";
  PutLE32(out, data.size());
  out += LzfCompress(data);
  return out;
}

}  // namespace packtool
