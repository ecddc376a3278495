// Plays a pad script (pad_script.h) on the headless game harness: each step
// runs frames until it is done, the whole run within the script's frame
// limit.  A step that does not finish fails the test with the step's line
// and text, and the last frame is written as a PNG into `stallFolder`.
#pragma once

#include <string>

#include "pad_script.h"
#include "support/qd1game/game_harness.h"

namespace qdtest {
namespace replay {

// Reads and parses a pad script file; a parse error fails the test.
::testing::AssertionResult LoadPadScript(const std::string& path, PadScript* out);

// Plays `script` (named `name` in messages and the PNG's file name); false
// after the first failed step.
bool PlayPadScript(GameHarness& game, const PadScript& script, const std::string& name,
                   const std::string& stallFolder);

// Whether a save file holds a whole image: its size, magic and CRC.
::testing::AssertionResult WholeSaveFile(const std::string& path);

}  // namespace replay
}  // namespace qdtest
