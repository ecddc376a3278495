/*
 * Plays recorded Direct3D 9 draws again through OpenGL, into a framebuffer that starts with the
 * recorded target's pixels, and reads the result back. For each draw it finds or links a GL
 * program, either from GLSL files that translate an HLSL effect or from the assembly text that
 * came with the draw. It then feeds that program the recorded registers, textures, states and
 * vertices. The draws run in their order, since blending and depth build on the earlier ones. The
 * shared error string doubles as the failure flag, and a GL context must be current throughout.
 */
#include "d3d9_replay.h"

#include "d3d9_asm_glsl.h"
#include "d3dx9/standin.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace qdtest {
namespace {

// A file that cannot be opened yields an empty string, which Link() reports as missing.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReplaceAll(std::string text, const std::regex& pattern, const std::string& with) {
  return std::regex_replace(text, pattern, with);
}

// Members of `struct name { type member : SEMANTIC; ... };` in order.
std::vector<std::pair<std::string, std::string>> StructMembers(const std::string& hlsl, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> out;
  std::smatch m;
  // Takes the text up to the first closing brace. An unknown struct gives an empty list, and
  // members without a semantic are left out.
  if (!std::regex_search(hlsl, m, std::regex("struct\\s+" + name + "\\s*\\{([^}]*)\\}"))) return out;
  const std::string body = m[1];
  const std::regex member("\\w+\\s+(\\w+)\\s*:\\s*(\\w+)\\s*;");
  // `body` has to be a named string: the iterator keeps positions inside it while the loop runs.
  for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it)
    out.emplace_back((*it)[1], (*it)[2]);
  return out;
}

// "TEXCOORD1" -> (D3DDECLUSAGE_TEXCOORD, 1).
bool UsageOf(std::string semantic, int* usage, int* index) {
  *index = 0;
  // Walks back over the trailing digits; a semantic with none keeps index 0.
  size_t digits = semantic.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
  if (digits < semantic.size()) *index = std::atoi(semantic.c_str() + digits);
  semantic.resize(digits);
  // The D3DDECLUSAGE numbers. They are compared with the usages of the recorded vertex elements,
  // so they must match those and the table in the assembly translator.
  static const std::map<std::string, int> kUsages = {
      {"POSITION", 0}, {"BLENDWEIGHT", 1}, {"BLENDINDICES", 2}, {"NORMAL", 3}, {"PSIZE", 4},
      {"TEXCOORD", 5}, {"TANGENT", 6},     {"BINORMAL", 7},     {"COLOR", 10}};
  auto it = kUsages.find(semantic);
  if (it == kUsages.end()) return false;
  *usage = it->second;
  return true;
}

// The parts of an HLSL entry point's signature that Link() needs to connect struct members with
// names in the GLSL.
struct Entry {
  std::string returnType, parameterType, parameterName;
};

bool FindEntry(const std::string& hlsl, const std::string& entry, Entry* out) {
  std::smatch m;
  // Matches only a function with exactly one parameter, written as a type and a name.
  if (!std::regex_search(hlsl, m, std::regex("(\\w+)\\s+" + entry + "\\s*\\(\\s*(\\w+)\\s+(\\w+)\\s*\\)")))
    return false;
  *out = Entry{m[1], m[2], m[3]};
  return true;
}

// Returns the shader object even when compiling fails, so that the caller can delete it; the
// failure shows only in `error`.
GLuint Compile(GLenum stage, const std::string& text, std::string* error) {
  GLuint s = glCreateShader(stage);
  const char* p = text.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *error += std::string("compile: ") + log;
  }
  return s;
}

// A GL program with what is needed to feed it, made once and reused for later draws with the same
// vertex shader.
struct Linked {
  GLuint program = 0;
  // Vertex input location -> (usage, usage index).
  std::vector<std::pair<int, int>> inputs;
  bool assembly = false;   // translated from assembly text: registers fed whole
  std::vector<int> samplers;  // (assembly) the sampler registers it reads
};

