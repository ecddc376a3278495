/*
 * Stands in for parts of D3DX without rendering or compiling anything. Effects are found by a text
 * search for technique names, enforce the Begin, BeginPass, EndPass, End order and log their calls
 * to a shared list that callers read back, while one-shot faults set beforehand are used up by the
 * next effect creation. Shader compilation scans the source, keeps the constants the entry point
 * reads and hands out a token-only program with a constant table, which packs values into device
 * registers. Assembly embeds the source text in the code, and AssemblyText gets it out again.
 */
#include "d3dx9/d3dx9.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "d3dx9/standin.h"

namespace d3dx9standin {
namespace {

// An integer register's value from a shader default or a caller's number;
// values outside the range (or not numbers) are held at its ends (or 0).
int SaturatedInt(double v) {
  // Only a NaN differs from itself. The range tests must come before the cast, because converting
  // an out-of-range double to int is undefined: 3e9 gives 2147483647, and -2.7 is cut to -2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Guards the call log and both one-shot faults below. It is not recursive, so nothing that holds
// it may call Record.
std::mutex g_mutex;
std::vector<EffectCall> g_calls;
// When the log reaches 65536 entries the oldest 32768 are dropped, so the erase cost is paid once
// in many calls rather than at each one.
constexpr std::size_t kMaxCalls = 1 << 16;
HRESULT g_failCreate = D3D_OK;
bool g_noTechnique = false;
// Atomic because it is changed and read without g_mutex. Reset leaves it alone, so effects that
// outlive a Reset are still counted.
std::atomic<int> g_alive{0};

// The effect pointer is stored only to tell effects apart. It stays in the log after the effect is
// deleted, so it must not be dereferenced from there. A matrix is copied, so the caller's may
// change afterwards.
void Record(const ID3DXEffect* effect, std::string what, const D3DXMATRIX* m = nullptr) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EffectCall call{effect, std::move(what), {}};
  if (m) call.matrix = *m;
  // The log keeps the latest calls only: a long run with effects would
  // otherwise grow it by every draw's calls without end.
  if (g_calls.size() >= kMaxCalls) g_calls.erase(g_calls.begin(), g_calls.begin() + kMaxCalls / 2);
  g_calls.push_back(std::move(call));
}

class Buffer final : public ID3DXBuffer {
 public:
  explicit Buffer(std::string text) : text_(std::move(text)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void* GetBufferPointer() override { return text_.data(); }
  // Counts the terminating zero, which std::string keeps after its text, so the buffer can be read
  // as a C string.
  DWORD GetBufferSize() override { return static_cast<DWORD>(text_.size() + 1); }

 private:
  std::string text_;
  // Starts at 1: that reference belongs to whoever receives the new object, and the Release that
  // brings the count to 0 deletes it.
  ULONG refs_ = 1;
};

class Effect final : public ID3DXEffect {
 public:
  explicit Effect(std::vector<std::string> techniques) : techniques_(std::move(techniques)) { ++g_alive; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Logged before the delete, while the object is still alive.
      Record(this, "Release");
      --g_alive;
      delete this;
    }
    return left;
  }
  // The handle is the address of the stored name. techniques_ is not changed after construction,
  // so the handle is valid as long as the effect is.
  D3DXHANDLE GetTechnique(UINT index) override {
    return index < techniques_.size() ? techniques_[index].c_str() : nullptr;
  }
  HRESULT SetTechnique(D3DXHANDLE technique) override {
    for (const std::string& t : techniques_) {
      // Compares addresses, not text: only a handle from GetTechnique of this same effect matches,
      // and a caller's own string with the same name is refused.
      if (technique == t.c_str()) {
        current_ = technique;
        Record(this, "SetTechnique " + t);
        return D3D_OK;
      }
    }
    return D3DERR_INVALIDCALL;
  }
  HRESULT Begin(UINT* passes, DWORD) override {
    // Needs a technique chosen by SetTechnique and no Begin still open. An effect created without
    // techniques can therefore never begin.
    if (!current_ || begun_) return D3DERR_INVALIDCALL;
    begun_ = true;
    if (passes) *passes = 1;
    Record(this, "Begin");
    return D3D_OK;
  }
  HRESULT BeginPass(UINT pass) override {
    // One pass is reported for every technique, so 0 is the only valid index, and passes cannot
    // nest.
    if (!begun_ || inPass_ || pass != 0) return D3DERR_INVALIDCALL;
    inPass_ = true;
    Record(this, "BeginPass " + std::to_string(pass));
    return D3D_OK;
  }
  HRESULT EndPass() override {
    if (!inPass_) return D3DERR_INVALIDCALL;
    inPass_ = false;
    Record(this, "EndPass");
    return D3D_OK;
  }
  HRESULT End() override {
    // A pass that is still open must be closed by EndPass first.
    if (!begun_ || inPass_) return D3DERR_INVALIDCALL;
    begun_ = false;
    Record(this, "End");
    return D3D_OK;
  }
  HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
    // The parameter is used as a zero-terminated name and is not looked up in the effect, so any
    // non-null name succeeds and is logged.
    if (!parameter || !matrix) return D3DERR_INVALIDCALL;
    Record(this, std::string("SetMatrix ") + parameter, matrix);
    return D3D_OK;
  }

