// Runs the program's placeholder game on a test archive, with a probe called
// in place of the pad update (twice a frame: on the main fiber and on the
// game fiber); the probe ends the run by pushing SDL_QUIT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/blank_game.h"
#include "framework/app/real_main.h"
#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"
#include "framework/system/system.h"
#include "render_fixture.h"

namespace qdtest {

// The program's exit status; `size` is the window's "width=..", "height=..".
inline int RunPlaceholderGame(const std::string& hint, const std::vector<ArchiveWriterEntry>& entries,
                              void (*probe)(), const char* width, const char* height) {
  SetDataArchivePath(WriteTestArchive(hint, entries, Qd1ArchiveOptions()));
  SetGameProgram(GameProgram{TaggedHeapStartUp, RunBlankFrames, ShutdownBlankFrames});
  SetFrameSleep([](std::uint32_t) {});
  GetFrameServices().padUpdate = probe;
  const std::string w = std::string("width=") + width, h = std::string("height=") + height;
  const char* args[] = {"qd1", "render=1", "window=1", w.c_str(), h.c_str()};
  const int status = RealMain(5, args);
  GetFrameServices() = FrameServices{};
  SetFrameSleep(nullptr);
  SetGameProgram(GameProgram{});
  SetDataArchivePath("");
  return status;
}

}  // namespace qdtest