bool LinkStages(const std::string& vs, const std::string& fs, Linked* out, std::string* error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error), f = Compile(GL_FRAGMENT_SHADER, fs, error);
  out->program = glCreateProgram();
  glAttachShader(out->program, v);
  glAttachShader(out->program, f);
  glLinkProgram(out->program);
  // The shaders are still attached, so GL only marks them here and frees them along with the
  // program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(out->program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(out->program, sizeof log, nullptr, log);
    *error += std::string("link: ") + log;
  }
  // A compile message also counts as failure, so `error` has to be empty on entry.
  return ok && error->empty();
}

// A draw of the driver's assembly programs: both texts come with the code.
bool LinkAssembly(const d3d9standin::IndexedDraw& d, Linked* out, std::string* error) {
  // Empty text means the code is not a known assembly program, and the draw matched no entry in
  // the caller's list either.
  const std::string vsText = d3dx9standin::AssemblyText(d.vertexCode);
  const std::string psText = d3dx9standin::AssemblyText(d.pixelCode);
  if (vsText.empty() || psText.empty()) {
    *error = "a draw with a vertex shader of no program";
    return false;
  }
  D3D9AssemblyStage vs, ps;
  if (!TranslateD3D9Assembly(vsText, &vs, error) || !TranslateD3D9Assembly(psText, &ps, error)) return false;
  if (!vs.vertex || ps.vertex) {
    *error = "the draw's programs are not a vertex and a pixel program";
    return false;
  }
  // Tells the draw loop to upload whole register files instead of filling uniform blocks through a
  // constant table.
  out->assembly = true;
  out->inputs = vs.inputs;
  out->samplers = ps.samplers;
  // The generated GLSL is added to the message, as the line numbers in a compile log refer to that
  // text.
  if (!LinkStages(vs.glsl, ps.glsl, out, error)) {
    *error += "\n" + vs.glsl + "\n" + ps.glsl;
    return false;
  }
  return true;
}

