/*
 * Opens FFmpeg's libraries at run time and hands out a table of their functions. Get does the work
 * once under call_once, and its result, good or bad, stands for the rest of the process. The other
 * functions share the same static State: Loaded only reads a flag, and LoadError goes through Get
 * to wait for a load in progress.
 */
#include "dshow/ffmpeg_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

// FFmpeg's sonames carry the major version of each library's headers.
#define QD_FFMPEG_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

namespace ffmpeg {

namespace {

struct State {
  std::once_flag once;
  // Set when a load begins, whatever its result; `loaded` is set only after it succeeded.
  std::atomic<bool> started{false};
  std::atomic<bool> loaded{false};
  std::mutex namesLock;
  LibraryNames names = DefaultLibraryNames();
  std::string error;  // written inside `once` only
  Functions functions;
};

State& TheState() {
  static State state;
  return state;
}

// Opens the libraries and fills `f`; on failure closes what it opened and
// sets `error`.
bool Open(const LibraryNames& names, Functions* f, std::string* error) {
  // Starts out all null, so closeAll skips libraries that were not reached. It closes in reverse,
  // dependents before what they need.
  std::array<void*, kLibraryCount> handles{};
  auto closeAll = [&handles] {
    for (size_t i = handles.size(); i-- > 0;)
      if (handles[i]) dlclose(handles[i]);
  };
  for (size_t i = 0; i < handles.size(); ++i) {
    handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      *error = "cannot load " + names[i] + (why ? std::string(" (") + why + ")" : std::string());
      closeAll();
      return false;
    }
  }
  // Filled locally, so the caller's table stays untouched unless every function is found.
  Functions table;
  bool ok = true;
// After the first missing function `ok` turns the remaining lookups off, so `error` names that
// one.
#define QD_FFMPEG_RESOLVE(library, name)                                                \
  if (ok) {                                                                             \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(handles[library], #name)); \
    if (!table.name) {                                                                  \
      ok = false;                                                                       \
      *error = "no function " #name " in " + names[library];                            \
    }                                                                                   \
  }
  QD_FFMPEG_FUNCTIONS(QD_FFMPEG_RESOLVE)
#undef QD_FFMPEG_RESOLVE
  if (!ok) {
    closeAll();
    return false;
  }
  *f = table;  // the handles stay open for the life of the process
  return true;
}

}  // namespace

LibraryNames DefaultLibraryNames() {
  return {QD_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
          QD_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
          QD_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
          QD_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
          QD_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
}

const Functions* Get() {
  State& s = TheState();
  std::call_once(s.once, [&s] {
    // Set before the names are copied under namesLock: a later change of names is refused rather
    // than silently lost.
    s.started = true;
    LibraryNames names;
    {
      std::lock_guard<std::mutex> lock(s.namesLock);
      names = s.names;
    }
    if (!Open(names, &s.functions, &s.error)) {
      std::fprintf(stderr, "ffmpeg: movies cannot play: %s\n", s.error.c_str());
      std::fflush(stderr);
      return;
    }
    s.functions.av_log_set_level(AV_LOG_QUIET);
    // Comes last, so whoever sees it true finds a complete table.
    s.loaded = true;
  });
  return s.loaded ? &s.functions : nullptr;
}

bool Loaded() { return TheState().loaded; }

std::string LoadError() {
  State& s = TheState();
  // Returns early so that asking for the error never starts a load.
  if (!s.started) return {};
  Get();  // waits for a load under way
  return s.error;
}

bool SetLibraryNamesForTest(const LibraryNames& names) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.namesLock);
  if (s.started) return false;
  s.names = names;
  return true;
}

}  // namespace ffmpeg
