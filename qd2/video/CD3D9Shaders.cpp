/*
 * Builds the driver's Direct3D 9 shaders through D3DX and feeds their constants. The base renderer
 * assembles text, swaps its programs in and out around a material and keeps the vertex shader it
 * displaced; the HLSL renderer adds constant tables, from which uniform tables of names, kinds and
 * handles are resolved. The fixed-pipeline and 2D renderers load their programs from effect files
 * and write uniforms by index through those tables. For a 3D draw the data goes in through
 * beginPass3D, then applyMaterial, then OnRender, which sends the texture slots that applyMaterial
 * computed. Matrices pass through one shared transpose buffer, and the skin palette and world
 * matrix arrive through globals.
 */
#include "CD3D9Shaders.h"

#include <cstring>
#include <vector>

#include "CD3D9Driver.h"
#include "CVideoEx.h"
#include "D3DXAccess.h"
#include "IReadFile.h"
#include "ShaderMode.h"
#include "irrRenderGlobals.h"
#include "os.h"
#include <SCommandCache.h>

namespace irr {
namespace video {

// A name's position here is the index that setUniform takes, so the order has to agree with the
// kD3DU constants and with kRenderer2DKinds below.
const char* const kD3D9Renderer2DUniformNames[kD3D9Renderer2DUniformCount] = {
    "uOrthoMatrix", "uTransformMatrix", "uColor", "uOffset", "uUseTexture",
    "uTextureUnit", "uAlphaTest", "uAlphaValue", "uRatio", "uUseTextureColor"};

namespace {

// Direct3D 9 kinds of the 44 fixed-pipeline uniforms: 0 none, 1 bool, 2 int, 3 float.
const s32 kFixedPipelineKinds[qd2video::kFixedPipelineUniformCount] = {
    3, 1, 1, 3, 1, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1,
    3, 3, 3, 3, 3, 2, 1, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Parallel to the names above, with the kinds of writeEntry. The 7 at uTextureUnit matches no case
// there, so setUniform on that entry sends nothing to the device.
const s32 kRenderer2DKinds[kD3D9Renderer2DUniformCount] = {3, 3, 3, 3, 1, 7, 2, 3, 3, 1};

// Indexed directly by the E_VERTEX_SHADER_TYPE value, so the order must follow that enum. The HLSL
// constructor checks the range against the size of this array before it indexes.
const char* kVertexTargets[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0", "vs_4_0", "vs_4_1", "vs_5_0"};
// Indexed by E_PIXEL_SHADER_TYPE in the same way; a value past the end is replaced by EPST_PS_3_0
// before the lookup.
const char* kPixelTargets[] = {"ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a",
                               "ps_2_b", "ps_3_0", "ps_4_0", "ps_4_1", "ps_5_0"};

// The shared buffers of the transposed matrices and the palette.
f32 g_TransposeBuffer[16];
f32 g_PaletteBuffer[qd2video::kMaxPaletteJoints * 12];

// Swaps rows and columns, because the engine stores the translation in elements 3, 7 and 11.
// Element 3 is read at c = 0, r = 3 and lands in element 12. The result lives in the shared buffer
// and the next call overwrites it, so upload or copy it before transposing another matrix.
const f32* Transposed(const core::matrix4& m) {
  const f32* p = m.pointer();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g_TransposeBuffer[r * 4 + c] = p[c * 4 + r];
  return g_TransposeBuffer;
}

// The error buffer can be null even when a call failed, so the logger is given an empty string in
// that case. The text belongs to the buffer: log it before the buffer is released.
const c8* CompilerText(ID3DXBuffer* errors) {
  return errors && errors->GetBufferPointer() ? (const c8*)errors->GetBufferPointer() : "";
}

}  // namespace

// ---- CD3D9ShaderMaterialRenderer ----

CD3D9ShaderMaterialRenderer::CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                         IShaderConstantSetCallBack* callback,
                                                         IMaterialRenderer* baseMaterial, s32 userData)
    : Device(device), Driver(driver), CallBack(callback), BaseMaterial(baseMaterial), VertexShader(0),
      OldVertexShader(0), PixelShader(0), UserData(userData) {
  // Both references are taken before any program is built, so the destructor can drop them
  // whatever happens to the shaders later.
  if (BaseMaterial) BaseMaterial->grab();
  if (CallBack) CallBack->grab();
}

// Delegates first, so the object is fully constructed and its destructor balances the references
// even when a stage fails. The caller sees a failure as a material type of -1: registration with
// the driver is the last step and is reached when both stages succeeded. A null program counts as
// success and leaves that stage without a shader.
CD3D9ShaderMaterialRenderer::CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                         s32& outMaterialType, const c8* vertexProgram,
                                                         const c8* pixelProgram,
                                                         IShaderConstantSetCallBack* callback,
                                                         IMaterialRenderer* baseMaterial, s32 userData)
    : CD3D9ShaderMaterialRenderer(device, driver, callback, baseMaterial, userData) {
  outMaterialType = -1;
  if (!createVertexShader(vertexProgram)) return;
  if (!createPixelShader(pixelProgram)) return;
  outMaterialType = Driver->addMaterialRenderer(this);
}

// Releases the saved vertex shader as well, since GetVertexShader handed it over with a reference
// of its own. Device and Driver are plain pointers on which no reference was taken.
CD3D9ShaderMaterialRenderer::~CD3D9ShaderMaterialRenderer() {
  if (CallBack) CallBack->drop();
  if (VertexShader) VertexShader->Release();
  if (PixelShader) PixelShader->Release();
  if (OldVertexShader) OldVertexShader->Release();
  if (BaseMaterial) BaseMaterial->drop();
}

// Assembles one stage; null text is no shader and no failure.
template <class Shader, class Create>
static bool AssembleStage(const char* text, const c8* failed, const c8* notCreated, Create create, Shader** out) {
  if (!text) return true;
  ID3DXBuffer* code = 0;
  ID3DXBuffer* errors = 0;
  // No defines, include handler or flags are passed, so the program text has to be complete in
  // itself.
  const HRESULT hr = qd2video::CallD3DXAssembleShader(text, (UINT)strlen(text), 0, 0, 0, &code, &errors);
  if (hr < 0) {
    os::Printer::log(failed, ELL_ERROR);
    os::Printer::log(CompilerText(errors), ELL_ERROR);
  }
  if (errors) errors->Release();
  // A call that succeeds but yields no code is a failure too, though nothing is logged for it. The
  // error buffer is already released here, because a successful call may also fill it with
  // warnings.
  if (hr < 0 || !code) {
    if (code) code->Release();
    return false;
  }
  // An HRESULT below zero means failure. The device keeps its own form of the program, so the code
  // buffer can go right after the call.
  const bool ok = create((const DWORD*)code->GetBufferPointer(), out) >= 0;
  code->Release();
  if (!ok) os::Printer::log(notCreated, ELL_ERROR);
  return ok;
}

// The lambda lets AssembleStage serve both stages, whose create calls and shader types differ. On
// failure VertexShader stays as it was, null after construction.
bool CD3D9ShaderMaterialRenderer::createVertexShader(const char* text) {
  return AssembleStage(text, "Vertex shader compilation failed:", "Could not create vertex shader.",
                       [this](const DWORD* c, IDirect3DVertexShader9** s) { return Device->CreateVertexShader(c, s); },
                       &VertexShader);
}

bool CD3D9ShaderMaterialRenderer::createPixelShader(const char* text) {
  return AssembleStage(text, "Pixel shader compilation failed:", "Could not create pixel shader.",
                       [this](const DWORD* c, IDirect3DPixelShader9** s) { return Device->CreatePixelShader(c, s); },
                       &PixelShader);
}

// Binds both programs without touching blending or textures, and remembers the displaced vertex
// shader for OnUnsetMaterial. The previously saved shader is released first, because
// GetVertexShader adds a reference to what it returns and overwriting the pointer would leak the
// old one.
void CD3D9ShaderMaterialRenderer::bindShaders() {
  if (OldVertexShader) OldVertexShader->Release();
  OldVertexShader = 0;
  Device->GetVertexShader(&OldVertexShader);
  if (Device->SetVertexShader(VertexShader) < 0) os::Printer::log("Could not set vertex shader.", ELL_WARNING);
  if (Device->SetPixelShader(PixelShader) < 0) os::Printer::log("Could not set pixel shader.", ELL_WARNING);
  // A scope object: it lives until the function returns, so it covers the applyShaderMode call.
  // Set g_RequestedShaderMode before calling bindShaders, as beginPass3D does.
  scene::SCommandRecordingOff off;
  Driver->applyShaderMode();
}

void CD3D9ShaderMaterialRenderer::OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial,
                                                bool resetAllRenderstates, IMaterialRendererServices* services) {
  // The programs and the base renderer's states are set again when the material type changes or
  // everything is reset. Two materials of the same type in a row skip this block and go on to the
  // callback, texture and basic states, which can differ between them.
  if (material.MaterialType != lastMaterial.MaterialType || resetAllRenderstates) {
    if (OldVertexShader) OldVertexShader->Release();
    OldVertexShader = 0;
    Device->GetVertexShader(&OldVertexShader);
    if (Device->SetVertexShader(VertexShader) < 0) os::Printer::log("Could not set vertex shader.", ELL_WARNING);
    if (Device->SetPixelShader(PixelShader) < 0) os::Printer::log("Could not set pixel shader.", ELL_WARNING);
    // The base gets the same material twice and a forced reset, so it sets its states in full
    // instead of comparing with a material that another renderer had set up. It runs after the
    // programs are bound, so a base that binds shaders of its own replaces them;
    // CD3D9NormalMapRenderer sets its programs again for that reason.
    if (BaseMaterial) BaseMaterial->OnSetMaterial(material, material, true, services);
  }
  if (CallBack) CallBack->OnSetMaterial(material);
  Driver->setActiveTexture(0, material.TextureLayer[0].Texture);
  services->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

// The callback gets its chance to fill constants on each draw, but not when both stages are empty,
// as there would be no program to read them.
bool CD3D9ShaderMaterialRenderer::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
  if (CallBack && (VertexShader || PixelShader)) CallBack->OnSetConstants(service, UserData);
  return true;
}

// Undoes the binding unevenly: the vertex stage gets back the shader saved at binding time, while
// the pixel stage is cleared, as no earlier pixel shader is remembered. A stage without a program
// of its own is left alone. The base undoes its states last.
void CD3D9ShaderMaterialRenderer::OnUnsetMaterial() {
  if (VertexShader) Device->SetVertexShader(OldVertexShader);
  if (PixelShader) Device->SetPixelShader(0);
  if (BaseMaterial) BaseMaterial->OnUnsetMaterial();
}

bool CD3D9ShaderMaterialRenderer::isTransparent() const {
  return BaseMaterial ? BaseMaterial->isTransparent() : false;
}

// ---- CD3D9HLSLMaterialRenderer ----

CD3D9HLSLMaterialRenderer::CD3D9HLSLMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver)
    : CD3D9ShaderMaterialRenderer(device, driver, 0, 0, 0), VSConstantsTable(0), PSConstantsTable(0) {}

