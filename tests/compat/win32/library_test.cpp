// Run-time libraries by name over the in-process registry.
#include <gtest/gtest.h>

#include "win32/library.h"

namespace {

int Answer() { return 42; }

TEST(Library, ListedLibrariesAndTheirExportsAreFoundByName) {
  // The function is stored as a FARPROC and must be cast back to its own type before the call
  // below.
  win32standin::RegisterLibrary("Test_Lib.dll", {{"Answer", reinterpret_cast<FARPROC>(&Answer)}});
  HMODULE m = LoadLibraryA("test_lib.DLL");
  ASSERT_NE(m, nullptr) << "letter case is ignored";
  auto fn = reinterpret_cast<int (*)()>(GetProcAddress(m, "Answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(GetProcAddress(m, "answer"), nullptr) << "export names are exact";
  EXPECT_EQ(GetProcAddress(nullptr, "Answer"), nullptr);
  EXPECT_EQ(LoadLibraryA("other.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

  win32standin::UnregisterLibrary("TEST_LIB.dll");
  EXPECT_EQ(LoadLibraryA("test_lib.dll"), nullptr);
  // m outlives its library here, so the lookup has to cope with a handle whose registration is
  // gone.
  EXPECT_EQ(GetProcAddress(m, "Answer"), nullptr) << "an old handle answers nothing";
  // An empty export list is enough for a library to load, and a removed name can be registered
  // again.
  win32standin::RegisterLibrary("test_lib.dll", {});
  EXPECT_NE(LoadLibraryA("test_lib.dll"), nullptr);
}

}  // namespace