 private:
  // Private, so that outside code cannot delete an effect directly and must go through Release,
  // which keeps g_alive right.
  ~Effect() override = default;

  std::vector<std::string> techniques_;
  D3DXHANDLE current_ = nullptr;
  bool begun_ = false;
  bool inPass_ = false;
  ULONG refs_ = 1;
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The names following the keyword "technique" (as a whole word).
std::vector<std::string> Techniques(const std::string& text) {
  // Each occurrence is checked on both sides to be a whole word, then the identifier after it is
  // taken. "technique T0 { } mytechnique X" gives only T0.
  static const std::string kKeyword = "technique";
  std::vector<std::string> names;
  for (size_t at = text.find(kKeyword); at != std::string::npos; at = text.find(kKeyword, at + 1)) {
    if (at > 0 && IsNameChar(text[at - 1])) continue;
    size_t p = at + kKeyword.size();
    if (p < text.size() && IsNameChar(text[p])) continue;  // "technique9" and the like
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    const size_t start = p;
    while (p < text.size() && IsNameChar(text[p])) ++p;
    // A technique without a name, as in "technique {", adds nothing.
    if (p > start) names.push_back(text.substr(start, p - start));
  }
  return names;
}

}  // namespace

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_failCreate = D3D_OK;
  g_noTechnique = false;
}

std::vector<EffectCall> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

int EffectsAlive() { return g_alive; }

// Holds until a D3DXCreateEffect call that passes an effect pointer uses it up. Passing D3D_OK
// cancels a fault that is still waiting.
void FailNextCreateEffect(HRESULT result) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failCreate = result;
}

void NextEffectWithoutTechnique() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_noTechnique = true;
}

}  // namespace d3dx9standin

using namespace d3dx9standin;

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  std::memset(out->m, 0, sizeof out->m);
  for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
  return out;
}