CD3D9HLSLMaterialRenderer::CD3D9HLSLMaterialRenderer(
    IDirect3DDevice9* device, CD3D9Driver* driver, s32& outMaterialType, const c8* vertexProgram,
    const c8* vertexEntry, E_VERTEX_SHADER_TYPE vertexTarget, const c8* pixelProgram, const c8* pixelEntry,
    E_PIXEL_SHADER_TYPE pixelTarget, IShaderConstantSetCallBack* callback, IMaterialRenderer* baseMaterial,
    s32 userData)
    : CD3D9ShaderMaterialRenderer(device, driver, callback, baseMaterial, userData), VSConstantsTable(0),
      PSConstantsTable(0) {
  outMaterialType = -1;
  // The cast to unsigned makes a negative enum value large, so one comparison catches both ends. A
  // bad vertex target ends construction with an error, while a bad pixel target falls back to
  // ps_3_0.
  if ((u32)vertexTarget >= sizeof(kVertexTargets) / sizeof(*kVertexTargets)) {
    os::Printer::log("Invalid HLSL vertex shader compilation target", ELL_ERROR);
    return;
  }
  if ((u32)pixelTarget >= sizeof(kPixelTargets) / sizeof(*kPixelTargets)) pixelTarget = EPST_PS_3_0;
  if (!compileVertex(vertexProgram, vertexEntry, kVertexTargets[vertexTarget])) return;
  if (!compilePixel(pixelProgram, pixelEntry, kPixelTargets[pixelTarget])) return;
  resolveUniforms(ClassTable);
  std::vector<const c8*> names;
  for (const std::string& n : qd2video::FragmentCombinerNames()) names.push_back(n.c_str());
  // Kind 0 makes setUniform-style writes by stored kind do nothing. Users of the fragment table
  // fetch an entry with getFragmentUniform and pass the kind to writeEntry themselves.
  std::vector<s32> kinds(names.size(), 0);
  buildUniformTable(FragmentTable, names.data(), kinds.data(), (s32)names.size());
}

