// Shader text from the game data scanned into a constant table: any bytes
// give a table or a refusal with a message; registers stay inside their
// sets, constants of one set never overlap, and every constant can be
// described and written through the headless device.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/standin.h"
#include "d3dx9/d3dx9.h"
#include "d3dx9/hlsl_scan.h"

std::vector<std::string> QdFuzzSeeds() {
  return {
      "float4x4 m; float4 c[4]; bool b; int i; sampler2D s;\nfloat4 main() : COLOR0 { return c[0]; }\n",
      "struct L { float4 colour; float3 dir; bool on; };\nuniform L lights[2];\nvoid main() {}\n",
      "// comment\n/* block */\nstatic float k = 2.0;\nuniform float2 o = {1, 2};\nvoid main() {}\n",
      "#error stop here\n",
      "row_major float3x4 bones[20];\nint4 n : register(i0);\nvoid main() {}\n",
      "technique T { pass P { VertexShader = compile vs_3_0 main(); } }\nvoid main() {}\n",
      "float a[0];",
      "struct S { float x; ",
  };
}

namespace {

// A headless device for one input (released again: nothing leaks).
struct Device {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  Device() {
    d3d9standin::Configure(true);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 4;
    p.BackBufferHeight = 4;
    p.BackBufferCount = 1;
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                      &device);
  }
  ~Device() {
    if (device) device->Release();
    if (d3d) d3d->Release();
  }
};

unsigned Limit(d3dx9standin::RegisterSet s) {
  switch (s) {
    case d3dx9standin::RegisterSet::Bool: return d3dx9standin::kMaxBoolRegisters;
    case d3dx9standin::RegisterSet::Int4: return d3dx9standin::kMaxIntRegisters;
    case d3dx9standin::RegisterSet::Sampler: return d3dx9standin::kMaxSamplerRegisters;
    default: return d3dx9standin::kMaxFloatRegisters;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const d3dx9standin::ScanResult scan = d3dx9standin::ScanShaderText(text, size);
  if (!scan.ok) {
    if (scan.error.compare(0, 5, "line ") != 0) abort();
    return 0;
  }
  std::vector<std::vector<int>> used(4);
  for (int s = 0; s < 4; ++s) used[s].assign(Limit(static_cast<d3dx9standin::RegisterSet>(s)), 0);
  for (const auto& c : scan.constants) {
    if (c.registerIndex + c.registerCount > Limit(c.set)) abort();
    if (c.parent >= 0) {
      if (static_cast<size_t>(c.parent) >= scan.constants.size()) abort();
      continue;
    }
    if (c.cls == d3dx9standin::ConstantClass::Struct) continue;
    for (unsigned r = c.registerIndex; r < c.registerIndex + c.registerCount; ++r)
      if (used[static_cast<int>(c.set)][r]++) abort();
  }

  // The same text through the compiler with an entry point that names every
  // constant and calls every function (so the table keeps them all and the
  // search for what an entry reads walks every body), then every constant
  // written.
  std::string withEntry(text, size);
  withEntry += "\nvoid fuzz_entry() {";
  for (const auto& c : scan.constants)
    if (c.parent < 0) withEntry += " " + c.path + ";";
  for (const std::string& f : scan.functions) withEntry += " " + f + "();";
  withEntry += " }\n";
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  ID3DXConstantTable* table = nullptr;
  const HRESULT hr = D3DXCompileShader(withEntry.data(), static_cast<UINT>(withEntry.size()), nullptr, nullptr,
                                       "fuzz_entry", "vs_3_0", 0, &code, &errors, &table);
  if (errors) errors->Release();
  if (hr < 0) return 0;  // the appended line may complete an open construct
  code->Release();
  D3DXCONSTANTTABLE_DESC desc;
  table->GetDesc(&desc);
  Device d;
  const float values[64] = {1.f};
  for (UINT i = 0; i < desc.Constants; ++i) {
    D3DXHANDLE h = table->GetConstant(nullptr, i);
    D3DXCONSTANT_DESC c;
    UINT n = 1;
    if (!h || table->GetConstantDesc(h, &c, &n) < 0) abort();
    table->SetFloatArray(d.device, h, values, 64);
    if (table->GetConstantByName(nullptr, c.Name) != h) abort();
  }
  table->SetDefaults(d.device);
  table->Release();
  return 0;
}
