// A save file's bytes and an LZMA string container from a script: any input
// gives a defined answer, and the decoder never produces more than the
// stored length (nor its ceiling).  What the reader accepts re-encodes to
// the same bytes, and what the decoder produces compresses back losslessly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LzmaString.h"
#include "SaveCrc16.h"
#include "SaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string answer = ParseSaveFile(input.data(), input.size());
  if (answer != kSaveError && answer != input.substr(4)) std::abort();

  const std::string out = DataDecompress(input);
  if (size >= kLzmaHeaderSize) {
    const uint32_t stored = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
    if (out.size() > stored || out.size() > kDecompressCeiling) std::abort();
  } else if (!out.empty()) {
    std::abort();
  }
  if (!out.empty() && out.size() <= 256 && DataDecompress(DataCompress(out)) != out) std::abort();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  const std::string text = "save = { room = 3, flags = { 1, 2, 3 }, name = \"hall\" }\n";
  std::string file = "    " + text;
  const uint16_t crc = SaveCrc16(text);
  file[0] = static_cast<char>(crc & 0xFF);
  file[1] = static_cast<char>(crc >> 8);
  file[2] = file[3] = 0;
  return {DataCompress(text), DataCompress(std::string(2000, 'a')), DataCompress(""), file,
          std::string("\xFF\xFF\x00\x00", 4)};
}
