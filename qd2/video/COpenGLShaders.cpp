/*
 * Compiles and links the GLSL programs and feeds their uniforms. A shared base class builds a
 * program and reaches uniforms in two ways: by index through a fixed class table, and by name
 * through the list of active uniforms, for constant callbacks. The fixed-pipeline shader and the
 * 2D renderer build on it, each setting its table, calling init and then finishSetup. In 3D,
 * beginPass3D uploads what holds for a pass, applyMaterial what belongs to a material, and
 * OnRender what belongs to a draw. Uniform writes go to the current program, so bindProgram has to
 * come first.
 */
#include "COpenGLShaders.h"

#include <cstring>

#include "COpenGLDriver.h"
#include "CVideoEx.h"
#include "IReadFile.h"
#include "ShaderMode.h"
#include "ShaderText.h"
#include "os.h"
#include <SCommandCache.h>

namespace irr {
namespace video {

namespace {

// The fixed-pipeline table's declared types: float for 9, mat4 for 6, 7, 8
// and 29, vec4 for 14, 20, 22, 23 and 24, no type (integer array) for 31;
// the others are written with explicit calls.
const s32* FixedPipelineTypes() {
  // Static because setClassTable keeps only the pointer, and resolveUniforms reads the types from
  // it later.
  static s32 types[qd2video::kFixedPipelineUniformCount];
  static bool built = false;
  if (!built) {
    // GL_INVALID_ENUM marks an entry without a declared type. setUniform has no case for it and
    // sends such values as integers, which is what entry 31 relies on; a float passed that way
    // would arrive as its raw bits.
    for (s32& t : types) t = GL_INVALID_ENUM;
    types[9] = GL_FLOAT;
    for (int i : {6, 7, 8, 29}) types[i] = GL_FLOAT_MAT4;
    for (int i : {14, 20, 22, 23, 24}) types[i] = GL_FLOAT_VEC4;
    built = true;
  }
  return types;
}

// Parallel to kRenderer2DUniformNames: entry i is the type of name i, so the two must be kept in
// the same order.
const s32 kRenderer2DTypes[qd2video::kRenderer2DUniformCount] = {
    GL_FLOAT_MAT4, GL_FLOAT_MAT4, GL_FLOAT_VEC4, GL_FLOAT_VEC4, GL_INT, GL_SAMPLER_2D,
    GL_INT,        GL_FLOAT,      GL_INT,        GL_FLOAT_VEC4, GL_INT};

// The GL primitive of a geometry stage's input or output.
GLint GeometryPrimitive(scene::E_PRIMITIVE_TYPE type) {
  switch (type) {
    // Point sprites enter a geometry stage as plain points.
    case scene::EPT_POINTS: case scene::EPT_POINT_SPRITES: return GL_POINTS;
    case scene::EPT_LINE_STRIP: return GL_LINE_STRIP;
    case scene::EPT_LINE_LOOP: return GL_LINE_LOOP;
    case scene::EPT_LINES: return GL_LINES;
    case scene::EPT_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case scene::EPT_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    case scene::EPT_QUAD_STRIP: return GL_QUAD_STRIP;
    case scene::EPT_QUADS: return GL_QUADS;
    case scene::EPT_POLYGON: return GL_POLYGON;
    // Triangles have no case of their own and land here along with any type not listed.
    default: return GL_TRIANGLES;
  }
}

}  // namespace

// Leaves the object without a program or a table. A ClassCount of 0 later tells init that this is
// a free-form program, which may lack a stage.
COpenGLSLMaterialRenderer::COpenGLSLMaterialRenderer(COpenGLDriver* driver)
    : Driver(driver), CallBack(0), BaseMaterial(0), Program(0), UserData(0), ClassNames(0),
      ClassTypes(0), ClassCount(0) {}

COpenGLSLMaterialRenderer::COpenGLSLMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                     const c8* vertexText, const c8* fragmentText,
                                                     IShaderConstantSetCallBack* callback,
                                                     IMaterialRenderer* baseMaterial, s32 userData,
                                                     const c8* geometryText, scene::E_PRIMITIVE_TYPE inType,
                                                     scene::E_PRIMITIVE_TYPE outType, u32 verticesOut)
    : COpenGLSLMaterialRenderer(driver) {
  // The delegated constructor has set these to null, so they are filled in here and then grabbed
  // to match the drops in the destructor.
  CallBack = callback;
  BaseMaterial = baseMaterial;
  UserData = userData;
  if (CallBack) CallBack->grab();
  if (BaseMaterial) BaseMaterial->grab();
  outMaterialType = -1;
  // Without GLSL support nothing is built: Program stays 0 and OnRender then leaves the callback
  // alone.
  if (driver->queryFeature(EVDF_ARB_GLSL))
    init(outMaterialType, vertexText, fragmentText, geometryText, inType, outType, verticesOut);
}

COpenGLSLMaterialRenderer::~COpenGLSLMaterialRenderer() {
  if (CallBack) CallBack->drop();
  if (BaseMaterial) BaseMaterial->drop();
  // Needs Driver still alive, since dropping a program also updates the driver's record of the
  // current one.
  dropProgram();
}

// Also used by init to clean up after a failure, and harmless when there is no program. compile()
// leaves its shaders attached and stores their names nowhere else, so they are fetched back from
// the program; eight places are enough for the three stages init can attach.
void COpenGLSLMaterialRenderer::dropProgram() {
  if (Program) {
    GLuint shaders[8];
    GLsizei count = 0;
    glGetAttachedShaders(Program, 8, &count, shaders);
    // A shader that is still attached is only marked here; OpenGL frees it once the program that
    // holds it goes.
    for (GLsizei i = 0; i < count; ++i) glDeleteShader(shaders[i]);
    // Otherwise the driver would still record a deleted program as current, and OpenGL may hand
    // the same number to a new one.
    if (Driver->getCurrentProgram() == Program) Driver->setCurrentProgram(0);
    glDeleteProgram(Program);
    Program = 0;
  }
}

// Call before init, which looks up the locations from this table. The arrays are not copied here,
// so they must live as long as they are used. Too long a table is refused and leaves the former
// one in place, since Uniforms has room for kMaxUniforms entries.
bool COpenGLSLMaterialRenderer::setClassTable(const c8* const* names, const s32* types, s32 count) {
  if (count < 0 || count > kMaxUniforms) {
    os::Printer::log("Uniform table too long", core::stringc(count).c_str(), ELL_ERROR);
    return false;
  }
  ClassNames = names;
  ClassTypes = types;
  ClassCount = count;
  for (s32 i = 0; i < count; ++i) Uniforms[i].Name = names[i];
  return true;
}

// Program must exist already, because a shader that compiles is attached to it at once. The text
// must end in a zero, as no length is passed.
bool COpenGLSLMaterialRenderer::compile(u32 type, const c8* text) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &text, 0);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    os::Printer::log("GLSL shader failed to compile", ELL_ERROR);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
      // The length OpenGL reports includes the closing zero, while the one written back by the
      // next call does not: 120 reported becomes 119 returned, and the zero goes to info[119].
      core::array<c8> info(length + 1);
      info.set_used(length + 1);
      glGetShaderInfoLog(shader, length, &length, info.pointer());
      info[length] = 0;
      os::Printer::log(info.const_pointer(), ELL_ERROR);
    }
    // It was never attached, so dropProgram could not find it later.
    glDeleteShader(shader);
    return false;
  }
  glAttachShader(Program, shader);
  return true;
}

