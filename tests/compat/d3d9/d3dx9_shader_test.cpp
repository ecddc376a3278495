// The D3DX stand-in's shader compiler: declarations scanned into constant
// tables with registers in declaration order per set, struct and array
// paths, refusals with their line, and table writes landing in the
// device's registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3d9/standin.h"
#include "d3dx9/d3dx9.h"
#include "d3dx9/hlsl_scan.h"
#include "d3dx9/standin.h"
#include "win32/library.h"

namespace {

using d3dx9standin::RegisterSet;
using d3dx9standin::ScanShaderText;

// One expected row. index and count are in registers of the row's own set, so float and bool
// constants may both start at 0.
struct Expect {
  const char* path;
  RegisterSet set;
  unsigned index, count;
};

TEST(HlslScan, RegistersFollowDeclarationOrderWithinEachSet) {
  // Things that must take no register are mixed in: a declaration inside a comment, a static
  // variable, and a local inside main's nested braces.
  const std::string text =
      "// a comment with float4 x;\n"
      "struct Light { float4 colour; float3 dir; };\n"
      "uniform float4x4 world;\n"
      "bool lit;\n"
      "float4 palette[3];\n"
      "static float hidden = 3;\n"
      "int count;\n"
      "Light lights[2];\n"
      "sampler2D tex;\n"
      "row_major float3x4 bone;\n"
      "bool4 flags;\n"
      "float2 offset = {1, 2};\n"
      "float4 main(float4 p : POSITION) : COLOR0 { float4 local = p; { return local; } }\n";
  const auto r = ScanShaderText(text.data(), text.size());
  ASSERT_TRUE(r.ok) << r.error;
  // Float registers run on: world takes 0 to 3, palette 4 to 6, the two Lights 7 to 10 with colour
  // and dir one each, bone 11 to 13 for its three rows, offset 14. In the bool set every component
  // takes one, so lit is 0 and flags 1 to 4.
  const Expect want[] = {{"world", RegisterSet::Float4, 0, 4},       {"lit", RegisterSet::Bool, 0, 1},
                         {"palette", RegisterSet::Float4, 4, 3},     {"palette[2]", RegisterSet::Float4, 6, 1},
                         {"count", RegisterSet::Int4, 0, 1},         {"lights", RegisterSet::Float4, 7, 4},
                         {"lights[1]", RegisterSet::Float4, 9, 2},   {"lights[1].dir", RegisterSet::Float4, 10, 1},
                         {"tex", RegisterSet::Sampler, 0, 1},        {"bone", RegisterSet::Float4, 11, 3},
                         {"flags", RegisterSet::Bool, 1, 4},         {"offset", RegisterSet::Float4, 14, 1}};
  for (const Expect& e : want) {
    bool found = false;
    for (const auto& c : r.constants) {
      if (c.path != e.path) continue;
      found = true;
      EXPECT_EQ(c.set, e.set) << e.path;
      EXPECT_EQ(c.registerIndex, e.index) << e.path;
      EXPECT_EQ(c.registerCount, e.count) << e.path;
    }
    EXPECT_TRUE(found) << e.path;
  }
  for (const auto& c : r.constants) EXPECT_NE(c.path, "hidden") << "static variables are no constants";
  ASSERT_EQ(r.functions.size(), 1u);
  EXPECT_EQ(r.functions[0], "main");
}

// One text to refuse. message is searched for as a part of the error, so a row checks a line
// number only where its message spells one out.
struct Refusal {
  const char* name;
  const char* text;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal; failures then print the row's name instead of its bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Refusal keeps only a pointer, so this string has static storage and outlives the tests that read
// it.
const std::string kLongName = "float " + std::string(300, 'a') + ";";

class HlslRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(HlslRefusal, NamesTheLine) {
  const Refusal& c = GetParam();
  const auto r = ScanShaderText(c.text, std::strlen(c.text));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
}

// The register rows sit on the limit: float4x4 a[64] takes 64 * 4 = 256 float registers and bool4
// a[4] takes 4 * 4 = 16 bool registers, both accepted, and the error must name b, the first one
// too many. The row names become test names, so they must be unique and keep to letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Table, HlslRefusal,
    ::testing::Values(
        Refusal{"Error", "float a;\n#error stop: not here \n", "line 2: #error stop: not here"},
        Refusal{"UnknownType", "vec4 a;", "unknown type vec4"},
        Refusal{"ZeroArray", "float a[0];", "bad array size"},
        Refusal{"HugeArray", "float a[100000];", "bad array size"},
        Refusal{"TooManyFloatRegisters", "float4x4 a[64]; float4x4 b;", "too many registers for b"},
        Refusal{"TooManyBools", "bool4 a[4]; bool b;", "too many registers for b"},
        Refusal{"OpenStruct", "struct S { float x;", "unexpected end of text in struct"},
        Refusal{"OpenBody", "void main() { if (1) {", "unexpected end of text"},
        Refusal{"Unbalanced", "void main() { ) }", "unbalanced"},
        Refusal{"DeepNesting", "void main() {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{",
                "nesting too deep"},
        Refusal{"OpenComment", "float a; /* never closed", "unterminated comment"},
        Refusal{"Twice", "float a; int a;", "declared twice"},
        Refusal{"LongName", kLongName.c_str(),
                "name too long"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

class D3DXCompile : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d9standin::Configure(true);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 8;
    p.BackBufferHeight = 8;
    p.BackBufferCount = 1;
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &p, &device),
              D3D_OK);
  }
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
    // Both counters are read after the releases, so a reference that a test forgets to give back
    // shows up here.
    EXPECT_EQ(d3d9standin::GetStats().comAlive, 0);
    EXPECT_EQ(d3dx9standin::ConstantTablesAlive(), 0);
    d3d9standin::Configure(false);
  }
  // Compiles and then offers the code to CreateVertexShader, which has to accept a vs profile and
  // refuse any other, so each successful compile also checks that the code is marked with its
  // shader type. The caller owns the table and releases it; the code and error buffers are
  // released here.
  HRESULT compile(const std::string& text, const char* entry, const char* profile, ID3DXConstantTable** table,
                  std::string* errorText = nullptr) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShader(text.data(), (UINT)text.size(), nullptr, nullptr, entry, profile, 0, &code,
                                         &errors, table);
    if (errors && errorText) *errorText = static_cast<const char*>(errors->GetBufferPointer());
    if (errors) errors->Release();
    if (code) {
      EXPECT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader),
                std::string(profile).compare(0, 2, "vs") == 0 ? D3D_OK : D3DERR_INVALIDCALL);
      if (shader) shader->Release();
      // Cleared so that a later call that leaves it untouched cannot lead to a second release of
      // the old shader.
      shader = nullptr;
      code->Release();
    }
    return hr;
  }
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexShader9* shader = nullptr;
};

