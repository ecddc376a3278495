#include <luabind/luabind.hpp>

#include "ScriptRegister.h"
#include "ScriptRegisterParts.h"
#include "qd2/platform/memory/SysMemInfo.h"

void ScriptRegisterScene(lua_State* L) {
  ScriptRegisterEnums(L);
  ScriptRegisterSystem(L);
  ScriptRegisterMath(L);
  ScriptRegisterVideo(L);
  ScriptRegisterMotions(L);
  RegisterMemInfo(L);
}
