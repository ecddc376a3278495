// Shared set-up of the render tests: a data archive written from the test's
// own entries, the tagged pool, a captured log, and the display device on
// either back end (OpenGL on SDL's offscreen driver, or the headless
// Direct3D 9 stand-in).
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "d3d9/standin.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "framework/system/log.h"
#include "picture/picture.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "support/archive/archive_fixture.h"

namespace qdtest {

// Every line the program prints (LogPrint reaches the debugger output;
// LogFile lines go only to the log file).
class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    SetDebugOutputObserver(&Observe);
  }
  ~LogCapture() { SetDebugOutputObserver(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Lines();
  }
  bool Has(const std::string& line) const {
    for (const std::string& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Observe(const char* text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(text);
  }
};

inline picturetool::Picture SolidPicture(int w, int h, picturetool::Rgba c) {
  picturetool::Picture p(w, h);
  p.Fill(0, 0, w, h, c);
  return p;
}

enum class Backend { kOpenGL, kDirect3D };

inline const char* BackendName(Backend b) { return b == Backend::kOpenGL ? "OpenGL" : "Direct3D"; }

// Opens the display device for `backend` with a window of w x h.
inline void OpenDisplay(Backend backend, int w, int h) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  g_DisplaySettings = DisplaySettings{};
  g_DisplaySettings.windowMode = 0;
  g_DisplaySettings.fullScreen = false;
  g_DisplaySettings.windowWidth = w;
  g_DisplaySettings.windowHeight = h;
  g_DisplaySettings.direct3d = backend == Backend::kDirect3D ? 1 : 0;
  d3d9standin::Configure(backend == Backend::kDirect3D);
  ASSERT_TRUE(CreateWindowAndDevice("render test", w, h, 0));
}

inline void CloseDisplay() {
  DestroyWindowAndDevice();
  d3d9standin::Configure(false);
  SDL_Quit();
}

inline void OpenArchive(const std::string& hint, const std::vector<ArchiveWriterEntry>& entries) {
  ASSERT_TRUE(ArchiveOpen(WriteTestArchive(hint, entries, Qd1ArchiveOptions()).c_str()));
}

// The RGBA bytes of an OpenGL texture's level 0.
inline std::vector<unsigned char> ReadTexture(unsigned name, int w, int h) {
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

}  // namespace qdtest

namespace qdtest {

// The project's shader files (demo/qd1/data/shader) as archive entries.
inline std::vector<ArchiveWriterEntry> ShaderEntries() {
  std::vector<ArchiveWriterEntry> out;
  for (const char* f : {"simple.vert", "simple.frag", "simple.fx", "noise.vert", "noise.frag", "noise.fx"}) {
    out.push_back({std::string("shader/") + f, ReadFile(std::string(QD_DEMO_SHADER_DIR) + "/" + f)});
  }
  return out;
}

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}
// Within `tolerance` in each of R, G, B.
inline bool Near(const Pixel& p, const Pixel& q, int tolerance = 2) {
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

// The colour at (x, y) of the OpenGL back buffer, y downwards.
inline Pixel ReadPixel(int x, int y) {
  unsigned char p[4] = {};
  glReadPixels(x, g_DisplaySettings.windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return Pixel{p[0], p[1], p[2], p[3]};
}

}  // namespace qdtest