// Null texts are skipped, so a stage may be missing; only a class program insists on both. Each
// failure path ends in dropProgram, leaving Program at 0 and nothing half built.
bool COpenGLSLMaterialRenderer::init(s32& outMaterialType, const c8* vertexText, const c8* fragmentText,
                                     const c8* geometryText, scene::E_PRIMITIVE_TYPE inType,
                                     scene::E_PRIMITIVE_TYPE outType, u32 verticesOut) {
  outMaterialType = -1;
  Program = glCreateProgram();
  if (!Program) return false;
  if ((vertexText && !compile(GL_VERTEX_SHADER, vertexText)) ||
      (fragmentText && !compile(GL_FRAGMENT_SHADER, fragmentText))) {
    dropProgram();
    return false;
  }
  // A geometry stage that cannot be used here is left out without a message, and the program links
  // from the other stages alone.
  if (geometryText && !Driver->isGLES2() && Driver->queryFeature(EVDF_GEOMETRY_SHADER)) {
    if (!compile(GL_GEOMETRY_SHADER_EXT, geometryText)) {
      dropProgram();
      return false;
    }
    // The geometry parameters take effect only at linking, so they have to be set before
    // glLinkProgram.
    Driver->extGlProgramParameteri(Program, GL_GEOMETRY_INPUT_TYPE_EXT, GeometryPrimitive(inType));
    Driver->extGlProgramParameteri(Program, GL_GEOMETRY_OUTPUT_TYPE_EXT, GeometryPrimitive(outType));
    // The driver's limit caps the request, and 0 asks for that limit: with a limit of 1024, a
    // request of 6 stays 6, while 2000 and 0 both give 1024.
    const u32 most = Driver->MaxGeometryVerticesOut;
    Driver->extGlProgramParameteri(Program, GL_GEOMETRY_VERTICES_OUT_EXT,
                                   (GLint)(verticesOut ? core::min_(verticesOut, most) : most));
  }
  // Gives every program the same attribute numbers, so vertex arrays need no lookup per program.
  // Like the geometry parameters, this counts only if done before linking.
  for (u32 i = 0; i < qd2video::kVertexAttributeCount; ++i)
    glBindAttribLocation(Program, i, qd2video::kVertexAttributeNames[i]);
  glLinkProgram(Program);
  GLint ok = 0;
  glGetProgramiv(Program, GL_LINK_STATUS, &ok);
  // A class program needs both stages: without one the driver's program
  // would fall back to fixed function, which some drivers link happily.
  if (ClassCount && (!vertexText || !fragmentText)) ok = 0;
  if (!ok) {
    os::Printer::log("GLSL shader program failed to link", ELL_ERROR);
    GLint length = 0;
    glGetProgramiv(Program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
      core::array<c8> info(length + 1);
      info.set_used(length + 1);
      glGetProgramInfoLog(Program, length, &length, info.pointer());
      info[length] = 0;
      os::Printer::log(info.const_pointer(), ELL_ERROR);
    }
    dropProgram();
    return false;
  }
  // Locations exist only after a successful link.
  resolveUniforms();
  return true;
}