// Written for row vectors, with the translation in the last row. With l = 0 and r = 800, m[0][0]
// is 0.0025 and m[3][0] is -1, so x = 0 maps to -1 and x = 800 to 1. Depth runs from 0 at z = -zn
// to 1 at z = -zf. Each pair of bounds must differ, or a division by zero results.
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  D3DXMatrixIdentity(out);
  out->m[0][0] = 2.0f / (r - l);
  out->m[1][1] = 2.0f / (t - b);
  out->m[2][2] = 1.0f / (zn - zf);
  out->m[3][0] = (l + r) / (l - r);
  out->m[3][1] = (t + b) / (b - t);
  out->m[3][2] = zn / (zn - zf);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // Bounds symmetric about the origin make the x and y translation terms zero.
  return D3DXMatrixOrthoOffCenterRH(out, -w / 2, w / 2, -h / 2, h / 2, zn, zf);
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO*, ID3DXInclude*,
                         DWORD, ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors) {
  if (errors) *errors = nullptr;
  if (!effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  bool noTechnique = false;
  {
    std::lock_guard<std::mutex> lock(d3dx9standin::g_mutex);
    // The injected failure comes before the device and data checks and is cleared as it is
    // returned. g_noTechnique is not touched on this path, so it waits for the following call.
    if (g_failCreate != D3D_OK) {
      const HRESULT r = g_failCreate;
      g_failCreate = D3D_OK;
      return r;
    }
    noTechnique = g_noTechnique;
    // Used up here even if the checks below then reject the call.
    g_noTechnique = false;
  }
  if (!device || (!data && length > 0)) return D3DERR_INVALIDCALL;
  const std::string text(static_cast<const char*>(data), length);
  std::vector<std::string> techniques = Techniques(text);
  if (techniques.empty()) {
    if (errors) *errors = new Buffer("effect(1,1): error X3501: no technique in the effect\n");
    return D3DXERR_INVALIDDATA;
  }
  // Applied after the check for an empty list, so creation succeeds but GetTechnique answers null
  // for every index.
  if (noTechnique) techniques.clear();
  *effect = new Effect(std::move(techniques));
  return D3D_OK;
}

// ---- Shader compilation and constant tables ----

#include <fstream>
#include <iterator>

#include "d3dx9/hlsl_scan.h"
#include "win32/library.h"

namespace d3dx9standin {
namespace {

std::atomic<int> g_tablesAlive{0};

class CodeBuffer final : public ID3DXBuffer {
 public:
  explicit CodeBuffer(std::vector<DWORD> code) : code_(std::move(code)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void* GetBufferPointer() override { return code_.data(); }
  // In bytes, without a terminator: a program of two tokens reports 8.
  DWORD GetBufferSize() override { return static_cast<DWORD>(code_.size() * sizeof(DWORD)); }

 private:
  std::vector<DWORD> code_;
  ULONG refs_ = 1;
};

// Holds top-level constants and their members in one flat list, where parent is the index of the
// enclosing entry, or negative at the top level. A handle is the address of an entry's path text,
// so the list must not change after construction; handles and the pointers given out in
// descriptions last as long as the table.
class ConstantTable final : public ID3DXConstantTable {
 public:
  ConstantTable(std::vector<ScannedConstant> constants, bool vertex, DWORD version)
      : constants_(std::move(constants)), vertex_(vertex), version_(version) {
    ++g_tablesAlive;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      --g_tablesAlive;
      delete this;
    }
    return left;
  }
  HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    UINT top = 0;
    // Members are left out of the count, which matches the indices GetConstant accepts with a null
    // parent.
    for (const auto& c : constants_) top += c.parent < 0 ? 1 : 0;
    *desc = D3DXCONSTANTTABLE_DESC{"headless shader compiler", version_, top};
    return D3D_OK;
  }
  HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* desc, UINT* count) override {
    const int i = find(handle);
    if (i < 0 || !desc) return D3DERR_INVALIDCALL;
    const ScannedConstant& c = constants_[i];
    // An elements value of 0 means the constant is not an array and counts as one. A float4x4
    // array of 2 has 4 * 4 * 2 = 32 scalars, reported as 128 bytes.
    const UINT scalars = c.rows * c.columns * (c.elements ? c.elements : 1);
    *desc = D3DXCONSTANT_DESC{c.path.c_str(),
                              static_cast<D3DXREGISTER_SET>(c.set),
                              c.registerIndex,
                              c.registerCount,
                              static_cast<D3DXPARAMETER_CLASS>(c.cls),
                              static_cast<D3DXPARAMETER_TYPE>(c.type),
                              c.rows,
                              c.columns,
                              c.elements ? c.elements : 1,
                              c.members,
                              scalars * 4,
                              c.defaults.empty() ? nullptr : c.defaults.data()};
    if (count) *count = 1;
    return D3D_OK;
  }
  D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
    // A null parent becomes -1, the value compared with the parent of top-level entries. An
    // unknown parent must be refused here, because find also answers -1 for it and the top-level
    // constants would be listed instead.
    const int p = parent ? find(parent) : -1;
    if (parent && p < 0) return nullptr;
    UINT n = 0;
    for (const auto& c : constants_) {
      if (c.parent != p) continue;
      if (n++ == index) return c.path.c_str();
    }
    return nullptr;
  }
  D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) override {
    if (!name) return nullptr;
    std::string path = name;
    if (parent) {
      const int p = find(parent);
      if (p < 0) return nullptr;
      // Paths join members with a dot and array elements without one: parent "lights[0]" with
      // "color" gives "lights[0].color", and parent "lights" with "[1]" gives "lights[1]".
      path = constants_[p].path + (name[0] == '[' ? "" : ".") + name;
    }
    for (const auto& c : constants_)
      if (c.path == path) return c.path.c_str();
    return nullptr;
  }
  HRESULT SetDefaults(IDirect3DDevice9* device) override {
    if (!device) return D3DERR_INVALIDCALL;
    for (const auto& c : constants_) {
      // Only top-level entries that have defaults are written; members are passed over.
      if (c.parent >= 0 || c.defaults.empty()) continue;
      std::vector<double> v(c.defaults.begin(), c.defaults.end());
      write(device, c, v);
    }
    return D3D_OK;
  }
  HRESULT SetBoolArray(IDirect3DDevice9* device, D3DXHANDLE h, const BOOL* values, UINT count) override {
    return set(device, h, values, count);
  }
  HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE h, const int* values, UINT count) override {
    return set(device, h, values, count);
  }
  HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE h, const float* values, UINT count) override {
    return set(device, h, values, count);
  }

 private:
  int find(D3DXHANDLE h) const {
    if (!h) return -1;
    // Handles given out by this table are matched by address first. The second loop compares text,
    // so a caller may also pass a plain path such as "lights[0].color" as the handle.
    for (size_t i = 0; i < constants_.size(); ++i)
      if (constants_[i].path.c_str() == h) return static_cast<int>(i);
    for (size_t i = 0; i < constants_.size(); ++i)
      if (constants_[i].path == h) return static_cast<int>(i);
    return -1;
  }
  // Common path of the three array setters. Values go through double, which holds every 32-bit int
  // and float exactly, so write needs only one version.
  template <class T>
  HRESULT set(IDirect3DDevice9* device, D3DXHANDLE h, const T* values, UINT count) {
    const int i = find(h);
    if (!device || i < 0 || (!values && count)) return D3DERR_INVALIDCALL;
    const ScannedConstant& c = constants_[i];
    // Samplers have no constant registers to write, and a struct has no single layout for a flat
    // array; its members are set one at a time.
    if (c.set == RegisterSet::Sampler || c.cls == ConstantClass::Struct) return D3DERR_INVALIDCALL;
    std::vector<double> v(values, values + count);
    return write(device, c, v);
  }
  // Packs the values into the constant's registers: one register per
  // element (a column or a row of a matrix); bool registers take one value
  // each.  Values beyond the constant's registers are dropped.  A matrix's
  // values are read row after row whatever its packing, as D3DX reads an
  // array given for a matrix: a column-major matrix (the default) is
  // transposed into its registers, one column each.
  HRESULT write(IDirect3DDevice9* device, const ScannedConstant& c, const std::vector<double>& given) {
    // Having nothing to write counts as success, and the device is not called.
    if (c.registerCount == 0 || given.empty()) return D3D_OK;
    std::vector<double> columns;
    if (c.cls == ConstantClass::MatrixColumns && c.set == RegisterSet::Float4) {
      // Walks each matrix column by column. A 2-row, 3-column matrix given as 1 2 3 4 5 6 becomes
      // 1 4 2 5 3 6, which fills three registers with (1,4), (2,5) and (3,6).
      const size_t size = static_cast<size_t>(c.rows) * c.columns;
      for (size_t m = 0; m * size < given.size(); ++m)
        for (unsigned col = 0; col < c.columns; ++col)
          for (unsigned row = 0; row < c.rows; ++row) {
            // Missing values of an incomplete matrix become 0, so the values that were given still
            // land in their proper places: 1 2 3 4 for that matrix gives (1,4), (2,0), (3,0).
            const size_t k = m * size + static_cast<size_t>(row) * c.columns + col;
            columns.push_back(k < given.size() ? given[k] : 0.0);
          }
    }
    const std::vector<double>& v = columns.empty() ? given : columns;
    if (c.set == RegisterSet::Bool) {
      std::vector<BOOL> b;
      for (size_t k = 0; k < v.size() && k < c.registerCount; ++k) b.push_back(v[k] != 0.0);
      const UINT n = static_cast<UINT>(b.size());
      return vertex_ ? device->SetVertexShaderConstantB(c.registerIndex, b.data(), n)
                     : device->SetPixelShaderConstantB(c.registerIndex, b.data(), n);
    }
    // How many values go into one register: the height of a column for column-major matrices,
    // otherwise the length of a row.
    const unsigned width = c.cls == ConstantClass::MatrixColumns ? c.rows
                           : c.cls == ConstantClass::MatrixRows  ? c.columns
                                                                 : c.columns;
    const unsigned perRegister = width ? width : 1;
    // Rounds up so that a partly filled last register is written too, then limits the count to the
    // constant's own registers. Seven values of a float3 array need (7 + 2) / 3 = 3 registers.
    const UINT registers = std::min<UINT>(c.registerCount, static_cast<UINT>((v.size() + perRegister - 1) / perRegister));
    if (c.set == RegisterSet::Int4) {
      // Registers are four wide whatever the constant's width, so the target advances by 4 and the
      // source by perRegister. Components without a value stay 0.
      std::vector<int> data(registers * 4, 0);
      for (UINT r = 0; r < registers; ++r)
        for (unsigned k = 0; k < perRegister && r * perRegister + k < v.size(); ++k)
          data[r * 4 + k] = SaturatedInt(v[r * perRegister + k]);
      return vertex_ ? device->SetVertexShaderConstantI(c.registerIndex, data.data(), registers)
                     : device->SetPixelShaderConstantI(c.registerIndex, data.data(), registers);
    }
    // Same packing as for integers: a float3 takes components 0 to 2, and the fourth is sent as 0.
    std::vector<float> data(registers * 4, 0.f);
    for (UINT r = 0; r < registers; ++r)
      for (unsigned k = 0; k < perRegister && r * perRegister + k < v.size(); ++k)
        data[r * 4 + k] = static_cast<float>(v[r * perRegister + k]);
    return vertex_ ? device->SetVertexShaderConstantF(c.registerIndex, data.data(), registers)
                   : device->SetPixelShaderConstantF(c.registerIndex, data.data(), registers);
  }

  std::vector<ScannedConstant> constants_;
  bool vertex_;
  DWORD version_;
  ULONG refs_ = 1;
};

