#include "framework/app/fatal.h"
#include "framework/app/real_main.h"
#include "win32/crash.h"

int main(int argc, char** argv) {
  _set_se_translator(WriteCrashDump);
  compat::win32::SetCrashCatchAll(FatalErrorBox);
  try {
    return RealMain(argc, argv);
  } catch (...) {
    FatalErrorBox();
  }
}
