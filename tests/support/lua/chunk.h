// A model of precompiled Lua 5.1 chunks for tests: reads a chunk into plain
// structures (size fields of 4 or 8 bytes) and writes it back with either
// width, so tests can inspect and patch compiled code without the library's
// own reader and writer.  Little-endian chunks only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdtest {

struct ChunkConstant {
  int type = 0;  // 0 nil, 1 boolean, 3 number, 4 string
  bool boolean = false;
  double number = 0;
  std::string string;
};

struct ChunkLocal {
  std::optional<std::string> name;
  int32_t startpc = 0;
  int32_t endpc = 0;
};

struct ChunkFunction {
  std::optional<std::string> source;  // absent: the parent's
  int32_t linedefined = 0;
  int32_t lastlinedefined = 0;
  uint8_t nups = 0, numparams = 0, is_vararg = 0, maxstacksize = 0;
  std::vector<uint32_t> code;
  std::vector<ChunkConstant> constants;
  std::vector<ChunkFunction> protos;
  std::vector<int32_t> lineinfo;
  std::vector<ChunkLocal> locals;
  std::vector<std::optional<std::string>> upvalues;
};

struct Chunk {
  std::string header;  // the 12 header bytes as read
  int size_width = 4;  // width of the size fields
  ChunkFunction main;
};

// Parses `bytes`; returns false (with a reason in `error`) when malformed.
bool ParseChunk(const std::string& bytes, Chunk* out, std::string* error);
// Writes `chunk` with size fields of `size_width` (4 or 8) bytes; the header
// is the chunk's own with its size byte set to that width.
std::string WriteChunk(const Chunk& chunk, int size_width);

// Instruction fields in the layout the game's Lua uses.
inline int OpOf(uint32_t i) { return static_cast<int>(i & 0x3F); }
inline int ArgA(uint32_t i) { return static_cast<int>((i >> 6) & 0xFF); }
inline int ArgB(uint32_t i) { return static_cast<int>(i >> 23); }
inline int ArgC(uint32_t i) { return static_cast<int>((i >> 14) & 0x1FF); }
inline uint32_t MakeABC(int op, int a, int b, int c) {
  return static_cast<uint32_t>(op) | static_cast<uint32_t>(a) << 6 |
         static_cast<uint32_t>(c) << 14 | static_cast<uint32_t>(b) << 23;
}
constexpr int kConstantBit = 0x100;  // B or C operand naming a constant

}  // namespace qdtest