CD3D9HLSLMaterialRenderer::~CD3D9HLSLMaterialRenderer() {
  // The tables belong to this class; the base destructor runs afterwards and releases the shaders
  // themselves.
  if (VSConstantsTable) VSConstantsTable->Release();
  if (PSConstantsTable) PSConstantsTable->Release();
}

namespace {

// Compiles one stage; the compiled code (Release it), or null after the
// failure's log lines ("HLSL <stage> shader compilation failed:" and the
// compiler's text).
ID3DXBuffer* CompileStage(const c8* text, const c8* entry, const c8* target, DWORD flags, const c8* stage,
                          ID3DXConstantTable** table) {
  ID3DXBuffer* code = 0;
  ID3DXBuffer* errors = 0;
  const HRESULT hr = qd2video::CallD3DXCompileShader(text, (UINT)strlen(text), 0, 0, entry, target, flags, &code,
                                                     &errors, table);
  // On failure any partial code is dropped and the pointer nulled, so callers have one test to
  // make: null means failed and already logged. The text must not be null, as its length is taken
  // above; compileVertex and compilePixel check that first.
  if (hr < 0) {
    os::Printer::log((core::stringc("HLSL ") + stage + " shader compilation failed:").c_str(), ELL_ERROR);
    os::Printer::log(CompilerText(errors), ELL_ERROR);
    if (code) code->Release();
    code = 0;
  }
  if (errors) errors->Release();
  return code;
}

}  // namespace

// Null text returns true and leaves VSConstantsTable null. A caller that needs the program
// therefore has to test the table too, as the fixed-pipeline and 2D constructors do.
bool CD3D9HLSLMaterialRenderer::compileVertex(const c8* text, const c8* entry, const c8* target) {
  if (!text) return true;
  ID3DXBuffer* code = CompileStage(text, entry, target, 0, "vertex", &VSConstantsTable);
  if (!code) return false;
  const bool ok = Device->CreateVertexShader((const DWORD*)code->GetBufferPointer(), &VertexShader) >= 0;
  code->Release();
  if (!ok) os::Printer::log("Could not create hlsl vertex shader.", ELL_ERROR);
  return ok;
}

