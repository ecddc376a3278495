// Control of the D3DX 9 stand-in: what the program did with its effects, and
// injected failures.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/d3dx9.h"

namespace d3dx9standin {

// One call on an effect: "Begin", "BeginPass 0", "EndPass", "End",
// "SetTechnique <name>", "SetMatrix <parameter>", "Release".
struct EffectCall {
  const ID3DXEffect* effect;
  std::string what;
  D3DXMATRIX matrix;  // for SetMatrix
};

// Forgets the calls and the faults.
void Reset();
// The effects' calls since the last Reset, the latest 32768 to 65536 of them.
std::vector<EffectCall> Calls();
int EffectsAlive();

// The next D3DXCreateEffect answers `result` (no effect, no error text).
void FailNextCreateEffect(HRESULT result);
// The next effect made has no technique 0 (GetTechnique answers null).
void NextEffectWithoutTechnique();

}  // namespace d3dx9standin

namespace d3dx9standin {

// Lists "d3dx9_43.dll" with its shader exports for LoadLibraryA (again).
void InstallLibrary();
// Takes it off the list again.
void RemoveLibrary();
// Live constant tables and buffers.
int ConstantTablesAlive();

// D3DXAssembleShader's code is the version token, one comment token tagged
// with this FourCC ("TEXT") holding the program's text with a terminating
// zero, and the end token.
constexpr DWORD kAssemblyTextTag = 0x54584554u;
// The text such code carries; empty for other code.
std::string AssemblyText(const std::vector<DWORD>& code);

}  // namespace d3dx9standin
