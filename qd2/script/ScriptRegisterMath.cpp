// The engine's value types and timer for scripts.  The classes are split
// over two translation units (values, transforms) to keep each compile
// small; this one registers them in their order.
#include "ScriptRegister.h"
#include "ScriptRegisterParts.h"

void ScriptRegisterMath(lua_State* L) {
  ScriptRegisterMathValues(L);
  ScriptRegisterMathTransforms(L);
}