void SetErrors(ID3DXBuffer** errors, const std::string& text) {
  if (errors) *errors = new Buffer(text);
}

// "vs_3_0" -> 0xFFFE0300; "ps.2.0" (assembly) -> 0xFFFF0200; 0 when malformed.
DWORD VersionToken(const std::string& profile) {
  // Exactly six characters with the same separator twice. A profile such as "vs_2_a" gives 0,
  // because its minor version is not a digit from 0 to 4.
  if (profile.size() != 6 || (profile[2] != '_' && profile[2] != '.') || profile[4] != profile[2]) return 0;
  const std::string kind = profile.substr(0, 2);
  const char major = profile[3], minor = profile[5];
  if ((kind != "vs" && kind != "ps") || major < '1' || major > '3' || minor < '0' || minor > '4') return 0;
  // The high half tells the stage, 0xFFFE for vertex and 0xFFFF for pixel; the low half holds
  // major and minor, so 3.0 is 0x0300.
  return (kind == "vs" ? 0xFFFE0000u : 0xFFFF0000u) | (DWORD(major - '0') << 8) | DWORD(minor - '0');
}

// The body of function `name` in `text` (between its braces), or empty.
std::string FunctionBody(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool startsWord = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
    size_t k = at + name.size();
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    // Requiring "(" after optional spaces also proves that the name ends here: looking for "main"
    // skips "mainVS(".
    if (!startsWord || k >= text.size() || text[k] != '(') continue;
    int depth = 0;
    // Counts depth so that parentheses inside the parameter list do not end it early.
    for (; k < text.size(); ++k) {  // the parameter list
      if (text[k] == '(') ++depth;
      if (text[k] == ')' && --depth == 0) break;
    }
    // Moves past a return semantic such as ": COLOR" to the opening brace. Reaching ";" first
    // means there is no body here.
    size_t open = k + 1;
    while (open < text.size() && text[open] != '{' && text[open] != ';') ++open;
    if (open >= text.size() || text[open] != '{') continue;  // a call or a declaration
    depth = 0;
    for (size_t e = open; e < text.size(); ++e) {
      if (text[e] == '{') ++depth;
      // The returned text includes both outer braces. If they never balance, the search goes on
      // with the next occurrence of the name.
      if (text[e] == '}' && --depth == 0) return text.substr(open, e - open + 1);
    }
  }
  return "";
}

