/*
 * Installs the crash handlers, runs AppMain and reports any escaping exception.
 */
#include "AppMain.h"

int main(int argc, char** argv) {
  InstallCrashHandlers();
  try {
    return AppMain(argc, argv);
  } catch (...) {
    ShowFatalError();
  }
}
