/*
 * Loads the ES shader programs and feeds their uniforms for 3D and 2D drawing. Each shader class
 * sets its uniform table, has COGLES2ShaderLoader fill in Program, and then finishes its setup; a
 * failed load leaves the object in place without a program. In 3D, beginPass3D uploads what holds
 * for the pass, applyMaterial uploads the material and computes the texture slots, and OnRender
 * sends those slots with the world matrix or skin palette. In 2D, setTextureState turns the sprite
 * globals into combiner fields. Uniform writes go to the program in use, so binding comes first.
 */
#include "COGLES2Shaders.h"

#include <cstring>

#include "COGLES2Driver.h"
#include "CVideoEx.h"
#include "GLES2EntryPoints.h"
#include "IReadFile.h"
#include "ShaderMode.h"
#include "ShaderText.h"
#include "os.h"

namespace irr {
namespace video {

namespace {

// The fixed-pipeline table's declared types on OpenGL ES 2: floats for the
// switches (0 "uVertexColor", 1 "uSkinMesh", 2 "uNoTransform", 9
// "uNormalize", 21 "uLighting"), mat4 for view, projection and the texture
// matrices (6, 8, 29), vec4 for the world rows and the palette (7, 3) and
// the colours (14, 20, 22, 23, 24), vec2 for the texture offset (30); the
// rest (28 and 31, int[4]) are written as integers.
const s32* ES2FixedPipelineTypes() {
  // Filled on the first call and shared by later ones. The flag has no lock, which suits the
  // driver's rule of main thread only.
  static s32 types[qd2video::kFixedPipelineUniformCount];
  static bool built = false;
  if (!built) {
    for (s32& t : types) t = GL_INVALID_ENUM;
    for (int i : {0, 1, 2, 9, 21}) types[i] = GL_FLOAT;
    for (int i : {6, 8, 29}) types[i] = GL_FLOAT_MAT4;
    for (int i : {3, 7, 14, 20, 22, 23, 24}) types[i] = GL_FLOAT_VEC4;
    types[30] = GL_FLOAT_VEC2;
    built = true;
  }
  return types;
}

// The 2D renderer's 8 names: the last four have no declared type.
const c8* const kES2Renderer2DNames[8] = {"uOrthoMatrix", "uTransformMatrix", "uColor", "uOffset",
                                          "uUseTexture", "uTextureUnit", "uAlphaTest", "uAlphaValue"};
// Matched to kES2Renderer2DNames by position, so the two arrays must change together.
const s32 kES2Renderer2DTypes[8] = {GL_FLOAT_MAT4,   GL_FLOAT_MAT4,   GL_FLOAT_VEC4,   GL_FLOAT_VEC4,
                                    GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM};

// Positions in the 39-name combiner block of the 2D renderer.
enum { kCombineRgb = 4, kCombineAlpha = 8, kConstRgba = 20, kScaleRgb = 24 };
// Positions of the fixed pipeline's alpha test in its 83-name block.
enum { kAlphaTestFunc = 81 };

// Fixed-function combiner values of desktop OpenGL, which ES 2 has no calls for; here they travel
// to the shader as plain integer uniforms.
const GLenum kModulate = 0x2100, kReplace = 0x1E01, kDot3Rgb = 0x86AE, kSubtract = 0x84E7;

}  // namespace

// The type is set to -1 before the first return, so a caller that ignores the result still sees no
// valid material type.
bool COGLES2ShaderLoader::compile(COpenGLSLMaterialRenderer* shader, s32& outMaterialType,
                                  const c8* vertexText, const c8* fragmentText) {
  outMaterialType = -1;
  // Without the compiler's entry points there is no program.
  if (!qd2video::es2::glCreateProgram || !qd2video::es2::glCreateShader) return false;
  return shader->buildProgram(outMaterialType, vertexText, fragmentText);
}

// Takes one of two paths: with no binary formats reported it compiles the .vsh and .fsh sources,
// otherwise it loads the .sbin file and links it. There is no fallback from a failed binary to the
// sources. Program is set on the binary path only after a successful link.
bool COGLES2ShaderLoader::load(COpenGLSLMaterialRenderer* shader, io::IFileSystem* fs, const char* baseName,
                               const char* errorName) {
  const core::stringc base(baseName);
  GLint formats[16];
  const int formatCount = qd2video::QueryGLES2BinaryFormats(formats, 16);
  if (formatCount <= 0) {
    // No binary formats (Mesa has none): the GLSL ES sources of the same name.
    os::Printer::log("No shader binary formats: compiling the sources of", base.c_str(), ELL_INFORMATION);
    c8* vertex = COpenGLSLMaterialRenderer::loadShaderText(fs, base + ".vsh");
    c8* fragment = COpenGLSLMaterialRenderer::loadShaderText(fs, base + ".fsh");
    s32 type = -1;
    // Both texts must have loaded before anything is compiled. The material type is dropped, since
    // these programs are not registered as materials here; delete[] accepts null when a text is
    // missing.
    const bool built = vertex && fragment && compile(shader, type, vertex, fragment);
    delete[] vertex;
    delete[] fragment;
    return built;
  }

  const io::path path = base + ".sbin";
  os::Printer::log("Loading shader", path, ELL_INFORMATION);
  io::IReadFile* file = fs ? fs->createAndOpenFile(path) : 0;
  u32 length = 0;
  c8* bytes = qd2video::ReadShaderText(file, path, &length);
  if (file) file->drop();
  const core::stringc readError = core::stringc("Error reading ") + errorName + " vertex shader.";
  if (!bytes) {
    os::Printer::log(readError.c_str(), ELL_ERROR);
    return false;
  }
  const GLuint program = qd2video::GLES2Call(qd2video::es2::glCreateProgram);
  const GLuint vertex = QD2_ES2(glCreateShader, (GLenum)GL_VERTEX_SHADER);
  bool loaded = false;
  if (program && vertex) {
    // Empties the error queue first, so that an error left by earlier code is not taken for a
    // rejected shader binary.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The reported count may exceed the array, so at most 16 entries are tried; with a count of 20
    // the last four are never looked at.
    const int tries = formatCount < 16 ? formatCount : 16;
    for (int i = 0; i < tries && !loaded; ++i) {
      // The file does not say which format it is in, so each reported one is tried until GL
      // accepts the bytes without an error.
      QD2_ES2(glShaderBinary, 1, &vertex, (GLenum)formats[i], (const void*)bytes, (GLsizei)length);
      loaded = glGetError() == GL_NO_ERROR;
    }
  }
  // GL has taken its own copy by the time glShaderBinary returns, so the buffer can go on both
  // outcomes.
  delete[] bytes;
  if (!loaded) {
    os::Printer::log(readError.c_str(), ELL_ERROR);
    if (vertex) QD2_ES2(glDeleteShader, vertex);
    if (program) QD2_ES2(glDeleteProgram, program);
    return false;
  }
  QD2_ES2(glAttachShader, program, vertex);
  // Attribute bindings take effect only at link time, so they must precede glLinkProgram.
  // Attribute i is tied to location i, which gives programs loaded here the same vertex layout.
  for (u32 i = 0; i < qd2video::kVertexAttributeCount; ++i)
    QD2_ES2(glBindAttribLocation, program, i, qd2video::kVertexAttributeNames[i]);
  QD2_ES2(glLinkProgram, program);
  // Starting from 0 means that a skipped or failed status query counts as a failed link.
  GLint linked = 0;
  QD2_ES2(glGetProgramiv, program, (GLenum)GL_LINK_STATUS, &linked);
  if (!linked) {
    os::Printer::log((core::stringc("Error linking ") + errorName + " shader program.").c_str(), ELL_ERROR);
    QD2_ES2(glDeleteShader, vertex);
    QD2_ES2(glDeleteProgram, program);
    return false;
  }
  // resolveUniforms looks names up in the linked program, so Program has to be set first.
  shader->Program = program;
  shader->resolveUniforms();
  return true;
}

// ---------------------------------------------------------------------------

COGLES2SLMaterialRenderer::COGLES2SLMaterialRenderer(COGLES2Driver* driver, s32& outMaterialType,
                                                     const c8* vertexText, const c8* fragmentText,
                                                     IShaderConstantSetCallBack* callback,
                                                     IMaterialRenderer* baseMaterial, s32 userData)
    : COpenGLSLMaterialRenderer(driver) {
  CallBack = callback;
  BaseMaterial = baseMaterial;
  UserData = userData;
  // Both objects belong to the caller, so a reference is taken to keep them alive while this
  // renderer points at them; either may be null.
  if (CallBack) CallBack->grab();
  if (BaseMaterial) BaseMaterial->grab();
  outMaterialType = -1;
  os::Printer::log("Loading shader", "", ELL_INFORMATION);
  // Registration comes only after a successful build, so the driver never lists a renderer from
  // here whose program failed; outMaterialType is then the index it was given.
  if (vertexText && fragmentText && COGLES2ShaderLoader::compile(this, outMaterialType, vertexText, fragmentText))
    outMaterialType = driver->addMaterialRenderer(this);
}

// ---------------------------------------------------------------------------

COGLES2FixedPipelineShader::COGLES2FixedPipelineShader(COGLES2Driver* driver, io::IFileSystem* fs,
                                                       s32& outMaterialType)
    : COpenGLFixedPipelineShader(driver) {
  // The table has to be set before load, which ends by resolving uniforms, and finishSetup runs
  // whether or not the load succeeded.
  setClassTable(qd2video::kFixedPipelineUniformNames, ES2FixedPipelineTypes(),
                qd2video::kFixedPipelineUniformCount);
  outMaterialType = -1;
  COGLES2ShaderLoader::load(this, fs, "shaders/COGLES2FixedPipeline", "fixed pipeline");
  finishSetup();
}

// Starts a 3D pass by putting the program into a known state. The world matrix pointer is cleared
// so that a draw cannot pick up one left from an earlier pass, and bindProgram comes before the
// uploads because setAlphaFunc returns early unless this program is current.
void COGLES2FixedPipelineShader::beginPass3D() {
  g_WorldMatrixPointer = 0;
  g_RequestedShaderMode = 3;
  bindProgram();
  setUniform(Driver->getTransform(ETS_VIEW).pointer(), 1, qd2video::kUMvpMatrix);
  setUniform(Driver->getTransform(ETS_PROJECTION).pointer(), 1, qd2video::kUProjectionMatrix);
  const s32* dmp = DmpLocations;
  for (u32 i = 0; i < 4; ++i)
    if (dmp[qd2video::kDmpLightSourceEnabled0 + i] != -1)
      QD2_ES2(glUniform1f, dmp[qd2video::kDmpLightSourceEnabled0 + i], 0.f);
  // Copied into a member and sent twice, once to the lighting block's ambient field and once to
  // the shader's own ambient uniform.
  const SColorf ambient = Driver->getAmbientLight();
  AmbientColour[0] = ambient.r;
  AmbientColour[1] = ambient.g;
  AmbientColour[2] = ambient.b;
  AmbientColour[3] = ambient.a;
  if (dmp[qd2video::kDmpLightingAmbient] != -1)
    QD2_ES2(glUniform4fv, dmp[qd2video::kDmpLightingAmbient], 1, (const GLfloat*)AmbientColour);
  setUniform(AmbientColour, 1, qd2video::kUAmbientColor);
  setUniform(qd2video::VideoEx().g_SceneDiffuse, 1, qd2video::kULightDiffuse);
  setWScale(qd2video::VideoEx().g_SceneWScale);
  // The threshold is one step of an 8-bit alpha: 0 fails the test and is discarded, while 1, which
  // is 1/255, passes.
  setAlphaFunc(true, GL_GEQUAL, 1.0f / 255.0f);
  const f32 off = 0.f;
  setUniform(&off, 1, qd2video::kUNoTransform);
  uploadSceneState(true);
}

void COGLES2FixedPipelineShader::setAlphaFunc(bool enable, u32 function, f32 reference) {
  // Writing while another program is bound would change that program's uniforms at these
  // locations, so the call is ignored instead.
  if (!Program || Driver->getCurrentProgram() != Program) return;
  const s32* dmp = DmpLocations;
  if (enable && dmp[qd2video::kDmpEnableAlphaTest] != -1)
    QD2_ES2(glUniform1f, dmp[qd2video::kDmpEnableAlphaTest], 1.f);
  if (dmp[kAlphaTestFunc] != -1) QD2_ES2(glUniform1i, dmp[kAlphaTestFunc], (GLint)function);
  if (dmp[qd2video::kDmpAlphaRefValue] != -1) QD2_ES2(glUniform1f, dmp[qd2video::kDmpAlphaRefValue], reference);
}

void COGLES2FixedPipelineShader::setWScale(f32 scale) {
  if (!Program) return;
  // Checks only that the program exists; the caller must have bound it. The location is looked up
  // by name on each call, and -1 means the program has no such uniform.
  const GLint location = glGetUniformLocation(Program, "dmp_FragOperation.wScale");
  if (location != -1) QD2_ES2(glUniform1f, location, scale);
}

void COGLES2FixedPipelineShader::applyMaterial(const SMaterial& material) {
  const ShaderUniform* u = Uniforms;
  // One vec2 is read starting at X, so Y must follow it directly in memory.
  if (u[qd2video::kUTextureOffset].Location != -1)
    QD2_ES2(glUniform2fv, u[qd2video::kUTextureOffset].Location, 1, &material.TextureOffset.X);
  qd2video::ColorToFloats(material.DiffuseColor, MaterialColours[0]);
  setUniform(MaterialColours[0], 1, qd2video::kUMaterialDiffuse);
  const f32 lighting = material.Lighting ? 1.f : 0.f;
  Lighting = material.Lighting ? 1 : 0;
  setUniform(&lighting, 1, qd2video::kULighting);
  // The uniform is the inverse of the flag: g_VertexColorFlag set sends 0, clear sends 1.
  const f32 vertexColourOff = qd2video::VideoEx().g_VertexColorFlag ? 0.f : 1.f;
  setUniform(&vertexColourOff, 1, qd2video::kUVertexColor);

  ITexture* texture = material.TextureLayer[0].Texture;
  // Only texture layer 0 is examined. The result stays in Slots until OnRender uploads it, so
  // applyMaterial must run before the draws that use the material.
  qd2video::ComputeTextureSlots(texture != 0, texture && texture->isRenderTarget(),
                                material.getTextureMatrix(0).pointer(), qd2video::kGLRenderTargetCorrection,
                                true, &Slots);
  applySceneMaterial(material);
}

// Uploads what changes per draw. A skin palette takes precedence over a world matrix; with
// neither, uWorldMatrix keeps the value of an earlier draw.
bool COGLES2FixedPipelineShader::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
  const ShaderUniform* u = Uniforms;
  f32 skin = 0.f;
  if (g_SkinPalette) {
    const u32 joints = qd2video::PaletteJoints(g_SkinPalette->size());
    // Each joint takes three vec4 rows, so 20 joints upload 60 vectors.
    if (joints) setUniform(g_SkinPalette->const_pointer(), joints * 3, qd2video::kUMatrixPalette);
    skin = 1.f;
  } else if (g_WorldMatrixPointer) {
    // The first 12 floats: three rows with the translation in .w.
    setUniform(g_WorldMatrixPointer, 3, qd2video::kUWorldMatrix);
  }
  setUniform(&skin, 1, qd2video::kUSkinMesh);
  if (u[qd2video::kUUseTexture].Location != -1)
    QD2_ES2(glUniform1iv, u[qd2video::kUUseTexture].Location, 4, Slots.UseTexture);
  setUniform(Slots.UseTexMatrix, 4, qd2video::kUUseTexMatrix);
  setUniform(Slots.Matrix, 4, qd2video::kUTextureMatrix);
  // The palette serves one draw only; left set, it would make the next unskinned mesh render as
  // skinned.
  g_SkinPalette = 0;
  return true;
}

// ---------------------------------------------------------------------------

COGLES2Renderer2d::COGLES2Renderer2d(COGLES2Driver* driver, io::IFileSystem* fs)
    : COpenGLRenderer2D(driver), RenderTextureLocation(-1) {
  setClassTable(kES2Renderer2DNames, kES2Renderer2DTypes, 8);
  COGLES2ShaderLoader::load(this, fs, "shaders/COGLES2Renderer2D", "fixed pipeline");
  finishSetup();
  // This uniform is not among the eight names of the class table, so its location is fetched
  // separately; without a program it stays -1 and is later skipped.
  if (Program) RenderTextureLocation = glGetUniformLocation(Program, "uUseRenderTexture");
}

// Describes the sprite's colour path as three combiner stages and uploads it. The 2D program must
// be the one in use, since the setters below write straight to locations.
void COGLES2Renderer2d::setTextureState(bool useTexture, bool useTextureColor, bool alphaChannel) {
  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  // A field is written only when its value changes: uniforms keep their
  // values in the program.
  const s32* dmp = DmpLocations;
  // Returns true when the caller must upload. WrittenOnce is needed because the stored value
  // proves nothing before the first write: a first value of 0 could match the stored one and never
  // reach the program. The cache stays right only while these fields are written through here.
  auto changed = [&](u32 index, f32 a, f32 b, f32 c, f32 d) {
    if (dmp[index] == -1) return false;
    f32* held = Written[index];
    if (WrittenOnce[index] && held[0] == a && held[1] == b && held[2] == c && held[3] == d) return false;
    held[0] = a;
    held[1] = b;
    held[2] = c;
    held[3] = d;
    WrittenOnce[index] = true;
    return true;
  };
  auto setInt = [&](u32 index, GLint value) {
    // The combiner values fit a float exactly (0x86AE is 34478), so comparing them as floats
    // misses no change.
    if (changed(index, (f32)value, 0, 0, 0)) QD2_ES2(glUniform1i, dmp[index], value);
  };
  auto setFloat = [&](u32 index, f32 value) {
    if (changed(index, value, 0, 0, 0)) QD2_ES2(glUniform1f, dmp[index], value);
  };
  auto setColour = [&](u32 index, f32 r, f32 g, f32 b, f32 a) {
    if (changed(index, r, g, b, a)) QD2_ES2(glUniform4f, dmp[index], r, g, b, a);
  };
  // Stage 0: the texel modulates the colour, or only its coverage counts
  // (alpha textures); its alpha counts when the draw uses the alpha channel
  // and the sprite keeps its ratio flag.
  const bool texelAlpha = alphaChannel && ex.g_SpriteRatioFlag;
  setInt(kCombineRgb + 0, useTextureColor ? kModulate : kReplace);
  setInt(kCombineAlpha + 0, texelAlpha ? kModulate : kReplace);
  // Stage 1: grey for mono sprites, and the additive scale.
  setInt(kCombineRgb + 1, ex.g_SpriteMono ? kDot3Rgb : kReplace);
  // The luma weights add up to 1, so white stays white when a mono sprite is turned grey. They are
  // constant, so after the first upload the cache skips them.
  setColour(kConstRgba + 1, 0.299f, 0.587f, 0.114f, 0.f);
  // Blend mode 2 doubles the colour and mode 4 multiplies it by four; other modes leave it at 1.
  setFloat(kScaleRgb + 1, ex.g_SpriteBlendMode == 2 ? 2.f : ex.g_SpriteBlendMode == 4 ? 4.f : 1.f);
  // Stage 2: the subtract value.
  setInt(kCombineRgb + 2, ex.g_SpriteSubtract != 0.f ? kSubtract : kReplace);
  // The same amount goes into red, green and blue, so the subtraction darkens the channels
  // equally; a value of 0 switches the stage to kReplace above.
  const f32 s = ex.g_SpriteSubtract;
  setColour(kConstRgba + 2, s, s, s, 0.f);

  const s32 use = useTexture ? 1 : 0;
  setUniform(&use, 1, qd2video::kU2DUseTexture);
  // The render-target flag becomes 1 only if the draw is textured, unit 0 holds a texture and that
  // texture is a render target, so the texture must be bound before this call.
  const ITexture* unit0 = Driver->getCurrentTexture(0);
  if (RenderTextureLocation != -1)
    QD2_ES2(glUniform1i, RenderTextureLocation, useTexture && unit0 && unit0->isRenderTarget() ? 1 : 0);
}

}  // namespace video
}  // namespace irr