// The names an entry point reads: every identifier of its body and of the
// bodies of the functions it calls, at any depth.
std::vector<std::string> NamesUsedBy(const std::string& text, const std::string& entry,
                                     const std::vector<std::string>& functions) {
  std::vector<std::string> names, pending{entry}, visited;
  while (!pending.empty()) {
    const std::string f = pending.back();
    pending.pop_back();
    // Without this check, functions that call themselves or each other would keep the loop running
    // forever.
    if (std::find(visited.begin(), visited.end(), f) != visited.end()) continue;
    visited.push_back(f);
    const std::string body = FunctionBody(text, f);
    for (size_t i = 0; i < body.size();) {
      if (!(std::isalpha(static_cast<unsigned char>(body[i])) || body[i] == '_')) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < body.size() && (std::isalnum(static_cast<unsigned char>(body[e])) || body[e] == '_')) ++e;
      const std::string id = body.substr(i, e - i);
      i = e;
      // Called functions are queued, so their bodies are read later. If main calls Light and Light
      // reads color, color ends up in names as well.
      if (std::find(functions.begin(), functions.end(), id) != functions.end()) pending.push_back(id);
      // Names may repeat and include keywords and locals; the list is only searched, so this does
      // no harm.
      names.push_back(id);
    }
  }
  return names;
}

