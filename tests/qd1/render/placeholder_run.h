// Runs the program's placeholder game through its entry on SDL's offscreen
// driver with the data archive of `entries`: frames without sleeps, `probe`
// as the pad update (called on both fibers; it ends the run by pushing a
// quit event).  The program's exit status.
#pragma once

#include <string>
#include <vector>

#include "framework/app/blank_game.h"
#include "framework/app/real_main.h"
#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"
#include "framework/system/system.h"
#include "render_fixture.h"

namespace qdtest {

inline int RunPlaceholderGame(const char* hint, const std::vector<ArchiveWriterEntry>& entries, void (*probe)(),
                              const char* width, const char* height) {
  SetDataArchivePath(WriteTestArchive(hint, entries, Qd1ArchiveOptions()));
  SetGameProgram(GameProgram{TaggedHeapStartUp, RunBlankFrames, ShutdownBlankFrames});
  SetFrameSleep([](std::uint32_t) {});
  GetFrameServices().padUpdate = probe;
  const char* args[] = {"qd1", "render=1", "window=1", width, height};
  const int status = RealMain(5, args);
  GetFrameServices() = FrameServices{};
  SetFrameSleep(nullptr);
  SetGameProgram(GameProgram{});
  SetDataArchivePath("");
  return status;
}

}  // namespace qdtest
