// Raw 16-bit samples as the voice builder reads them, at a rate taken from
// the first two bytes, turned into lip-sync bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "voice.h"

std::vector<std::string> QdFuzzSeeds() {
  return {std::string("\x22\x56\x00\x00\xff\x7f\x00\x80\x01\x00", 10), std::string("\x00\x1e", 2) + std::string(64, '\x40')};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int rate = (data[0] << 8) | data[1];
  const std::vector<float> samples =
      qdvoice::SamplesFromS16(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  const std::vector<std::uint8_t> lips = qdvoice::LipSyncBytes(samples, rate);
  // Every window holds a sample at least.
  if (lips.size() > samples.size()) std::abort();
  return 0;
}