bool Link(const D3D9ReplayProgram& p, Linked* out, std::string* error) {
  const std::string hlsl = ReadText(p.fxPath);
  // "dir/blur.fx" gives "blur", and with an entry point named Main the file read is
  // "blur.Main.glsl" in glslDir. A path without a slash works too, because npos + 1 is 0.
  std::string name = p.fxPath.substr(p.fxPath.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  std::string vs = ReadText(p.glslDir + "/" + name + "." + p.vertexEntry + ".glsl");
  std::string fs = ReadText(p.glslDir + "/" + name + "." + p.pixelEntry + ".glsl");
  Entry ve, pe;
  if (hlsl.empty() || vs.empty() || fs.empty() || !FindEntry(hlsl, p.vertexEntry, &ve) ||
      !FindEntry(hlsl, p.pixelEntry, &pe)) {
    *error = "missing source or translation of " + p.fxPath;
    return false;
  }
  // The translation keeps HLSL's interface names: the position output
  // becomes gl_Position, the other outputs meet the pixel stage's inputs by
  // one name, and each stage's globals get a block of their own.
  for (const auto& [member, semantic] : StructMembers(hlsl, ve.returnType)) {
    // The declaration goes first; after the renaming it would read "out vec4 gl_Position;" and no
    // longer match.
    if (semantic == "POSITION") {
      vs = ReplaceAll(vs, std::regex("out vec4 _entryPointOutput_" + member + ";"), "");
      vs = ReplaceAll(vs, std::regex("\\b_entryPointOutput_" + member + "\\b"), "gl_Position");
    }
  }
  // Comes after the loop, which still searches for the old prefix. Outputs and inputs then meet by
  // member name: _entryPointOutput_uv and the pixel parameter's _uv both become qdv_uv.
  vs = ReplaceAll(vs, std::regex("\\b_entryPointOutput_(\\w+)"), "qdv_$1");
  fs = ReplaceAll(fs, std::regex("\\b" + pe.parameterName + "_(\\w+)"), "qdv_$1");
  // Two blocks of one name would have to be identical to link, while these hold different globals
  // and are filled from different registers.
  vs = ReplaceAll(vs, std::regex("uniform _Global\\b"), "uniform _GlobalVS");
  fs = ReplaceAll(fs, std::regex("uniform _Global\\b"), "uniform _GlobalPS");
  // Each member takes a place in the list, even one with an unknown semantic (usage -1), because
  // the position is the attribute location. Skipping one would shift all those after it.
  for (const auto& [member, semantic] : StructMembers(hlsl, ve.parameterType)) {
    int usage = -1, index = 0;
    if (!UsageOf(semantic, &usage, &index)) usage = -1;
    out->inputs.emplace_back(usage, index);
  }
  return LinkStages(vs, fs, out, error);
}

// The constant of a GLSL member path ("dmp_TexEnv[1].combineRgb") in a
// D3DX table, walked part by part as the table nests them.
D3DXHANDLE Lookup(ID3DXConstantTable* table, const std::string& path) {
  if (!table) return nullptr;
  D3DXHANDLE h = nullptr;
  // Splits "dmp_TexEnv[1].combineRgb" into dmp_TexEnv, [1] and combineRgb. Each part is looked up
  // under the handle of the one before; the null handle at the start means the top level.
  const std::regex part("(\\w+)|(\\[[0-9]+\\])");
  for (auto it = std::sregex_iterator(path.begin(), path.end(), part); it != std::sregex_iterator(); ++it) {
    h = table->GetConstantByName(h, it->str().c_str());
    if (!h) return nullptr;
  }
  return h;
}

// One stage's globals block filled from its registers.
void FeedBlock(GLuint program, const char* block, GLuint binding, ID3DXConstantTable* table,
               const d3d9standin::ShaderRegisters& regs, GLuint buffer) {
  const GLuint index = glGetUniformBlockIndex(program, block);
  // The program has no active block of this name, so there is nothing to feed.
  if (index == GL_INVALID_INDEX) return;
  GLint size = 0, count = 0;
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
  std::vector<GLint> members(count);
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, members.data());
  // Starts at zero, so a member that the constant table does not know reads as zero in the shader.
  std::vector<std::uint8_t> bytes(size, 0);
  for (GLint m : members) {
    const GLuint u = static_cast<GLuint>(m);
    char nameBuffer[256] = {};
    glGetActiveUniformName(program, u, sizeof nameBuffer, nullptr, nameBuffer);
    GLint type = 0, elements = 0, offset = 0, arrayStride = 0, matrixStride = 0;
    glGetActiveUniformsiv(program, 1, &u, GL_UNIFORM_TYPE, &type);
    glGetActiveUniformsiv(program, 1, &u, GL_UNIFORM_SIZE, &elements);
    glGetActiveUniformsiv(program, 1, &u, GL_UNIFORM_OFFSET, &offset);
    glGetActiveUniformsiv(program, 1, &u, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
    glGetActiveUniformsiv(program, 1, &u, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
    std::string name = nameBuffer;
    // GL reports a block member as "Block.member"; the block's name goes, and a name without a dot
    // stays whole because npos + 1 is 0.
    name = name.substr(name.find('.') + 1);
    // An array of plain values is reported once, as "x[0]" with its length. The suffix is cut and
    // the loop below makes x[0], x[1] and so on, each arrayStride bytes further.
    const bool array = name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0;
    if (array) name.resize(name.size() - 3);
    for (GLint e = 0; e < elements; ++e) {
      const std::string path = array ? name + "[" + std::to_string(e) + "]" : name;
      D3DXHANDLE h = Lookup(table, path);
      D3DXCONSTANT_DESC d;
      UINT n = 1;
      if (!h || table->GetConstantDesc(h, &d, &n) < 0) continue;  // not read by this stage
      std::uint8_t* at = bytes.data() + offset + e * arrayStride;
      const UINT r0 = d.RegisterIndex;
      // Reads from the register set the table names. Booleans take one register per component, and
      // past RegisterCount they repeat the first; integers and floats take the components of a
      // single register. The modulo keeps the index inside the 16 or 256 registers.
      auto scalar = [&](UINT k) -> double {  // component k of the constant
        switch (d.RegisterSet) {
          case D3DXRS_BOOL: return regs.b[(r0 + (k < d.RegisterCount ? k : 0)) % 16] ? 1 : 0;
          case D3DXRS_INT4: return regs.i[r0 % 16][k % 4];
          default: return regs.f[r0 % 256][k % 4];
        }
      };
      if (type == GL_FLOAT_MAT4) {
        // Register r fills the r-th stored vector of the matrix. A constant that occupies fewer
        // than four registers leaves the rest zero.
        for (UINT r = 0; r < 4 && r < d.RegisterCount; ++r)
          std::memcpy(at + r * matrixStride, regs.f[(r0 + r) % 256].data(), 16);
        continue;
      }
      int comps = 1;
      bool isFloat = false, isUnsigned = false;
      switch (type) {
        case GL_FLOAT: isFloat = true; break;
        case GL_FLOAT_VEC2: isFloat = true; comps = 2; break;
        case GL_FLOAT_VEC3: isFloat = true; comps = 3; break;
        case GL_FLOAT_VEC4: isFloat = true; comps = 4; break;
        case GL_UNSIGNED_INT: isUnsigned = true; break;
        case GL_UNSIGNED_INT_VEC4: isUnsigned = true; comps = 4; break;
        case GL_INT: break;
        case GL_INT_VEC4: comps = 4; break;
        // A type without a case here keeps its zero bytes.
        default: continue;
      }
      for (int k = 0; k < comps; ++k) {
        const double v = scalar(k);
        if (isFloat) {
          const float f = static_cast<float>(v);
          std::memcpy(at + 4 * k, &f, 4);
        } else if (isUnsigned) {
          // Unsigned members are fed as truth values: anything but zero becomes 1.
          const std::uint32_t b = v != 0 ? 1 : 0;
          std::memcpy(at + 4 * k, &b, 4);
        } else {
          const std::int32_t i = static_cast<std::int32_t>(v);
          std::memcpy(at + 4 * k, &i, 4);
        }
      }
    }
  }
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  // A new store for each call, so refilling the buffer for the next draw does not disturb one
  // still in flight.
  glBufferData(GL_UNIFORM_BUFFER, size, bytes.data(), GL_STREAM_DRAW);
  glUniformBlockBinding(program, index, binding);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

// `missing` is the value to assume for a state that the recording does not hold; callers pass the
// Direct3D 9 default.
DWORD State(const d3d9standin::IndexedDraw& d, DWORD state, DWORD missing) {
  auto it = d.renderStates.find(state);
  return it == d.renderStates.end() ? missing : it->second;
}

GLenum BlendFactor(DWORD f) {
  // Indexed by the D3DBLEND value, which starts at 1, so entry 0 is only a filler.
  // D3DBLEND_SRCALPHA is 5 and gives GL_SRC_ALPHA; values past the table fall back to GL_ONE.
  static const GLenum k[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                             GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                             GL_ONE_MINUS_DST_COLOR};
  return f < sizeof k / sizeof *k ? k[f] : GL_ONE;
}

// Sets both the on and the off case of each state, because GL state carries over from the draw
// before.
void ApplyStates(const d3d9standin::IndexedDraw& d) {
  if (State(d, D3DRS_ALPHABLENDENABLE, FALSE)) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(State(d, D3DRS_SRCBLEND, D3DBLEND_ONE)),
                BlendFactor(State(d, D3DRS_DESTBLEND, D3DBLEND_ZERO)));
    const DWORD op = State(d, D3DRS_BLENDOP, D3DBLENDOP_ADD);
    glBlendEquation(op == D3DBLENDOP_REVSUBTRACT ? GL_FUNC_REVERSE_SUBTRACT
                    : op == D3DBLENDOP_SUBTRACT  ? GL_FUNC_SUBTRACT
                                                 : GL_FUNC_ADD);
  } else {
    glDisable(GL_BLEND);
  }
  // Direct3D 9 names the winding as seen on the screen, as GL does with
  // its front faces counter-clockwise.
  const DWORD cull = State(d, D3DRS_CULLMODE, D3DCULL_CCW);
  glFrontFace(GL_CCW);
  if (cull == D3DCULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // Direct3D names the winding to drop. Counter-clockwise triangles are GL's front faces here,
    // so D3DCULL_CCW culls the front.
    glCullFace(cull == D3DCULL_CCW ? GL_FRONT : GL_BACK);
  }
  if (State(d, D3DRS_ZENABLE, D3DZB_TRUE) != D3DZB_FALSE) {
    glEnable(GL_DEPTH_TEST);
    // Both lists run in the same order, D3DCMP from 1 and GL from GL_NEVER: D3DCMP_LESSEQUAL is 4,
    // and GL_NEVER + 3 is GL_LEQUAL.
    glDepthFunc(GL_NEVER + State(d, D3DRS_ZFUNC, D3DCMP_LESSEQUAL) - 1);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(State(d, D3DRS_ZWRITEENABLE, TRUE) ? GL_TRUE : GL_FALSE);
  const DWORD mask = State(d, D3DRS_COLORWRITEENABLE, 0xF);
  // Bits 0 to 3 are red, green, blue and alpha, so a mask of 7 leaves alpha untouched.
  glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
}

void BindStage(const d3d9standin::IndexedDraw& d, UINT stage, std::vector<GLuint>* made);

// Goes by the samplers the linked program really uses and asks the constant table for the register
// of each, which serves as both texture stage and texture unit. The program must be current, as
// glUniform1i acts on the one in use.
void BindTextures(GLuint program, const d3d9standin::IndexedDraw& d, ID3DXConstantTable* table,
                  std::vector<GLuint>* made) {
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint u = 0; u < count; ++u) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, u, sizeof name, nullptr, &size, &type, name);
    if (type != GL_SAMPLER_2D) continue;
    D3DXHANDLE h = Lookup(table, name);
    D3DXCONSTANT_DESC desc;
    UINT n = 1;
    if (!h || table->GetConstantDesc(h, &desc, &n) < 0 || desc.RegisterIndex >= 8) continue;
    BindStage(d, desc.RegisterIndex, made);
    glUniform1i(glGetUniformLocation(program, name), static_cast<GLint>(desc.RegisterIndex));
  }
  glActiveTexture(GL_TEXTURE0);
}