// Keeps the constants the entry point reads (and their members), as a
// compiler lists in a stage's table only what the stage uses; registers
// stay where the scan put them.
std::vector<ScannedConstant> ConstantsUsedBy(const std::string& text, const std::string& entry,
                                             const std::vector<std::string>& functions,
                                             const std::vector<ScannedConstant>& constants) {
  const std::vector<std::string> names = NamesUsedBy(text, entry, functions);
  std::vector<int> newIndex(constants.size(), -1);
  std::vector<ScannedConstant> kept;
  for (size_t i = 0; i < constants.size(); ++i) {
    // Climbs to the top-level constant, because a body names "lights", not "lights[0].color".
    // Members are thus kept or dropped together with their root.
    int root = static_cast<int>(i);
    while (constants[root].parent >= 0) root = constants[root].parent;
    if (std::find(names.begin(), names.end(), constants[root].path) == names.end()) continue;
    newIndex[i] = static_cast<int>(kept.size());
    kept.push_back(constants[i]);
    // Parent indices must follow the shortened list: if entry 0 is dropped, entry 1 becomes 0, and
    // a member whose parent was 1 now has parent 0. This needs every parent to stand before its
    // members in the scan's list.
    if (kept.back().parent >= 0) kept.back().parent = newIndex[kept.back().parent];
  }
  return kept;
}

}  // namespace

