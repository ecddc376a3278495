// An ".fx" effect file from the game data made into an effect: any bytes
// give an effect whose techniques are names found in the text and can be
// chosen and run through, or a refusal with a message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/standin.h"
#include "d3dx9/d3dx9.h"

std::vector<std::string> QdFuzzSeeds() {
  return {
      "float4x4 mWorldViewProjection;\ntechnique Default { pass P0 { VertexShader = compile vs_2_0 vs(); } }\n",
      "technique A{} technique\tB {}\ntechnique9 C {}\nxtechnique D {}\ntechnique",
      "// technique inComment\n",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  // One headless device for the run (kept, with its Direct3D object).
  static IDirect3D9* d3d = nullptr;
  static IDirect3DDevice9* device = [] {
    d3d9standin::Configure(true);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 4;
    p.BackBufferHeight = 4;
    p.BackBufferCount = 1;
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* made = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &made);
    return made;
  }();
  if (!device) std::abort();
  // A heap copy of exactly the input's size, so a read past its end is caught.
  const std::vector<char> text(data, data + size);
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT r = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                                     nullptr, &effect, &errors);
  if (r != D3D_OK) {
    if (effect || !errors || errors->GetBufferSize() == 0) std::abort();
    errors->Release();
    return 0;
  }
  if (!effect) std::abort();
  const std::string whole(text.begin(), text.end());
  for (UINT i = 0; D3DXHANDLE t = effect->GetTechnique(i); ++i) {
    if (!*t || whole.find(t) == std::string::npos) std::abort();
    if (effect->SetTechnique(t) != D3D_OK) std::abort();
    UINT passes = 0;
    if (effect->Begin(&passes, 0) != D3D_OK) std::abort();
    for (UINT p = 0; p < passes; ++p) {
      effect->BeginPass(p);
      effect->EndPass();
    }
    effect->End();
  }
  if (!effect->GetTechnique(0)) std::abort();
  effect->Release();
  if (errors) errors->Release();
  return 0;
}