// Stage `stage`'s texture of the draw on texture unit `stage`, with the
// filters and wrap modes the draw was made with.
void BindStage(const d3d9standin::IndexedDraw& d, UINT stage, std::vector<GLuint>* made) {
  d3d9standin::TextureDesc t;
  GLuint id = 0;
  glGenTextures(1, &id);
  // Handed to the caller, who deletes the textures once the draw is made.
  made->push_back(id);
  glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(GL_TEXTURE_2D, id);
  // With no texture, or one in another format, the GL texture gets no image; it is then incomplete
  // and samples as opaque black.
  if (d.textures[stage] && d3d9standin::DescribeTexture(d.textures[stage], &t) &&
      (t.format == D3DFMT_A8R8G8B8 || t.format == D3DFMT_X8R8G8B8)) {
    // The row length counts pixels, not bytes: a pitch of 512 is 128 pixels even if the texture is
    // 100 wide. It goes back to 0 below, since it would otherwise apply to later uploads too.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, t.pitch / 4);
    // Rows go up unflipped: the first row lands at coordinate 0, which is where Direct3D has the
    // top of a texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, t.bytes.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (t.format == D3DFMT_X8R8G8B8) {
      // The fourth byte of X8R8G8B8 carries no alpha, so the shader is given 1 instead.
      const GLint one[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, one);
    }
  }
  auto sampler = [&](DWORD type, DWORD missing) {
    auto it = d.samplerStates.find({stage, type});
    return it == d.samplerStates.end() ? missing : it->second;
  };
  const GLint mag = sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT) == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
  // Only level 0 is uploaded, so the filter must be one without mipmaps; GL's default one would
  // leave the texture incomplete.
  const GLint min = sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT) == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
  auto wrap = [](DWORD a) {
    return a == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : a == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT;
  };
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP)));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(sampler(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP)));
}