TEST_F(D3DXCompile, TableWritesLandInTheDeviceRegisters) {
  ID3DXConstantTable* t = nullptr;
  // The table lists what the entry point reads, through the functions it
  // calls too; "unread" is declared only, "r" is read by another entry.
  ASSERT_EQ(compile("float4 a; float4x4 m; struct S { float2 x; float y; }; S s; int4 n; bool b[3];\n"
                    "float2 d = {5, 6}; float4 unread; row_major float4x4 r;\n"
                    "float4 Moved(float4 p) { return mul(p, m) + s.y; }\n"
                    "float4 VS_pass1(float4 p : POSITION) : POSITION {\n"
                    "  return Moved(p) + a + float4(s.x, d) + n + (b[1] ? 1 : 0);\n}\n"
                    "float4 VS_other(float4 p : POSITION) : POSITION { return mul(p, r); }\n",
                    "VS_pass1", "vs_3_0", &t),
            D3D_OK);
  ASSERT_NE(t, nullptr);
  D3DXCONSTANTTABLE_DESC td;
  ASSERT_EQ(t->GetDesc(&td), D3D_OK);
  // a, d, n and b are read in VS_pass1 itself, m in Moved and s in both; s counts once although it
  // has two members.
  EXPECT_EQ(td.Constants, 6u);
  EXPECT_EQ(t->GetConstantByName(nullptr, "unread"), nullptr);
  EXPECT_EQ(t->GetConstantByName(nullptr, "r"), nullptr);
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // a holds c0, so m fills c1 to c4.
  EXPECT_EQ(t->SetFloatArray(device, t->GetConstantByName(nullptr, "m"), m, 16), D3D_OK);
  const float y = 9.f;
  D3DXHANDLE sy = t->GetConstantByName(t->GetConstantByName(nullptr, "s"), "y");
  ASSERT_NE(sy, nullptr);
  // Walking from the struct to its member and asking for the dotted path must give the same
  // handle.
  EXPECT_EQ(sy, t->GetConstantByName(nullptr, "s.y"));
  EXPECT_EQ(t->SetFloatArray(device, sy, &y, 1), D3D_OK);
  const int n[4] = {7, 8, 9, 10};
  EXPECT_EQ(t->SetIntArray(device, t->GetConstantByName(nullptr, "n"), n, 4), D3D_OK);
  // The handle covers one element, so the second value must not run on into b[2].
  const BOOL b[2] = {TRUE, TRUE};
  EXPECT_EQ(t->SetBoolArray(device, t->GetConstantByName(nullptr, "b[1]"), b, 2), D3D_OK);
  // Called last: d gets its initializer padded with zeros, while the values already written to m,
  // s.y, n and b[1] must survive.
  EXPECT_EQ(t->SetDefaults(device), D3D_OK);
  const auto s = d3d9standin::GetStats();
  // The array is read row after row; a column-major matrix keeps a column
  // in each register.
  EXPECT_EQ(s.vertexRegisters.f[1], (std::array<float, 4>{1, 5, 9, 13}));
  EXPECT_EQ(s.vertexRegisters.f[4], (std::array<float, 4>{4, 8, 12, 16}));
  EXPECT_EQ(s.vertexRegisters.f[6][0], 9.f) << "s.x at c5, s.y at c6";
  EXPECT_EQ(s.vertexRegisters.i[0], (std::array<int, 4>{7, 8, 9, 10}));
  EXPECT_EQ(s.vertexRegisters.b[0], FALSE);
  EXPECT_EQ(s.vertexRegisters.b[1], TRUE) << "b[1] takes one value";
  EXPECT_EQ(s.vertexRegisters.b[2], FALSE);
  EXPECT_EQ(s.vertexRegisters.f[7], (std::array<float, 4>{5, 6, 0, 0})) << "the declared default";
  D3DXCONSTANT_DESC d;
  UINT count = 1;
  ASSERT_EQ(t->GetConstantDesc(t->GetConstantByName(nullptr, "m"), &d, &count), D3D_OK);
  EXPECT_STREQ(d.Name, "m");
  EXPECT_EQ(d.RegisterSet, D3DXRS_FLOAT4);
  EXPECT_EQ(d.RegisterIndex, 1u);
  EXPECT_EQ(d.RegisterCount, 4u);
  EXPECT_EQ(d.Rows, 4u);
  EXPECT_EQ(t->GetConstantByName(nullptr, "missing"), nullptr);
  t->Release();
}

