#include "d3dx9/d3dx9.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "d3dx9/standin.h"

namespace d3dx9standin {
namespace {

std::mutex g_mutex;
std::vector<EffectCall> g_calls;
HRESULT g_failCreate = D3D_OK;
bool g_noTechnique = false;
std::atomic<int> g_alive{0};

void Record(const ID3DXEffect* effect, std::string what, const D3DXMATRIX* m = nullptr) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EffectCall call{effect, std::move(what), {}};
  if (m) call.matrix = *m;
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
  DWORD GetBufferSize() override { return static_cast<DWORD>(text_.size() + 1); }

 private:
  std::string text_;
  ULONG refs_ = 1;
};

class Effect final : public ID3DXEffect {
 public:
  explicit Effect(std::vector<std::string> techniques) : techniques_(std::move(techniques)) { ++g_alive; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      Record(this, "Release");
      --g_alive;
      delete this;
    }
    return left;
  }
  D3DXHANDLE GetTechnique(UINT index) override {
    return index < techniques_.size() ? techniques_[index].c_str() : nullptr;
  }
  HRESULT SetTechnique(D3DXHANDLE technique) override {
    for (const std::string& t : techniques_) {
      if (technique == t.c_str()) {
        current_ = technique;
        Record(this, "SetTechnique " + t);
        return D3D_OK;
      }
    }
    return D3DERR_INVALIDCALL;
  }
  HRESULT Begin(UINT* passes, DWORD) override {
    if (!current_ || begun_) return D3DERR_INVALIDCALL;
    begun_ = true;
    if (passes) *passes = 1;
    Record(this, "Begin");
    return D3D_OK;
  }
  HRESULT BeginPass(UINT pass) override {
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
    if (!begun_ || inPass_) return D3DERR_INVALIDCALL;
    begun_ = false;
    Record(this, "End");
    return D3D_OK;
  }
  HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
    if (!parameter || !matrix) return D3DERR_INVALIDCALL;
    Record(this, std::string("SetMatrix ") + parameter, matrix);
    return D3D_OK;
  }

 private:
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
  static const std::string kKeyword = "technique";
  std::vector<std::string> names;
  for (size_t at = text.find(kKeyword); at != std::string::npos; at = text.find(kKeyword, at + 1)) {
    if (at > 0 && IsNameChar(text[at - 1])) continue;
    size_t p = at + kKeyword.size();
    if (p < text.size() && IsNameChar(text[p])) continue;  // "technique9" and the like
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    const size_t start = p;
    while (p < text.size() && IsNameChar(text[p])) ++p;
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
    if (g_failCreate != D3D_OK) {
      const HRESULT r = g_failCreate;
      g_failCreate = D3D_OK;
      return r;
    }
    noTechnique = g_noTechnique;
    g_noTechnique = false;
  }
  if (!device || (!data && length > 0)) return D3DERR_INVALIDCALL;
  const std::string text(static_cast<const char*>(data), length);
  std::vector<std::string> techniques = Techniques(text);
  if (techniques.empty()) {
    if (errors) *errors = new Buffer("effect(1,1): error X3501: no technique in the effect\n");
    return D3DXERR_INVALIDDATA;
  }
  if (noTechnique) techniques.clear();
  *effect = new Effect(std::move(techniques));
  return D3D_OK;
}