bool CD3D9HLSLMaterialRenderer::compilePixel(const c8* text, const c8* entry, const c8* target) {
  if (!text) return true;
  // Newer D3DX compilers no longer build ps_1_x as such; with this flag they accept those targets
  // and compile them as ps_2_0. It is therefore requested when the driver reports shader model 2
  // or 3 for vertices.
  const DWORD flags = (Driver->queryFeature(EVDF_VERTEX_SHADER_2_0) || Driver->queryFeature(EVDF_VERTEX_SHADER_3_0))
                          ? D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY
                          : 0;
  ID3DXBuffer* code = CompileStage(text, entry, target, flags, "pixel", &PSConstantsTable);
  if (!code) return false;
  const bool ok = Device->CreatePixelShader((const DWORD*)code->GetBufferPointer(), &PixelShader) >= 0;
  code->Release();
  if (!ok) os::Printer::log("Could not create hlsl pixel shader.", ELL_ERROR);
  return ok;
}

// Puts the vertex constants back to the initial values written in the HLSL text, then lets the
// callback set its own. The order matters: resetting afterwards would wipe what the callback
// wrote. CD3D9FixedPipelineShader overrides this without calling it, so its uniforms from
// beginPass3D and applyMaterial survive until the draw.
bool CD3D9HLSLMaterialRenderer::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
  if (VSConstantsTable) VSConstantsTable->SetDefaults(Device);
  return CD3D9ShaderMaterialRenderer::OnRender(service, vtxtype);
}

// Logs the missing name and then each top-level constant of the given table with its registers, to
// help find a misspelling. A null table yields just the heading line.
void CD3D9HLSLMaterialRenderer::logNotFound(const c8* name, ID3DXConstantTable* table) {
  core::stringc text = "HLSL Variable to set not found: '";
  text += name;
  text += "'. Available variables are:";
  os::Printer::log(text.c_str(), ELL_WARNING);
  if (!table) return;
  D3DXCONSTANTTABLE_DESC desc;
  if (table->GetDesc(&desc) < 0) return;
  for (UINT i = 0; i < desc.Constants; ++i) {
    D3DXCONSTANT_DESC c;
    // On input this is how many descriptions fit in c, on output how many were found, so it is set
    // to 1 again for each constant.
    UINT count = 1;
    if (table->GetConstantDesc(table->GetConstant(0, i), &c, &count) < 0) continue;
    core::stringc line = "  '";
    line += c.Name;
    line += "' Registers:[begin:";
    line += (s32)c.RegisterIndex;
    line += ", count:";
    line += (s32)c.RegisterCount;
    line += "]";
    os::Printer::log(line.c_str(), ELL_WARNING);
  }
}

// Looks the name up on each call in the table of the one stage asked for, unlike the uniform
// tables, whose handles are resolved once. False means no table, an unknown name or a failed
// write; the last two are logged.
template <class T>
bool CD3D9HLSLMaterialRenderer::setTyped(bool vertexShader, const c8* name, const T* values, s32 count,
                                         const c8* errorText) {
  ID3DXConstantTable* table = vertexShader ? VSConstantsTable : PSConstantsTable;
  if (!table) return false;
  D3DXHANDLE handle = table->GetConstantByName(0, name);
  if (!handle) {
    logNotFound(name, table);
    return false;
  }
  D3DXCONSTANT_DESC desc;
  UINT n = 1;
  // A sampler's register names a texture stage, which the driver fills through setActiveTexture.
  // The variable is reported as set and the values are ignored.
  if (table->GetConstantDesc(handle, &desc, &n) >= 0 && desc.RegisterSet == D3DXRS_SAMPLER) return true;
  HRESULT hr;
  if constexpr (std::is_same<T, bool>::value) {
    // A C++ bool is normally one byte while BOOL is a four-byte integer, so the array is widened
    // by copying rather than cast.
    std::vector<BOOL> b(values, values + count);
    hr = table->SetBoolArray(Device, handle, b.data(), (UINT)count);
  } else if constexpr (std::is_same<T, s32>::value) {
    hr = table->SetIntArray(Device, handle, values, (UINT)count);
  } else {
    hr = table->SetFloatArray(Device, handle, values, (UINT)count);
  }
  if (hr < 0) {
    os::Printer::log(errorText, ELL_WARNING);
    return false;
  }
  return true;
}

bool CD3D9HLSLMaterialRenderer::setVariable(bool vertexShader, const c8* name, const s32* ints, s32 count) {
  return setTyped(vertexShader, name, ints, count, "Error setting int array for HLSL variable");
}
bool CD3D9HLSLMaterialRenderer::setVariable(bool vertexShader, const c8* name, const bool* bools, s32 count) {
  return setTyped(vertexShader, name, bools, count, "Error setting bool array for HLSL variable");
}
bool CD3D9HLSLMaterialRenderer::setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count) {
  return setTyped(vertexShader, name, floats, count, "Error setting float array for HLSL variable");
}

// Replaces the table's contents, so calling it twice leaves no duplicates. Entry i keeps the
// position of names[i], which is what index lookups rely on. It may run before compilation:
// resolveUniforms then returns at once, and has to be called again when both constant tables
// exist.
void CD3D9HLSLMaterialRenderer::buildUniformTable(D3D9ShaderUniformTable& table, const c8* const* names,
                                                  const s32* kinds, s32 count) {
  if (!names || !kinds) return;
  table.Entries.clear();
  table.Count = count;
  for (s32 i = 0; i < count; ++i) {
    D3D9ShaderUniform u;
    u.Name = names[i];
    u.Kind = kinds[i];
    table.Entries.push_back(u);
  }
  resolveUniforms(table);
}

