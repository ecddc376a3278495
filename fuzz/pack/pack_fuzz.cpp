// Pack directories, their entries and "COMP" files from arbitrary bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "pack_format.h"
#include "pack_writer.h"

// Feeds the same bytes to the pack directory reader and to the COMP decoder, and traps when an
// accepted result contradicts its own sizes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pack::MemorySource source(data, size);
  std::vector<pack::PackEntry> entries;
  if (pack::ReadPackDirectory(source, entries)) {
    for (const auto& e : entries) {
      std::vector<uint8_t> stored(e.storedSize), content;
      // A directory that was accepted must have entries lying wholly inside the source.
      if (!source.ReadAt(e.offset, stored.data(), e.storedSize)) __builtin_trap();
      // A compressed entry begins with its unpacked size, which the output must match. Plain
      // entries and refused ones skip the check.
      if (pack::UnpackEntry(stored.data(), stored.size(), e.compressed, content) && e.compressed &&
          content.size() != pack::ReadLE32(stored.data()))
        __builtin_trap();
    }
  }
  std::vector<uint8_t> out;
  // The size at offset 4 is read only after decoding succeeded, so short inputs never get that
  // far.
  if (pack::DecodeComp(data, size, out) == pack::CompResult::Decoded &&
      out.size() != pack::ReadLE32(data + 4))
    __builtin_trap();
  return 0;
}

// Covers compressed, plain and empty entries, an empty pack, and both varied and repetitive COMP
// text.
std::vector<std::string> QdFuzzSeeds() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "local x = " + std::to_string(i * i) + "\n";
  return {
      packtool::WritePack({{"script/main.lua", text, true}, {"a.bin", "\x01\x02\x03", false}, {"", "", true}}),
      packtool::WritePack({}),
      packtool::WriteComp(text),
      packtool::WriteComp(std::string(300, 'z')),
  };
}
