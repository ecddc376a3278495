// Reads the file-scope declarations of shader text (HLSL as the game data
// gives it) into constants with registers, and the names of the functions
// it defines.  Bounded: nesting, name length, array sizes, registers per
// set and the number of constants; anything else is refused with a message
// that names the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace d3dx9standin {

enum class RegisterSet { Bool = 0, Int4 = 1, Float4 = 2, Sampler = 3 };
enum class ConstantClass { Scalar = 0, Vector = 1, MatrixRows = 2, MatrixColumns = 3, Object = 4, Struct = 5 };
enum class ConstantType { Bool = 1, Int = 2, Float = 3, Sampler = 10 };

// One constant or one member / element of one, with its path
// ("light", "light.colour", "bones[3]", "lights[1].colour").
struct ScannedConstant {
  std::string path;
  int parent = -1;  // index of the enclosing constant, -1 at file scope
  RegisterSet set = RegisterSet::Float4;
  ConstantClass cls = ConstantClass::Scalar;
  ConstantType type = ConstantType::Float;
  unsigned rows = 1, columns = 1, elements = 0;  // elements 0: no array
  unsigned members = 0;                          // struct members
  unsigned registerIndex = 0, registerCount = 0;
  std::vector<float> defaults;  // the initial value's numbers
};

struct ScanResult {
  bool ok = false;
  std::string error;  // "line N: ..."
  std::vector<ScannedConstant> constants;  // every path, parents first
  std::vector<std::string> functions;
};

enum : unsigned {
  kMaxScanNesting = 64,
  kMaxScanName = 256,
  kMaxScanArray = 1024,
  kMaxScanConstants = 4096,
  kMaxFloatRegisters = 256,
  kMaxIntRegisters = 16,
  kMaxBoolRegisters = 16,
  kMaxSamplerRegisters = 16
};

ScanResult ScanShaderText(const char* text, std::size_t length);

}  // namespace d3dx9standin