// Gives each entry one handle, searching the vertex program first and the pixel program second. A
// uniform declared in both is thus written in the vertex stage alone; the fixed-pipeline shader
// keeps SceneUniforms per stage for values that both need. A name found in neither is logged and
// left with null Table and Handle, which writeEntry skips.
void CD3D9HLSLMaterialRenderer::resolveUniforms(D3D9ShaderUniformTable& table) {
  if (!VSConstantsTable || !PSConstantsTable) return;
  for (u32 i = 0; i < table.Entries.size(); ++i) {
    D3D9ShaderUniform& u = table.Entries[i];
    u.Table = VSConstantsTable;
    u.Handle = VSConstantsTable->GetConstantByName(0, u.Name.c_str());
    if (!u.Handle) {
      u.Table = PSConstantsTable;
      u.Handle = PSConstantsTable->GetConstantByName(0, u.Name.c_str());
    }
    if (!u.Handle) {
      u.Table = 0;
      logNotFound(u.Name.c_str(), PSConstantsTable);
    }
  }
}

// The kind decides how the untyped data is read, so it must match what the pointer refers to: s32
// for kinds 1 and 2, f32 for 3. The count is in single values, not vectors, so a 4x4 matrix is 16.
// Other kinds write nothing, and device errors are not reported.
void CD3D9HLSLMaterialRenderer::writeEntry(const D3D9ShaderUniform& u, s32 kind, const void* data, s32 count) {
  if (!u.Handle || !u.Table || !data) return;
  switch (kind) {
    case 1: {
      std::vector<BOOL> b(count);
      for (s32 i = 0; i < count; ++i) b[i] = ((const s32*)data)[i] != 0;
      u.Table->SetBoolArray(Device, u.Handle, b.data(), (UINT)count);
      break;
    }
    case 2:
      u.Table->SetIntArray(Device, u.Handle, (const int*)data, (UINT)count);
      break;
    case 3:
      u.Table->SetFloatArray(Device, u.Handle, (const f32*)data, (UINT)count);
      break;
    default:
      break;
  }
}

// An index past the end is ignored, as is an entry the program does not declare, so callers need
// not know which uniforms a given effect file uses.
void CD3D9HLSLMaterialRenderer::setUniform(u32 index, const void* data, s32 count) {
  if (index >= ClassTable.Entries.size()) return;
  const D3D9ShaderUniform& u = ClassTable.Entries[index];
  writeEntry(u, u.Kind, data, count);
}

// The pointer refers into the table's storage, so it is valid until buildUniformTable fills that
// table again. Null means the index is out of range, not that the program lacks the uniform; that
// shows as a null Handle.
const D3D9ShaderUniform* CD3D9HLSLMaterialRenderer::getUniform(u32 index) const {
  return index < ClassTable.Entries.size() ? &ClassTable.Entries[index] : 0;
}

const D3D9ShaderUniform* CD3D9HLSLMaterialRenderer::getFragmentUniform(u32 index) const {
  return index < FragmentTable.Entries.size() ? &FragmentTable.Entries[index] : 0;
}

// Returns the whole file as a terminated string that the caller frees with delete[], or null after
// logging when the file is missing or empty.
c8* CD3D9HLSLMaterialRenderer::loadShaderText(io::IFileSystem* fs, const io::path& path) {
  io::IReadFile* file = fs ? fs->createAndOpenFile(path) : 0;
  if (!file) {
    core::stringc text = "Could not open shader file : ";
    text += path.c_str();
    os::Printer::log(text.c_str(), ELL_ERROR);
    return 0;
  }
  const long size = file->getSize();
  if (size <= 0) {
    core::stringc text = path.c_str();
    text += " shader file is empty";
    os::Printer::log(text.c_str(), ELL_ERROR);
    file->drop();
    return 0;
  }
  c8* text = new c8[size + 1];
  const s32 got = file->read(text, (u32)size);
  // Terminates after what was really read: with a size of 100 and 80 bytes read, the zero goes to
  // index 80. A failed read gives an empty string, not null.
  text[got > 0 ? got : 0] = 0;
  file->drop();
  return text;
}

// ---- CD3D9FixedPipelineShader ----