// Connects each attribute location with the vertex element of the same usage and usage index. The
// pointers refer to the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the vertices
// have to be bound first.
void BindVertices(const Linked& l, const d3d9standin::IndexedDraw& d) {
  for (GLuint loc = 0; loc < l.inputs.size(); ++loc) {
    const d3d9standin::DeclarationElement* e = nullptr;
    for (const auto& el : d.elements)
      if (el.usage == l.inputs[loc].first && el.usageIndex == l.inputs[loc].second) e = &el;
    if (!e) {
      glDisableVertexAttribArray(loc);
      // An input the vertices do not supply reads as (0, 0, 0, 1).
      glVertexAttrib4f(loc, 0, 0, 0, 1);
      continue;
    }
    glEnableVertexAttribArray(loc);
    const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(e->offset));
    // D3DDECLTYPE_FLOAT1 to FLOAT4 are 0 to 3, so the type plus one is the number of components. A
    // D3DCOLOR lies in memory as blue, green, red, alpha and is scaled to 0..1; other types are
    // read as four bytes with values 0 to 255.
    if (e->type <= D3DDECLTYPE_FLOAT4)
      glVertexAttribPointer(loc, e->type + 1, GL_FLOAT, GL_FALSE, d.stride, at);
    else if (e->type == D3DDECLTYPE_D3DCOLOR)
      glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, d.stride, at);
    else
      glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, d.stride, at);
  }
}