// A row-major matrix keeps a row in each register: the array as given.
TEST_F(D3DXCompile, RowMajorMatricesTakeARowARegister) {
  ID3DXConstantTable* t = nullptr;
  ASSERT_EQ(compile("row_major float4x4 r;\nfloat4 VS_pass1(float4 p : POSITION) : POSITION { return mul(p, r); }\n",
                    "VS_pass1", "vs_3_0", &t),
            D3D_OK);
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // r is the only constant and starts at c0; elements 0 to 3 go to c0 and 12 to 15 to c3. Kept by
  // columns, c0 would hold 1, 5, 9, 13.
  EXPECT_EQ(t->SetFloatArray(device, t->GetConstantByName(nullptr, "r"), m, 16), D3D_OK);
  const auto s = d3d9standin::GetStats();
  EXPECT_EQ(s.vertexRegisters.f[0], (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(s.vertexRegisters.f[3], (std::array<float, 4>{13, 14, 15, 16}));
  t->Release();
}

TEST_F(D3DXCompile, PixelTablesWritePixelRegisters) {
  ID3DXConstantTable* t = nullptr;
  ASSERT_EQ(compile("float4 c;\nfloat4 PS_pass1() : COLOR0 { return c; }\n", "PS_pass1", "ps_3_0", &t), D3D_OK);
  const float v[4] = {1, 2, 3, 4};
  EXPECT_EQ(t->SetFloatArray(device, t->GetConstantByName(nullptr, "c"), v, 4), D3D_OK);
  EXPECT_EQ(d3d9standin::GetStats().pixelRegisters.f[0], (std::array<float, 4>{1, 2, 3, 4}));
  // c is register 0 in its own set of registers, and the vertex register of the same number must
  // stay untouched on this fresh device.
  EXPECT_EQ(d3d9standin::GetStats().vertexRegisters.f[0], (std::array<float, 4>{0, 0, 0, 0}));
  t->Release();
}

TEST_F(D3DXCompile, FailuresGiveErrorText) {
  const struct {
    const char* text;
    const char* entry;
    const char* profile;
    const char* message;
  } cases[] = {{"void main() {}", "VS_pass1", "vs_3_0", "entry point 'VS_pass1' not found"},
               {"void main() {}", "main", "vs_9_0", "invalid profile"},
               {"#error shaders of another build\nvoid main() {}", "main", "vs_3_0",
                "#error shaders of another build"}};
  // The three rows fail at different points: a missing entry, a profile that does not exist, and a
  // text that the scan refuses. Each must give the same HRESULT, no table and a message in the
  // error buffer.
  for (const auto& c : cases) {
    ID3DXConstantTable* t = nullptr;
    std::string errors;
    EXPECT_EQ(compile(c.text, c.entry, c.profile, &t, &errors), D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

TEST_F(D3DXCompile, AssemblerChecksTheVersionLine) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  const std::string good = "; header\nvs.1.1\nmov oPos, v0\n";
  ASSERT_EQ(D3DXAssembleShader(good.data(), (UINT)good.size(), nullptr, nullptr, 0, &code, &errors), D3D_OK);
  ASSERT_NE(code, nullptr);
  // The version token: 0xFFFE marks a vertex shader, then one byte each for major 1 and minor 1.
  // The comment line before the version must not disturb it.
  EXPECT_EQ(static_cast<const DWORD*>(code->GetBufferPointer())[0], 0xFFFE0101u);
  code->Release();
  const std::string bad = "mov oPos, v0\n";
  EXPECT_EQ(D3DXAssembleShader(bad.data(), (UINT)bad.size(), nullptr, nullptr, 0, &code, &errors),
            D3DXERR_INVALIDDATA);
  ASSERT_NE(errors, nullptr);
  errors->Release();
}

TEST(D3DXLibrary, InstalledUnderItsDllName) {
  d3dx9standin::InstallLibrary();
  HMODULE m = LoadLibraryA("d3dx9_43.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "D3DXCompileShader")),
            reinterpret_cast<void*>(&D3DXCompileShader));
  d3dx9standin::RemoveLibrary();
  EXPECT_EQ(LoadLibraryA("d3dx9_43.dll"), nullptr);
  // Put back, as the registration outlasts this test.
  d3dx9standin::InstallLibrary();
}

// Assembled code carries its text, and a draw with the shader keeps the
// code, so what drew can be read back (the text whole, even when its
// length is a multiple of four and its terminating zero needs a word).
TEST_F(D3DXCompile, AssembledTextTravelsWithTheDraw) {
  // The first text has 25 characters, so its zero fits in the seventh word. The second has 20,
  // exactly five words, and needs a sixth for the zero.
  for (const std::string& text : {std::string("vs.1.1\nm4x4 oPos, v0, c0\n"), std::string("vs.1.1\nmov oD0, c1\n\n")}) {
    SCOPED_TRACE(text);
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(text.data(), (UINT)text.size(), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    const DWORD* words = static_cast<const DWORD*>(code->GetBufferPointer());
    const std::vector<DWORD> all(words, words + code->GetBufferSize() / 4);
    EXPECT_EQ(d3dx9standin::AssemblyText(all), text);
    ASSERT_EQ(device->CreateVertexShader(words, &shader), D3D_OK);
    // Released before the draw: the shader has to hold its own copy of the code for the text to be
    // found afterwards.
    code->Release();
    device->SetVertexShader(shader);
    const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::uint16_t indices[3] = {0, 1, 2};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetFVF(D3DFVF_XYZ);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, indices, D3DFMT_INDEX16, quad, 12);
    device->EndScene();
    const auto draws = d3d9standin::GetStats().indexedDraws;
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(d3dx9standin::AssemblyText(draws.back().vertexCode), text);
    // Unbound first, since a device holds a reference to its current shader and TearDown expects
    // nothing left alive.
    device->SetVertexShader(nullptr);
    shader->Release();
    shader = nullptr;
  }
  // Other code carries no text.
  EXPECT_EQ(d3dx9standin::AssemblyText({0xFFFE0101u, 0x0000FFFFu}), "");
  // The comment token announces two words but only one follows, so the reader must stop at the end
  // of the vector.
  EXPECT_EQ(d3dx9standin::AssemblyText({0xFFFE0101u, 0x0002FFFEu, 0x54584554u}), "");
}

}  // namespace