CD3D9FixedPipelineShader::CD3D9FixedPipelineShader(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                   io::IFileSystem* fs, s32& outMaterialType)
    : CD3D9HLSLMaterialRenderer(device, driver), Lighting(0), Normalize(0.f), ColorMaterial(0), Shininess(0.f) {
  std::memset(MaterialColours, 0, sizeof MaterialColours);
  std::memset(AmbientColour, 0, sizeof AmbientColour);
  // No program is compiled yet, so this stores names and kinds without handles; the
  // resolveUniforms call after compilation fills those in.
  buildUniformTable(ClassTable, qd2video::kFixedPipelineUniformNames, kFixedPipelineKinds,
                    qd2video::kFixedPipelineUniformCount);
  const io::path path = "shaders/CD3D9FixedPipeline.fx";
  c8* vertexText = loadShaderText(fs, path);
  c8* pixelText = loadShaderText(fs, path);
  outMaterialType = -1;
  // The table checks are needed because a file that could not be loaded gives null text, which
  // both compile calls accept as success.
  if (compileVertex(vertexText, "VS_pass1", "vs_3_0") && compilePixel(pixelText, "PS_pass1", "ps_3_0") &&
      VSConstantsTable && PSConstantsTable) {
    resolveUniforms(ClassTable);
    std::vector<const c8*> names;
    for (const std::string& n : qd2video::FragmentCombinerNames()) names.push_back(n.c_str());
    std::vector<s32> kinds(names.size(), 0);
    buildUniformTable(FragmentTable, names.data(), kinds.data(), (s32)names.size());
    // Looked up silently in each stage: a program may leave any out.
    ID3DXConstantTable* tables[2] = {VSConstantsTable, PSConstantsTable};
    for (int s = 0; s < 2; ++s)
      for (u32 i = 0; i < qd2video::kSceneStateUniformCount; ++i) {
        D3D9ShaderUniform& u = SceneUniforms[s][i];
        u.Name = qd2video::kSceneStateUniformNames[i];
        // Scene values are all sent as floats, counts and modes included, which is why
        // uploadSceneState and applyMaterial convert them before writing.
        u.Kind = 3;
        u.Handle = tables[s]->GetConstantByName(0, u.Name.c_str());
        u.Table = u.Handle ? tables[s] : 0;
      }
  }
  delete[] vertexText;
  delete[] pixelText;
  g_RequestedShaderMode = 3;
}

// Starts 3D drawing: binds the programs and uploads what holds for the whole pass, leaving
// material and object data to applyMaterial and OnRender. The mode is requested first because
// bindShaders has the driver apply it.
void CD3D9FixedPipelineShader::beginPass3D() {
  g_RequestedShaderMode = 3;
  bindShaders();
  // Despite its name this uniform receives the view matrix alone; the world matrix or the skin
  // palette follows in OnRender. Both matrices here share the transpose buffer, which works
  // because each is uploaded before the next is transposed.
  setUniform(qd2video::kUMvpMatrix, Transposed(Driver->getTransform(ETS_VIEW)), 16);
  setUniform(qd2video::kUProjectionMatrix, Transposed(Driver->getTransform(ETS_PROJECTION)), 16);
  setUniform(qd2video::kULightDiffuse, qd2video::VideoEx().g_SceneDiffuse, 4);
  const SColorf& ambient = Driver->getAmbientLight();
  AmbientColour[0] = ambient.r;
  AmbientColour[1] = ambient.g;
  AmbientColour[2] = ambient.b;
  AmbientColour[3] = ambient.a;
  setUniform(qd2video::kUAmbientColor, AmbientColour, 4);
  const s32 on = 1;
  // One step of an 8-bit alpha, about 0.0039; the 2D renderer uses two steps.
  const f32 reference = 1.0f / 255.0f;
  if (const D3D9ShaderUniform* u = getFragmentUniform(qd2video::kDmp2DEnableAlphaTest)) writeEntry(*u, 1, &on, 1);
  if (const D3D9ShaderUniform* u = getFragmentUniform(qd2video::kDmp2DAlphaRefValue)) writeEntry(*u, 3, &reference, 1);
  const s32 off = 0;
  setUniform(qd2video::kUNoTransform, &off, 1);
  // Forced, because constant registers belong to the device and other programs may have
  // overwritten them since the last upload, even if the scene itself did not change.
  uploadSceneState(true);
}

// Writes to both stages; a stage that does not declare the uniform has a null handle and is
// skipped.
void CD3D9FixedPipelineShader::writeScene(u32 index, const f32* data, s32 count) {
  for (int s = 0; s < 2; ++s) writeEntry(SceneUniforms[s][index], 3, data, count);
}

// Sends lights, fog and clip planes when the driver's serial differs from the last one uploaded,
// so a run of materials in an unchanged scene pays for them once. A change to this state that
// leaves the serial alone will not show until the next forced upload.
void CD3D9FixedPipelineShader::uploadSceneState(bool force) {
  const u32 serial = Driver->getSceneStateSerial();
  if (!force && serial == UploadedSceneSerial) return;
  UploadedSceneSerial = serial;
  qd2video::PackedLights lights;
  Driver->packShaderLights(&lights);
  const f32 count = (f32)lights.Count;
  writeScene(qd2video::kULightCount, &count, 1);
  // With no lights the arrays keep their old contents, and the count of zero just written has to
  // tell the program so. Three lights send 12 floats per array, as each light takes one four-float
  // register.
  if (lights.Count) {
    const s32 n = lights.Count * 4;
    writeScene(qd2video::kULightPositions, lights.Position[0], n);
    writeScene(qd2video::kULightSpots, lights.Spot[0], n);
    writeScene(qd2video::kULightAttenuations, lights.Attenuation[0], n);
    writeScene(qd2video::kULightDiffuses, lights.Diffuse[0], n);
    writeScene(qd2video::kULightAmbients, lights.Ambient[0], n);
    writeScene(qd2video::kULightSpeculars, lights.Specular[0], n);
  }
  const qd2video::FogSettings fog(Driver);
  const f32 params[4] = {fog.Start, fog.End, fog.Density, fog.PixelFog ? 1.f : 0.f};
  writeScene(qd2video::kUFogParams, params, 4);
  f32 colour[4];
  qd2video::ColorToFloats(fog.Colour, colour);
  writeScene(qd2video::kUFogColour, colour, 4);
  f32 planes[qd2video::kMaxShaderClipPlanes][4];
  const u32 planeCount = Driver->packShaderClipPlanes(planes);
  const f32 planesFloat = (f32)planeCount;
  writeScene(qd2video::kUClipCount, &planesFloat, 1);
  // Same scheme as the lights: two planes send 8 floats, and none sends the zero count alone.
  if (planeCount) writeScene(qd2video::kUClipPlanes, planes[0], (s32)planeCount * 4);
}

