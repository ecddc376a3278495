/*
 * Installs the crash handlers first; an escaping exception ends in FatalErrorBox.
 */
#include "framework/app/fatal.h"
#include "framework/app/real_main.h"

int main(int argc, char** argv) {
  InstallCrashHandlers();
  try {
    return RealMain(argc, argv);
  } catch (...) {
    FatalErrorBox();
  }
}