int ConstantTablesAlive() { return g_tablesAlive; }

void InstallLibrary() {
  // The casts drop the function types, so a caller that looks up one of these names must cast back
  // to the exact signature.
  win32standin::RegisterLibrary(
      "d3dx9_43.dll",
      {{"D3DXCompileShader", reinterpret_cast<FARPROC>(&D3DXCompileShader)},
       {"D3DXAssembleShader", reinterpret_cast<FARPROC>(&D3DXAssembleShader)},
       {"D3DXCompileShaderFromFileA", reinterpret_cast<FARPROC>(&D3DXCompileShaderFromFileA)},
       {"D3DXAssembleShaderFromFileA", reinterpret_cast<FARPROC>(&D3DXAssembleShaderFromFileA)}});
}

void RemoveLibrary() { win32standin::UnregisterLibrary("d3dx9_43.dll"); }

}  // namespace d3dx9standin

HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO*, ID3DXInclude*, const char* entryPoint,
                          const char* profile, DWORD, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          ID3DXConstantTable** constants) {
  using namespace d3dx9standin;
  if (shader) *shader = nullptr;
  if (errors) *errors = nullptr;
  if (constants) *constants = nullptr;
  if (!source || !entryPoint || !profile || !shader) return D3DERR_INVALIDCALL;
  const DWORD version = VersionToken(profile);
  // VersionToken also accepts the dotted assembly form, so "vs.2.0" has to be turned away here.
  if (!version || profile[2] != '_') {
    SetErrors(errors, std::string("error: invalid profile '") + profile + "'");
    return D3DXERR_INVALIDDATA;
  }
  ScanResult scan = ScanShaderText(source, length);
  if (!scan.ok) {
    SetErrors(errors, "shader(" + scan.error + ")");
    return D3DXERR_INVALIDDATA;
  }
  // The scan must list the entry point as a function. After this check the program is just the
  // version and end tokens, so its length says nothing about the source.
  if (std::find(scan.functions.begin(), scan.functions.end(), entryPoint) == scan.functions.end()) {
    SetErrors(errors, std::string("error: entry point '") + entryPoint + "' not found");
    return D3DXERR_INVALIDDATA;
  }
  *shader = new CodeBuffer({version, 0x0000FFFFu});
  if (constants) {
    // The table lists only what this entry point reads, so compiling one source for two entry
    // points can give different tables.
    std::vector<ScannedConstant> used =
        ConstantsUsedBy(std::string(source, length), entryPoint, scan.functions, scan.constants);
    *constants = new ConstantTable(std::move(used), (version >> 16) == 0xFFFE, version);
  }
  return D3D_OK;
}

std::string d3dx9standin::AssemblyText(const std::vector<DWORD>& code) {
  // Expects the layout D3DXAssembleShader writes: version, comment token, tag, then text. Code of
  // any other shape, including what D3DXCompileShader makes, gives an empty string.
  if (code.size() < 4 || (code[1] & 0xFFFFu) != 0xFFFEu || code[2] != kAssemblyTextTag) return {};
  // Bits 16 to 30 of a comment token hold its length in DWORDs, not counting the token itself.
  const size_t words = (code[1] >> 16) & 0x7FFFu;
  if (words < 1 || 2 + words > code.size()) return {};
  const char* text = reinterpret_cast<const char*>(&code[3]);
  // The tag takes one of the counted words, so the text has words - 1. The bound keeps the read
  // inside the comment even if no zero is found.
  return std::string(text, strnlen(text, (words - 1) * 4));
}

