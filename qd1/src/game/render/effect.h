// The two picture effects: 0 "simple" (monochrome) and 1 "noise", each a
// GLSL program (OpenGL) or a D3DX effect (Direct3D 9) compiled from the
// shader files of the data archive.  A compile or link failure ends the
// program with exit code 1 through ShaderFatalExit.
#pragma once

#include <cstdint>

class ID3DXEffect;

class CEffect {
 public:
  CEffect() = default;
  ~CEffect();
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;

  // Builds the effect from shader set 0 or 1.
  void Compile(int shaderSet);
  // OpenGL: makes the program current (or program 0); Direct3D: marks the
  // effect active for the next sprite draw.
  void Use(bool on);
  // Direct3D, while active: Begin, BeginPass 0, and "mWorldViewProjection"
  // := the frame's projection.
  void BeginEffect();
  // Direct3D, while active: EndPass, End; inactive afterwards.
  void EndEffect();
  bool active() const { return active_ != 0; }

  std::uint32_t program() const { return program_; }
  ID3DXEffect* effect() const { return effect_; }

 private:
  std::uint32_t vertexShader_ = 0;
  std::uint32_t fragmentShader_ = 0;
  std::uint32_t program_ = 0;
  ID3DXEffect* effect_ = nullptr;
  std::uint8_t active_ = 0;
};

// The effects the render module owns (null while absent).
extern CEffect* g_pEffect[2];

// OpenGL: program 0, so a draw that takes no effect never inherits one;
// Direct3D: nothing (its effects are begun per sprite).
void UseNoEffect();

// Creates both effects into g_pEffect (tagged pool, "CEffect(0)" and
// "CEffect(1)"), and destroys them again.
void CreateEffects();
void DestroyEffects();

// Ends the program with `code` (1 for shader failures).  Tests replace it;
// null restores std::exit.
[[noreturn]] void ShaderFatalExit(int code);
void SetShaderFatalExitHook(void (*hook)(int code));