// Fills both tables: ActiveUniforms from what the linked program reports, for setters by name, and
// Uniforms from the class table, for setters by index.
void COpenGLSLMaterialRenderer::resolveUniforms() {
  GLint active = 0, maxLength = 0;
  glGetProgramiv(Program, GL_ACTIVE_UNIFORMS, &active);
  glGetProgramiv(Program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  if (active > 0 && maxLength <= 0) {
    os::Printer::log("GLSL: failed to retrieve uniform information", ELL_WARNING);
  } else {
    // With no active uniforms this is a one-byte buffer and the loop does not run. Otherwise the
    // extra byte leaves room for the zero written at buffer[length].
    core::array<c8> buffer(maxLength + 1);
    buffer.set_used(maxLength + 1);
    for (GLint i = 0; i < active; ++i) {
      GLint size = 0;
      GLenum type = 0;
      GLsizei length = 0;
      glGetActiveUniform(Program, i, maxLength, &length, &size, &type, buffer.pointer());
      buffer[length] = 0;
      ActiveUniform u;
      u.Name = buffer.const_pointer();
      // An array is listed as "name[0]"; the setter looks it up by "name".
      const s32 bracket = u.Name.findFirst('[');
      // Only a trailing "[0]" is cut: "lights[0]" becomes "lights", while "lights[0].pos" keeps
      // its full name because more text follows the bracket.
      if (bracket > 0 && u.Name.subString(bracket, u.Name.size()) == "[0]") u.Name = u.Name.subString(0, bracket);
      u.Type = type;
      ActiveUniforms.push_back(u);
    }
  }
  for (s32 i = 0; i < ClassCount; ++i) {
    const GLint location = glGetUniformLocation(Program, ClassNames[i]);
    // A missing class uniform is logged but does not fail init, since linking may drop one that
    // the shader never uses. The -1 makes setUniform skip it from then on.
    if (location == -1) {
      const core::stringc text = core::stringc("Unable to find uniform : ") + ClassNames[i];
      os::Printer::log(text.c_str(), ELL_ERROR);
      Uniforms[i].Location = -1;
      Uniforms[i].Type = GL_INVALID_ENUM;
    } else {
      Uniforms[i].Location = location;
      // The type comes from the class table and not from the program, so a table entry that
      // disagrees with the shader picks the wrong upload call.
      Uniforms[i].Type = ClassTypes[i];
    }
  }
}

// The caller owns the text and frees it with delete[]. With no file system or no such file, the
// reader is still called, with a null file and the path.
c8* COpenGLSLMaterialRenderer::loadShaderText(io::IFileSystem* fs, const io::path& path) {
  io::IReadFile* file = fs ? fs->createAndOpenFile(path) : 0;
  c8* text = qd2video::ReadShaderText(file, path);
  if (file) file->drop();
  return text;
}

// Here count is the number of array elements, not of floats: 4 with GL_FLOAT_MAT4 reads 64 floats.
// The setters by name count single values instead. The write goes to the current program, so this
// object's program has to be bound.
void COpenGLSLMaterialRenderer::setUniform(const void* data, s32 count, const ShaderUniform& entry) {
  if (entry.Location == -1) return;
  const GLfloat* f = static_cast<const GLfloat*>(data);
  switch (entry.Type) {
    case GL_FLOAT: glUniform1fv(entry.Location, count, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(entry.Location, count, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(entry.Location, count, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(entry.Location, count, f); break;
    // GL_FALSE means the matrices are passed on as they lie in memory, column by column, without
    // transposing.
    case GL_FLOAT_MAT2: glUniformMatrix2fv(entry.Location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(entry.Location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(entry.Location, count, GL_FALSE, f); break;
    // Integers, samplers and entries without a declared type end here, so their data must be
    // 32-bit integers.
    default: glUniform1iv(entry.Location, count, static_cast<const GLint*>(data)); break;
  }
}

// The program is switched first and the shader mode applied after it. The guard object is made in
// between and lives to the end of the function, so only applyShaderMode runs under it.
void COpenGLSLMaterialRenderer::bindProgram() {
  Driver->useProgram(Program);
  scene::SCommandRecordingOff off;
  Driver->applyShaderMode();
}

void COpenGLSLMaterialRenderer::OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial,
                                              bool resetAllRenderstates,
                                              IMaterialRendererServices* services) {
  // For a second material of the same type the program stays bound and the callback is not told;
  // only the basic states below are brought up to date. The base material's own OnSetMaterial is
  // not called.
  if (material.MaterialType != lastMaterial.MaterialType || resetAllRenderstates) {
    bindProgram();
    if (CallBack) CallBack->OnSetMaterial(material);
  }
  Driver->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

bool COpenGLSLMaterialRenderer::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
  // Passes this object as the services, so that constants the callback sets by name reach this
  // program's uniforms.
  if (CallBack && Program) CallBack->OnSetConstants(this, UserData);
  return true;
}

bool COpenGLSLMaterialRenderer::isTransparent() const {
  return BaseMaterial ? BaseMaterial->isTransparent() : false;
}

void COpenGLSLMaterialRenderer::setBasicRenderStates(const SMaterial& material,
                                                     const SMaterial& lastMaterial,
                                                     bool resetAllRenderstates) {
  Driver->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

// A linked program has one set of uniforms for all its stages, so the vertex and pixel setters by
// name are the same operation.
bool COpenGLSLMaterialRenderer::setVertexShaderConstant(const c8* name, const f32* floats, int count) {
  return setPixelShaderConstant(name, floats, count);
}
bool COpenGLSLMaterialRenderer::setVertexShaderConstant(const c8* name, const bool* bools, int count) {
  return setPixelShaderConstant(name, bools, count);
}
bool COpenGLSLMaterialRenderer::setVertexShaderConstant(const c8* name, const s32* ints, int count) {
  return setPixelShaderConstant(name, ints, count);
}
// GLSL uniforms have names and no registers, so the setters by register change nothing and only
// log a warning.
void COpenGLSLMaterialRenderer::setVertexShaderConstant(const f32* data, s32 startRegister,
                                                        s32 constantAmount) {
  os::Printer::log("Cannot set constant, please use high level shader call instead.", ELL_WARNING);
}
void COpenGLSLMaterialRenderer::setPixelShaderConstant(const f32* data, s32 startRegister,
                                                       s32 constantAmount) {
  os::Printer::log("Cannot set constant, use high level shader call.", ELL_WARNING);
}

// The count is in floats and is divided by the size of the uniform's type: 6 floats for a vec3
// array set 2 elements, 32 for a mat4 array set 2 matrices. A remainder is dropped, so 7 floats
// for a vec3 array still set 2. An unknown name, or a uniform that is not a float type, answers
// false and uploads nothing.
bool COpenGLSLMaterialRenderer::setPixelShaderConstant(const c8* name, const f32* floats, int count) {
  for (u32 i = 0; i < ActiveUniforms.size(); ++i) {
    if (ActiveUniforms[i].Name != name) continue;
    // The lookup by the bare name of an array gives the location of its first element, from which
    // the upload runs on.
    const GLint location = glGetUniformLocation(Program, name);
    switch (ActiveUniforms[i].Type) {
      case GL_FLOAT: glUniform1fv(location, count, floats); break;
      case GL_FLOAT_VEC2: glUniform2fv(location, count / 2, floats); break;
      case GL_FLOAT_VEC3: glUniform3fv(location, count / 3, floats); break;
      case GL_FLOAT_VEC4: glUniform4fv(location, count / 4, floats); break;
      case GL_FLOAT_MAT2: glUniformMatrix2fv(location, count / 4, GL_FALSE, floats); break;
      case GL_FLOAT_MAT3: glUniformMatrix3fv(location, count / 9, GL_FALSE, floats); break;
      case GL_FLOAT_MAT4: glUniformMatrix4fv(location, count / 16, GL_FALSE, floats); break;
      default: return false;
    }
    return true;
  }
  return false;
}

// OpenGL takes 32-bit integers while a bool is usually one byte, so the values are widened to 0 or
// 1 before the integer setter runs.
bool COpenGLSLMaterialRenderer::setPixelShaderConstant(const c8* name, const bool* bools, int count) {
  core::array<s32> ints(count);
  for (int i = 0; i < count; ++i) ints.push_back(bools[i] ? 1 : 0);
  return setPixelShaderConstant(name, ints.const_pointer(), count);
}

// The integer counterpart of the float setter, with the same division: 4 values for an ivec2 array
// set 2 elements. Booleans and 2D samplers are accepted as well; float uniforms answer false, so
// an integer is never converted on the way.
bool COpenGLSLMaterialRenderer::setPixelShaderConstant(const c8* name, const s32* ints, int count) {
  for (u32 i = 0; i < ActiveUniforms.size(); ++i) {
    if (ActiveUniforms[i].Name != name) continue;
    const GLint location = glGetUniformLocation(Program, name);
    switch (ActiveUniforms[i].Type) {
      case GL_INT: case GL_BOOL: case GL_SAMPLER_2D: glUniform1iv(location, count, ints); break;
      case GL_INT_VEC2: case GL_BOOL_VEC2: glUniform2iv(location, count / 2, ints); break;
      case GL_INT_VEC3: case GL_BOOL_VEC3: glUniform3iv(location, count / 3, ints); break;
      case GL_INT_VEC4: case GL_BOOL_VEC4: glUniform4iv(location, count / 4, ints); break;
      default: return false;
    }
    return true;
  }
  return false;
}

IVideoDriver* COpenGLSLMaterialRenderer::getVideoDriver() { return (IVideoDriver*)Driver; }

bool COpenGLSLMaterialRenderer::setRegisterConstant(bool, const c8*, s32, const f32*, s32) {
  os::Printer::log("Cannot set constant, use high level shader call.", ELL_WARNING);
  return false;
}

void COpenGLSLMaterialRenderer::setVertexConstantBlock(const f32*) {
  os::Printer::log("Cannot set constant, use high level shader call.", ELL_WARNING);
}

void COpenGLSLMaterialRenderer::setPixelConstantBlock(const f32*) {
  os::Printer::log("Cannot set constant, use high level shader call.", ELL_WARNING);
}

bool COpenGLSLMaterialRenderer::setSamplerConstant(u32 textureIndex) {
  if (textureIndex >= Driver->getTextureCount()) return false;
  Driver->setActiveTexture(0, Driver->getTextureByIndex(textureIndex));
  os::Printer::log("Cannot set constant, use high level shader call.", ELL_WARNING);
  return false;
}

bool COpenGLSLMaterialRenderer::releaseSamplerConstant(u32 textureIndex) {
  if (textureIndex >= Driver->getTextureCount()) return false;
  // Unit 0 is cleared only if it still holds this texture; one that was set there since is left
  // alone.
  if (Driver->getCurrentTexture(0) == Driver->getTextureByIndex(textureIndex)) Driver->setActiveTexture(0, 0);
  return false;
}

// ---------------------------------------------------------------------------

COpenGLFixedPipelineShader::COpenGLFixedPipelineShader(COpenGLDriver* driver)
    : COpenGLSLMaterialRenderer(driver), Normalize(0), Lighting(0), UploadedSceneSerial(0) {
  // -1 means "not in the program", and the code that writes through these locations tests for it.
  for (s32& l : DmpLocations) l = -1;
}

COpenGLFixedPipelineShader::COpenGLFixedPipelineShader(COpenGLDriver* driver, io::IFileSystem* fs,
                                                       s32& outMaterialType)
    : COpenGLFixedPipelineShader(driver) {
  // The table goes in before init, which reads it while resolving uniforms.
  setClassTable(qd2video::kFixedPipelineUniformNames, FixedPipelineTypes(),
                qd2video::kFixedPipelineUniformCount);
  c8* vertex = loadShaderText(fs, "shaders/COGL2FixedPipeline.vsh");
  c8* fragment = loadShaderText(fs, "shaders/COGL2FixedPipeline.fsh");
  init(outMaterialType, vertex, fragment);
  delete[] vertex;
  delete[] fragment;
  // Runs whether init succeeded or not; with no program the lookups in it yield -1.
  finishSetup();
}

// Brings the members and the new program to a known start. The program is bound before the first
// upload because the uniform calls have no program argument.
void COpenGLFixedPipelineShader::finishSetup() {
  for (int i = 0; i < 4; ++i) TextureUnits[i] = i;
  std::memset(MaterialColours, 0, sizeof MaterialColours);
  std::memset(AmbientColour, 0, sizeof AmbientColour);
  // Set before bindProgram, which applies the requested mode.
  g_RequestedShaderMode = 3;
  bindProgram();
  const std::vector<std::string>& names = qd2video::FragmentLightingNames();
  // Position i in the name list is the index under which the location is used later, so the list
  // must hold at least 83 names in the order of the kDmp constants.
  for (u32 i = 0; i < 83; ++i) DmpLocations[i] = Program ? glGetUniformLocation(Program, names[i].c_str()) : -1;
  // Looked up silently: a program may leave any of them out.
  for (u32 i = 0; i < qd2video::kSceneStateUniformCount; ++i) {
    ShaderUniform& u = SceneUniforms[i];
    u.Name = qd2video::kSceneStateUniformNames[i];
    // These three are single integers. The other scene uniforms are vec4 or arrays of vec4, so
    // setUniform needs no more than these two types.
    const bool whole = i == qd2video::kULightCount || i == qd2video::kUFogMode || i == qd2video::kUClipCount;
    u.Type = whole ? GL_INT : GL_FLOAT_VEC4;
    u.Location = Program ? glGetUniformLocation(Program, u.Name.c_str()) : -1;
  }
  UploadedSceneSerial = Driver->getSceneStateSerial();
  uploadSceneState(true);
}

// Starts a 3D pass with the uniforms that all its draws share. Each step writes to the current
// program, hence the bind before any upload.
void COpenGLFixedPipelineShader::beginPass3D() {
  // A draw of this pass that publishes no world matrix keeps the one
  // uploaded last instead of reading a matrix that may be gone.
  g_WorldMatrixPointer = 0;
  g_RequestedShaderMode = 3;
  bindProgram();
  const core::matrix4& view = Driver->getTransform(ETS_VIEW);
  const core::matrix4& projection = Driver->getTransform(ETS_PROJECTION);
  // The entry called kUMvpMatrix receives the view matrix alone; projection and world go to
  // entries of their own, the world matrix later in OnRender.
  setUniform(view.pointer(), 1, qd2video::kUMvpMatrix);
  setUniform(projection.pointer(), 1, qd2video::kUProjectionMatrix);
  // The four light source switches are turned off at the start of each pass, where the program has
  // them.
  for (u32 i = 0; i < 4; ++i)
    if (DmpLocations[qd2video::kDmpLightSourceEnabled0 + i] != -1)
      glUniform1i(DmpLocations[qd2video::kDmpLightSourceEnabled0 + i], 0);
  const SColorf ambient = Driver->getAmbientLight();
  AmbientColour[0] = ambient.r;
  AmbientColour[1] = ambient.g;
  AmbientColour[2] = ambient.b;
  AmbientColour[3] = ambient.a;
  if (DmpLocations[qd2video::kDmpLightingAmbient] != -1)
    glUniform4fv(DmpLocations[qd2video::kDmpLightingAmbient], 1, AmbientColour);
  setUniform(qd2video::VideoEx().g_SceneDiffuse, 1, qd2video::kULightDiffuse);
  setUniform(AmbientColour, 1, qd2video::kUAmbientColor);
  if (DmpLocations[qd2video::kDmpEnableAlphaTest] != -1) glUniform1i(DmpLocations[qd2video::kDmpEnableAlphaTest], 1);
  // 1/255, about 0.0039, is the smallest step above zero that an 8-bit alpha can hold.
  if (DmpLocations[qd2video::kDmpAlphaRefValue] != -1)
    glUniform1f(DmpLocations[qd2video::kDmpAlphaRefValue], 1.0f / 255.0f);
  if (Uniforms[qd2video::kUNoTransform].Location != -1) glUniform1i(Uniforms[qd2video::kUNoTransform].Location, 0);
  uploadSceneState(true);
}

// Uploads lights, fog and clip planes only when they have changed. The driver raises its serial on
// changes such as a light being added or fog being set: with 7 uploaded and 8 current, the next
// material uploads again and later ones skip it. With force the serial is ignored. Without a
// program nothing is recorded as uploaded.
void COpenGLFixedPipelineShader::uploadSceneState(bool force) {
  const u32 serial = Driver->getSceneStateSerial();
  if (!Program || (!force && serial == UploadedSceneSerial)) return;
  UploadedSceneSerial = serial;
  const ShaderUniform* u = SceneUniforms;
  qd2video::PackedLights lights;
  Driver->packShaderLights(&lights);
  setUniform(&lights.Count, 1, u[qd2video::kULightCount]);
  // With no lights only the count is sent, and the arrays in the program keep their old contents.
  if (lights.Count) {
    setUniform(lights.Position, lights.Count, u[qd2video::kULightPositions]);
    setUniform(lights.Spot, lights.Count, u[qd2video::kULightSpots]);
    setUniform(lights.Attenuation, lights.Count, u[qd2video::kULightAttenuations]);
    setUniform(lights.Diffuse, lights.Count, u[qd2video::kULightDiffuses]);
    setUniform(lights.Ambient, lights.Count, u[qd2video::kULightAmbients]);
    setUniform(lights.Specular, lights.Count, u[qd2video::kULightSpeculars]);
  }
  const qd2video::FogSettings fog(Driver);
  // The pixel fog flag travels as 1 or 0 in the fourth float, so that all the fog parameters fit
  // in one vec4.
  const f32 params[4] = {fog.Start, fog.End, fog.Density, fog.PixelFog ? 1.f : 0.f};
  setUniform(params, 1, u[qd2video::kUFogParams]);
  f32 colour[4];
  qd2video::ColorToFloats(fog.Colour, colour);
  setUniform(colour, 1, u[qd2video::kUFogColour]);
  f32 planes[qd2video::kMaxShaderClipPlanes][4];
  // The driver packs just the enabled planes, one after another from index 0, so the first count
  // rows are the ones in use.
  const s32 count = (s32)Driver->packShaderClipPlanes(planes);
  setUniform(&count, 1, u[qd2video::kUClipCount]);
  if (count) setUniform(planes, count, u[qd2video::kUClipPlanes]);
}

// Handles the scene uniforms that depend on the material. The fog mode combines the driver's fog
// type with this material's FogEnable, so it is sent each time and not guarded by the serial.
void COpenGLFixedPipelineShader::applySceneMaterial(const SMaterial& material) {
  uploadSceneState(false);
  const s32 mode = qd2video::FogMode(qd2video::FogSettings(Driver).Type, material.FogEnable);
  setUniform(&mode, 1, SceneUniforms[qd2video::kUFogMode]);
  f32 specular[4];
  qd2video::ColorToFloats(material.SpecularColor, specular);
  // Shininess takes the place of the specular colour's fourth float: a shininess of 20 puts 20
  // there and the colour's own value is lost.
  specular[3] = material.Shininess;
  setUniform(specular, 1, SceneUniforms[qd2video::kUSpecularShininess]);
}

// The material renderers call this through finish(), after binding the program. Most values are
// uploaded at once, but the texture slots are only computed here and kept in Slots until OnRender
// sends them.
void COpenGLFixedPipelineShader::applyMaterial(const SMaterial& material) {
  const ShaderUniform* u = Uniforms;
  if (u[qd2video::kUTextureOffset].Location != -1)
    glUniform2fv(u[qd2video::kUTextureOffset].Location, 1, &material.TextureOffset.X);
  Lighting = material.Lighting ? 1 : 0;
  if (u[qd2video::kULighting].Location != -1) glUniform1i(u[qd2video::kULighting].Location, Lighting);
  Normalize = material.NormalizeNormals ? 1.f : 0.f;
  // The two-argument style with an index picks the entry from the class table, so its declared
  // type decides the call.
  setUniform(&Normalize, 1, qd2video::kUNormalize);

  ITexture* texture = material.TextureLayer[0].Texture;
  const core::matrix4& m = material.getTextureMatrix(0);
  // Only layer 0 is looked at. The null test before isRenderTarget lets a material without a
  // texture through, and a render target gets the correction matrix taken into account.
  qd2video::ComputeTextureSlots(texture != 0, texture && texture->isRenderTarget(), m.pointer(),
                                qd2video::kGLRenderTargetCorrection, true, &Slots);

  qd2video::ColorToFloats(material.DiffuseColor, MaterialColours[0]);
  qd2video::ColorToFloats(material.EmissiveColor, MaterialColours[1]);
  qd2video::ColorToFloats(material.AmbientColor, MaterialColours[2]);
  setUniform(MaterialColours[0], 1, qd2video::kUMaterialDiffuse);
  setUniform(MaterialColours[1], 1, qd2video::kUMaterialEmission);
  setUniform(MaterialColours[2], 1, qd2video::kUMaterialAmbient);
  // The second value depends on the texture alone: with the flag set and a texture the pair is (1,
  // 4), with neither it is (0, 2).
  const f32 vertexColour[2] = {qd2video::VideoEx().g_VertexColorFlag ? 1.f : 0.f, texture ? 4.f : 2.f};
  if (u[qd2video::kUVertexColor].Location != -1) glUniform2fv(u[qd2video::kUVertexColor].Location, 1, vertexColour);
  applySceneMaterial(material);
}

// Sends what can differ between draws of one material: either a skin palette or a world matrix,
// then the texture slots left by applyMaterial.
bool COpenGLFixedPipelineShader::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
  const ShaderUniform* u = Uniforms;
  if (g_SkinPalette) {
    // At most 20 joints reach the shader (its palette holds 60 vec4).
    const u32 joints = qd2video::PaletteJoints(g_SkinPalette->size());
    // Each joint takes three vec4, so 20 joints fill all 60. An empty palette uploads nothing but
    // still switches skinning on below.
    if (u[qd2video::kUMatrixPalette].Location != -1 && joints)
      glUniform4fv(u[qd2video::kUMatrixPalette].Location, joints * 3, g_SkinPalette->const_pointer());
    if (u[qd2video::kUSkinMesh].Location != -1) glUniform1i(u[qd2video::kUSkinMesh].Location, 1);
    // The palette serves one draw. Left set, it would make the next unskinned draw use these
    // joints; a skinned draw has to publish its palette again.
    g_SkinPalette = 0;
  } else {
    // A null pointer keeps the world matrix of an earlier draw. A pointer that is set must still
    // point to a living matrix at this moment.
    if (g_WorldMatrixPointer) setUniform(g_WorldMatrixPointer, 1, qd2video::kUWorldMatrix);
    if (u[qd2video::kUSkinMesh].Location != -1) glUniform1i(u[qd2video::kUSkinMesh].Location, 0);
  }
  if (u[qd2video::kUUseTexture].Location != -1)
    glUniform4i(u[qd2video::kUUseTexture].Location, Slots.UseTexture[0], Slots.UseTexture[1],
                Slots.UseTexture[2], Slots.UseTexture[3]);
  setUniform(Slots.UseTexMatrix, 4, qd2video::kUUseTexMatrix);
  setUniform(Slots.Matrix, 4, qd2video::kUTextureMatrix);
  g_SkinPalette = 0;
  return true;
}

// ---------------------------------------------------------------------------

COpenGLRenderer2D::COpenGLRenderer2D(COpenGLDriver* driver)
    : COpenGLSLMaterialRenderer(driver), AlphaTest(0), AlphaReference(0) {
  for (s32& l : DmpLocations) l = -1;
}

// The material type is only a local here, because init demands one; this program is used directly
// and not through a type number.
COpenGLRenderer2D::COpenGLRenderer2D(COpenGLDriver* driver, io::IFileSystem* fs) : COpenGLRenderer2D(driver) {
  setClassTable(qd2video::kRenderer2DUniformNames, kRenderer2DTypes, qd2video::kRenderer2DUniformCount);
  c8* vertex = loadShaderText(fs, "shaders/COGL2Renderer2D.vsh");
  c8* fragment = loadShaderText(fs, "shaders/COGL2Renderer2D.fsh");
  s32 type = -1;
  init(type, vertex, fragment);
  delete[] vertex;
  delete[] fragment;
  finishSetup();
}

void COpenGLRenderer2D::finishSetup() {
  // An identity matrix: of the indices 0 to 15, those divisible by 5 (0, 5, 10 and 15) are the
  // diagonal.
  for (int i = 0; i < 16; ++i) Matrix[i] = (i % 5 == 0) ? 1.f : 0.f;
  for (f32& r : Ratio) r = 0;
  bindProgram();
  const s32 unit = 0;
  // Uniform values stay with their program, so this choice of texture unit 0 survives later
  // changes of program.
  setUniform(&unit, 1, qd2video::kUTextureUnit);
  const std::vector<std::string>& names = qd2video::FragmentCombinerNames();
  for (u32 i = 0; i < 39; ++i) DmpLocations[i] = -1;
  // As in the 3D shader, the position in the name list is the index used later; names the program
  // lacks give -1.
  for (u32 i = 0; i < 39; ++i) DmpLocations[i] = Program ? glGetUniformLocation(Program, names[i].c_str()) : -1;
}

// Writes to the current program, so it has to be bound already. The values come from the shared
// sprite settings at the time of the call; a later change to them needs another call.
void COpenGLRenderer2D::setTextureState(bool useTexture, bool useTextureColor, bool renderTexture) {
  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  if (useTexture) {
    Ratio[0] = ex.g_SpriteMono ? 1.f : 0.f;
    // Modes 2 and 4 pass through as 2 and 4, and any other mode becomes 1.
    Ratio[1] = ex.g_SpriteBlendMode == 2 ? 2.f : ex.g_SpriteBlendMode == 4 ? 4.f : 1.f;
    Ratio[2] = ex.g_SpriteSubtract;
    Ratio[3] = (renderTexture && ex.g_SpriteRatioFlag) ? 1.f : 0.f;
  } else {
    // Without a texture the sprite settings are ignored and fixed values are sent, so none of them
    // carries over into plain shapes.
    Ratio[0] = 0.f;
    Ratio[1] = 1.f;
    Ratio[2] = 0.f;
    Ratio[3] = 1.f;
  }
  const s32 use = useTexture ? 1 : 0;
  // The texture's colour can count only when a texture is used at all, whatever the caller passes.
  const s32 useColour = (useTexture && useTextureColor) ? 1 : 0;
  setUniform(&use, 1, qd2video::kU2DUseTexture);
  setUniform(&useColour, 1, qd2video::kUUseTextureColor);
  setUniform(Ratio, 1, qd2video::kURatio);
}

void COpenGLRenderer2D::setAlphaTest(bool enable, f32 reference) {
  AlphaTest = enable ? 1 : 0;
  if (DmpLocations[qd2video::kDmp2DEnableAlphaTest] != -1)
    glUniform1i(DmpLocations[qd2video::kDmp2DEnableAlphaTest], AlphaTest);
  // Switching the test off leaves the last reference in place, both in the member and in the
  // program; the value passed with enable false is ignored.
  if (enable) {
    AlphaReference = reference;
    if (DmpLocations[qd2video::kDmp2DAlphaRefValue] != -1)
      glUniform1f(DmpLocations[qd2video::kDmp2DAlphaRefValue], reference);
  }
}

}  // namespace video
}  // namespace irr