HRESULT D3DXAssembleShader(const char* source, UINT length, const D3DXMACRO*, ID3DXInclude*, DWORD,
                           ID3DXBuffer** shader, ID3DXBuffer** errors) {
  using namespace d3dx9standin;
  if (shader) *shader = nullptr;
  if (errors) *errors = nullptr;
  if (!source || !shader) return D3DERR_INVALIDCALL;
  // The first instruction names the version; comments and blank lines may come first.
  const std::string text(source, length);
  size_t i = 0;
  for (;;) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Here i may equal text.size(); compare then sees an empty piece and the loop ends.
    if (text.compare(i, 2, "//") == 0 || text.compare(i, 1, ";") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    break;
  }
  // A source that starts with #error fails on purpose, with that line as the message.
  if (text.compare(i, 6, "#error") == 0) {
    size_t e = text.find('\n', i);
    SetErrors(errors, "shader(line 1: " + text.substr(i, e == std::string::npos ? std::string::npos : e - i) + ")");
    return D3DXERR_INVALIDDATA;
  }
  const DWORD version = VersionToken(text.substr(i, 6));
  // Empty or comment-only source also ends up here, because the six characters asked for are then
  // an empty string.
  if (!version) {
    SetErrors(errors, "shader(line 1: expected a version such as vs.1.1 or ps.2.0)");
    return D3DXERR_INVALIDDATA;
  }
  // The code carries the program's text in a comment token tagged "TEXT",
  // so what runs it can read what it is.
  std::vector<DWORD> code{version, 0};
  code.push_back(kAssemblyTextTag);
  // Adds a zero byte and rounds up to whole DWORDs: 6 characters take 2 words, while 8 take 3.
  const size_t words = (text.size() + 4) / 4;  // with a terminating zero
  // The length field has 15 bits and must also count the tag.
  if (words + 1 > 0x7FFFu) {
    SetErrors(errors, "shader(line 1: the program is too long)");
    return D3DXERR_INVALIDDATA;
  }
  code.resize(code.size() + words, 0);
  std::memcpy(&code[3], text.data(), text.size());
  // Fills in the placeholder now that the length is known. For "vs.1.1" it is 2 text words plus
  // the tag, giving 0x0003FFFE, and the finished program has 6 DWORDs.
  code[1] = 0xFFFEu | (static_cast<DWORD>(words + 1) << 16);
  code.push_back(0x0000FFFFu);
  *shader = new CodeBuffer(std::move(code));
  return D3D_OK;
}

namespace {
bool ReadWhole(const char* file, std::string* out) {
  if (!file) return false;
  // Binary mode keeps the bytes and line ends as they are in the file. An empty file still counts
  // as read, and it is then up to the caller to judge the text.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
}  // namespace

HRESULT D3DXCompileShaderFromFileA(const char* file, const D3DXMACRO* defines, ID3DXInclude* include,
                                   const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** shader,
                                   ID3DXBuffer** errors, ID3DXConstantTable** constants) {
  std::string text;
  // Only a null name or a file that cannot be opened ends here; errors in the text are reported by
  // D3DXCompileShader.
  if (!ReadWhole(file, &text)) return D3DERR_NOTAVAILABLE;
  return D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), defines, include, entryPoint, profile,
                           flags, shader, errors, constants);
}

HRESULT D3DXAssembleShaderFromFileA(const char* file, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors) {
  std::string text;
  if (!ReadWhole(file, &text)) return D3DERR_NOTAVAILABLE;
  return D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), defines, include, flags, shader, errors);
}