// Uploads the material's values and refreshes the scene state if it changed. The texture slots are
// computed here but sent by OnRender, so this has to run before the draw whose texture or texture
// matrix changed.
void CD3D9FixedPipelineShader::applyMaterial(const SMaterial& material) {
  setUniform(qd2video::kUTextureOffset, &material.TextureOffset.X, 2);
  Lighting = material.Lighting ? 1 : 0;
  setUniform(qd2video::kULighting, &Lighting, 1);
  Normalize = material.NormalizeNormals ? 1.f : 0.f;
  setUniform(qd2video::kUNormalize, &Normalize, 1);
  ITexture* texture = material.TextureLayer[0].Texture;
  const core::matrix4& m = material.getTextureMatrix(0);
  qd2video::ComputeTextureSlots(texture != 0, texture && texture->isRenderTarget(), m.pointer(),
                                qd2video::kD3DRenderTargetCorrection, false, &Slots);
  setUniform(qd2video::kUNormalize, &Normalize, 1);
  setUniform(qd2video::kULighting, &Lighting, 1);
  ColorMaterial = material.ColorMaterial;
  setUniform(qd2video::kUColorMaterial, &ColorMaterial, 1);
  qd2video::ColorToFloats(material.DiffuseColor, MaterialColours[0]);
  qd2video::ColorToFloats(material.EmissiveColor, MaterialColours[1]);
  qd2video::ColorToFloats(material.AmbientColor, MaterialColours[2]);
  qd2video::ColorToFloats(material.SpecularColor, MaterialColours[3]);
  setUniform(qd2video::kUMaterialDiffuse, MaterialColours[0], 4);
  setUniform(qd2video::kUMaterialEmission, MaterialColours[1], 4);
  setUniform(qd2video::kUMaterialAmbient, MaterialColours[2], 4);
  setUniform(qd2video::kUMaterialSpecular, MaterialColours[3], 4);
  Shininess = material.Shininess;
  setUniform(qd2video::kUMaterialShininess, &Shininess, 1);
  // The second value tells textured draws (4) from untextured ones (2); the first passes on the
  // global vertex colour flag.
  const f32 vertexColour[2] = {qd2video::VideoEx().g_VertexColorFlag ? 1.f : 0.f, texture ? 4.f : 2.f};
  setUniform(qd2video::kUVertexColor, vertexColour, 2);
  uploadSceneState(false);
  // Combines the scene's fog type with the material's own switch, so it can change from one
  // material to the next while the scene serial stays the same. That is why it is written here
  // each time.
  const f32 fogMode = (f32)qd2video::FogMode(qd2video::FogSettings(Driver).Type, material.FogEnable);
  writeScene(qd2video::kUFogMode, &fogMode, 1);
  // Packs the shininess into the fourth component, where the specular colour's alpha would
  // otherwise stand.
  const f32 specular[4] = {MaterialColours[3][0], MaterialColours[3][1], MaterialColours[3][2], Shininess};
  writeScene(qd2video::kUSpecularShininess, specular, 4);
}

bool CD3D9FixedPipelineShader::OnRender(IMaterialRendererServices*, E_VERTEX_TYPE) {
  // A palette applies to a single draw: it is cleared after use, so the next draw falls back to
  // the world matrix unless a new one is set. The skin flag is written on both paths, because the
  // device would otherwise keep the value of the previous draw.
  if (g_SkinPalette) {
    // The palette holds at most 20 joints (the buffer's room).
    const u32 written = qd2video::RepackPaletteColumns(g_SkinPalette->const_pointer(), g_SkinPalette->size(),
                                                       g_PaletteBuffer);
    if (written) setUniform(qd2video::kUMatrixPalette, g_PaletteBuffer, (s32)written);
    const s32 on = 1;
    setUniform(qd2video::kUSkinMesh, &on, 1);
    g_SkinPalette = 0;
  } else {
    // Sent as it is stored at the pointer, without Transposed, so whoever sets the pointer must
    // supply the layout the shader expects and keep the matrix alive until this call.
    if (g_WorldMatrixPointer) setUniform(qd2video::kUWorldMatrix, g_WorldMatrixPointer, 16);
    const s32 off = 0;
    setUniform(qd2video::kUSkinMesh, &off, 1);
  }
  setUniform(qd2video::kUUseTexture, Slots.UseTexture, 4);
  setUniform(qd2video::kUUseTexMatrix, Slots.UseTexMatrix, 4);
  // Four 4x4 matrices, one for each of the four texture slots.
  setUniform(qd2video::kUTextureMatrix, Slots.Matrix, 64);
  g_SkinPalette = 0;
  return true;
}