GLenum PrimitiveOf(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    // Covers D3DPT_TRIANGLELIST.
    default: return GL_TRIANGLES;
  }
}

}  // namespace

Picture ReplayD3D9Draws(const std::vector<d3d9standin::IndexedDraw>& draws,
                        const std::vector<D3D9ReplayProgram>& programs, std::string* error) {
  error->clear();
  Picture none;
  if (draws.empty()) {
    *error = "no draws";
    return none;
  }
  d3d9standin::SurfaceInfo target;
  // The first draw's target gives the size and starting pixels for the whole replay, so all draws
  // passed in should share it.
  if (!d3d9standin::DescribeSurface(draws[0].target, &target)) {
    *error = "the draws' target is gone";
    return none;
  }
  const int w = static_cast<int>(target.desc.Width), h = static_cast<int>(target.desc.Height);
  GLuint fbo = 0, colour = 0, depth = 0, vao = 0, buffers[4] = {};
  glGenFramebuffers(1, &fbo);
  glGenTextures(1, &colour);
  glGenRenderbuffers(1, &depth);
  glGenVertexArrays(1, &vao);
  glGenBuffers(4, buffers);
  // The target's memory, rows from the top, as the frame's start.
  std::vector<std::uint8_t> rows(static_cast<size_t>(w) * h * 4);
  // GL's first row is the bottom one, so row y goes to h - 1 - y: of 480 rows, row 0 becomes row
  // 479. The copy also drops the padding of the pitch.
  for (int y = 0; y < h; ++y)
    std::memcpy(&rows[static_cast<size_t>(h - 1 - y) * w * 4], &target.bytes[static_cast<size_t>(y) * target.pitch],
                static_cast<size_t>(w) * 4);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  glDisable(GL_SCISSOR_TEST);
  // glClear obeys the depth mask and the scissor test, so both are put right before the clear.
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBindVertexArray(vao);
  // Direct3D 9 keeps depths from 0 to w and clips the rest.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);

  // Keyed by the vertex shader alone: draws that share one are taken to share the pixel program as
  // well.
  std::map<IDirect3DVertexShader9*, Linked> linked;
  for (const d3d9standin::IndexedDraw& d : draws) {
    // Looked up for every draw, even when the program is already linked, because the constant
    // tables are needed each time. It stays null only for shaders not in the list; those go
    // through LinkAssembly(), which sets `assembly`, so the branch below that uses `p` has one.
    const D3D9ReplayProgram* p = nullptr;
    for (const auto& candidate : programs)
      if (candidate.vertexShader == d.vertexShader) p = &candidate;
    if (!linked.count(d.vertexShader) &&
        !(p ? Link(*p, &linked[d.vertexShader], error) : LinkAssembly(d, &linked[d.vertexShader], error)))
      break;
    const Linked& l = linked[d.vertexShader];
    // Has to come before the uniform uploads, which act on the current program.
    glUseProgram(l.program);
    std::vector<GLuint> textures;
    if (l.assembly) {
      // The register files are the programs' interface.
      glUniform4fv(glGetUniformLocation(l.program, "vc"), 256, d.vertexRegisters.f[0].data());
      // Uploads all 32 registers in one go. If the linker dropped the array, its location is -1
      // and GL ignores the call.
      glUniform4fv(glGetUniformLocation(l.program, "pc"), 32, d.pixelRegisters.f[0].data());
      for (int stage : l.samplers) {
        BindStage(d, static_cast<UINT>(stage), &textures);
        glUniform1i(glGetUniformLocation(l.program, ("s" + std::to_string(stage)).c_str()), stage);
      }
      glActiveTexture(GL_TEXTURE0);
    } else {
      FeedBlock(l.program, "_GlobalVS", 0, p->vertexTable, d.vertexRegisters, buffers[0]);
      FeedBlock(l.program, "_GlobalPS", 1, p->pixelTable, d.pixelRegisters, buffers[1]);
      BindTextures(l.program, d, p->pixelTable, &textures);
    }
    ApplyStates(d);
    // Direct3D 9 puts pixel centres on whole coordinates, GL half a pixel
    // in; a sample on a left or top edge is inside on Direct3D 9, so the
    // picture moves a little further towards them.
    const float nudge = 1.f / 64.f;
    // Y is measured from the top in Direct3D and from the bottom in GL, so both the origin and the
    // half pixel change sign. A full 480-row viewport at 0, 0 starts at x = 0.484375, y =
    // -0.484375; plain glViewport takes only whole numbers.
    glViewportIndexedf(0, d.viewport.X + 0.5f - nudge,
                       static_cast<float>(h - d.viewport.Y - d.viewport.Height) - 0.5f + nudge,
                       static_cast<float>(d.viewport.Width), static_cast<float>(d.viewport.Height));
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ARRAY_BUFFER, d.vertexBytes.size(), d.vertexBytes.data(), GL_STREAM_DRAW);
    // This binding is stored in the vertex array object, which must therefore be bound already.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, d.indices.size() * 4, d.indices.data(), GL_STREAM_DRAW);
    BindVertices(l, d);
    glDrawElements(PrimitiveOf(d.type), static_cast<GLsizei>(d.indices.size()), GL_UNSIGNED_INT, nullptr);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  }
  // Read while the framebuffer is still bound. If a draw could not be linked, the partial picture
  // is dropped.
  Picture picture = error->empty() ? ReadGLPixels(0, 0, w, h) : none;
  // A GL error is added after the pixels were read, so a picture may come back together with a
  // message; callers have to look at `error` too.
  if (const GLenum e = glGetError()) *error += " GL error " + std::to_string(e);
  // Back to GL's default depth range, so that later drawing in the same context is not affected.
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  // A draw that failed early left an entry with program 0, which glDeleteProgram ignores.
  for (auto& [shader, l] : linked) glDeleteProgram(l.program);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glUseProgram(0);
  glDeleteBuffers(4, buffers);
  glDeleteVertexArrays(1, &vao);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &colour);
  glDeleteFramebuffers(1, &fbo);
  return picture;
}

}  // namespace qdtest
