/*
 * Finds the D3DX shader compiler and assembler at run time, so that a missing library costs
 * shaders and not program start. Each wrapper call asks its lazy holder for the function pointer,
 * which is looked up on first use and kept. The function types come from decltype, which doesn't
 * evaluate its operand and so needs no import of the functions.
 */
#include "D3DXAccess.h"

#include <string>

#include "ILogger.h"
#include "os.h"
#include "win32/library.h"

namespace qd2video {
namespace {

// One lazily loaded D3DX function with its load-failed flag.
template <class Fn>
struct LazyFunction {
  const char* name;
  Fn fn = nullptr;
  // Remembers a failed lookup; without it each later call would try the library again and log the
  // same error.
  bool failed = false;

  Fn get() {
    if (fn || failed) return fn;
    const std::string library = std::string("d3dx9_") + "43" + ".dll";
    HMODULE module = LoadLibraryA(library.c_str());
    if (module) fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
    // Reached with null either when the library didn't load or when it lacks the name; both end
    // the same way.
    if (!fn) {
      failed = true;
      const std::string text = std::string("Could not load shader function ") + name + " from dll, shaders disabled";
      irr::os::Printer::log(text.c_str(), library.c_str(), irr::ELL_ERROR);
    }
    return fn;
  }
};

using CompileFn = decltype(&D3DXCompileShader);
using AssembleFn = decltype(&D3DXAssembleShader);
using CompileFileFn = decltype(&D3DXCompileShaderFromFileA);
using AssembleFileFn = decltype(&D3DXAssembleShaderFromFileA);

LazyFunction<CompileFn> g_compile{"D3DXCompileShader"};
LazyFunction<AssembleFn> g_assemble{"D3DXAssembleShader"};
// Taken like the others; nothing calls them.
LazyFunction<CompileFileFn> g_compileFile{"D3DXCompileShaderFromFileA"};
LazyFunction<AssembleFileFn> g_assembleFile{"D3DXAssembleShaderFromFileA"};

}  // namespace

HRESULT CallD3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                              const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** shader,
                              ID3DXBuffer** errors, ID3DXConstantTable** constants) {
  CompileFn fn = g_compile.get();
  // Zero equals S_OK, so the result alone doesn't show a missing function; the output pointers
  // stay as the caller set them.
  if (!fn) return 0;
  return fn(source, length, defines, include, entryPoint, profile, flags, shader, errors, constants);
}

HRESULT CallD3DXAssembleShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                               DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors) {
  AssembleFn fn = g_assemble.get();
  if (!fn) return 0;
  return fn(source, length, defines, include, flags, shader, errors);
}

// Fresh holders drop both pointer and failure flag, so the next call looks the function up again.
void ResetD3DXAccess() {
  g_compile = LazyFunction<CompileFn>{"D3DXCompileShader"};
  g_assemble = LazyFunction<AssembleFn>{"D3DXAssembleShader"};
  g_compileFile = LazyFunction<CompileFileFn>{"D3DXCompileShaderFromFileA"};
  g_assembleFile = LazyFunction<AssembleFileFn>{"D3DXAssembleShaderFromFileA"};
}

}  // namespace qd2video