// ---- CD3D9Renderer2D ----

CD3D9Renderer2D::CD3D9Renderer2D(IDirect3DDevice9* device, CD3D9Driver* driver, io::IFileSystem* fs)
    : CD3D9HLSLMaterialRenderer(device, driver), AlphaTest(0), AlphaReference(0.f) {
  Ratio[0] = Ratio[1] = Ratio[2] = Ratio[3] = 0.f;
  buildUniformTable(ClassTable, kD3D9Renderer2DUniformNames, kRenderer2DKinds, kD3D9Renderer2DUniformCount);
  const io::path path = "shaders/CD3D9Renderer2D.fx";
  c8* vertexText = loadShaderText(fs, path);
  c8* pixelText = loadShaderText(fs, path);
  // As in the fixed-pipeline shader, null text passes both compile calls, so the tables are tested
  // too. If anything fails the handles stay unresolved and later uniform writes are skipped.
  if (compileVertex(vertexText, "VS_pass1", "vs_3_0") && compilePixel(pixelText, "PS_pass1", "ps_3_0") &&
      VSConstantsTable && PSConstantsTable) {
    resolveUniforms(ClassTable);
    std::vector<const c8*> names;
    for (const std::string& n : qd2video::FragmentCombinerNames()) names.push_back(n.c_str());
    std::vector<s32> kinds(names.size(), 0);
    buildUniformTable(FragmentTable, names.data(), kinds.data(), (s32)names.size());
  }
  delete[] vertexText;
  delete[] pixelText;
  g_RequestedShaderMode = 3;
}

// Shifts the projection by half a pixel, since Direct3D 9 puts pixel centres on whole coordinates
// and texels would otherwise blur. Clip space is 2 wide, so 1 / width is half a pixel: at 800 by
// 600, x moves by -0.00125 and y by about +0.00167. The size is read at the time of the call, so
// set the matrix again after changing the render target.
void CD3D9Renderer2D::setOrthoMatrix(const core::matrix4& matrix) {
  f32 out[16];
  // Copied out because the offset must not be written into the shared buffer. After transposing,
  // elements 12 and 13 hold the x and y translation.
  std::memcpy(out, Transposed(matrix), sizeof out);
  const core::dimension2du& size = Driver->getCurrentRenderTargetSize();
  out[12] -= 1.f / (f32)size.Width;
  out[13] += 1.f / (f32)size.Height;
  setUniform(kD3DUOrthoMatrix, out, 16);
}

void CD3D9Renderer2D::setTransformMatrix(const core::matrix4& matrix) {
  setUniform(kD3DUTransformMatrix, Transposed(matrix), 16);
}

// Translates the global sprite settings into the ratio vector. Blend modes 2 and 4 pass through
// and any other becomes 1, so mode 3 gives 1. Without a texture fixed values are used, so settings
// left by an earlier sprite do not affect plain shapes, and the texture colour flag is forced off.
// The third argument is ignored.
void CD3D9Renderer2D::setTextureState(bool useTexture, bool useTextureColor, bool) {
  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  if (useTexture) {
    Ratio[0] = ex.g_SpriteMono ? 1.f : 0.f;
    Ratio[1] = ex.g_SpriteBlendMode == 2 ? 2.f : ex.g_SpriteBlendMode == 4 ? 4.f : 1.f;
    Ratio[2] = ex.g_SpriteSubtract;
    Ratio[3] = ex.g_SpriteRatioFlag ? 1.f : 0.f;
  } else {
    Ratio[0] = 0.f;
    Ratio[1] = 1.f;
    Ratio[2] = 0.f;
    Ratio[3] = 1.f;
  }
  const s32 use = useTexture ? 1 : 0;
  const s32 useColour = (useTexture && useTextureColor) ? 1 : 0;
  setUniform(kD3DUUseTexture, &use, 1);
  setUniform(kD3DUUseTextureColor, &useColour, 1);
  setUniform(kD3DURatio, Ratio, 4);
}

// Two steps of an 8-bit alpha, about 0.0078. The value goes to the fragment table's entry, with
// the kind given explicitly because those entries carry kind 0.
void CD3D9Renderer2D::setAlphaRef2D() {
  AlphaReference = 2.0f / 255.0f;
  if (const D3D9ShaderUniform* u = getFragmentUniform(qd2video::kDmp2DAlphaRefValue))
    writeEntry(*u, 3, &AlphaReference, 1);
}

// Passed as s32, the type writeEntry reads for kind 1; a pointer to the bool itself would be read
// past its end.
void CD3D9Renderer2D::setAlphaTest(bool enable) {
  AlphaTest = enable ? 1 : 0;
  const s32 v = AlphaTest;
  if (const D3D9ShaderUniform* u = getFragmentUniform(qd2video::kDmp2DEnableAlphaTest)) writeEntry(*u, 1, &v, 1);
}

void CD3D9Renderer2D::setColor(const SColorf& colour) {
  const f32 c[4] = {colour.r, colour.g, colour.b, colour.a};
  setUniform(kD3DUColor, c, 4);
}

void CD3D9Renderer2D::setOffset(const f32 offset[2]) { setUniform(kD3DUOffset, offset, 2); }

}  // namespace video
}  // namespace irr
