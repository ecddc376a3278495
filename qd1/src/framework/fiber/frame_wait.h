// Waiting for frames on the game fiber, and the small helpers that go with it.
#pragma once

#include <cstdint>

// A caller's frame function: normally runs the renderer's draw call, which
// yields to the window loop; answers the caller's own result.
using FrameFunction = std::int32_t (*)(std::int32_t argument);

// Waits one frame: calls `hook` with `argument`; without a hook updates the
// game sound and yields to the window loop, answering 0.
std::int32_t WaitFrame(FrameFunction hook, std::int32_t argument);
// WaitFrame `count` times (nothing for count <= 0, answering 0); answers the
// last result.
std::int32_t WaitFrames(FrameFunction hook, std::int32_t count, std::int32_t argument);
// The game sound module's Update, when it exists.
void SoundUpdate();
// Blocks the calling thread for `ms` milliseconds.
void SleepMilliseconds(std::uint32_t ms);
// rand() modulo n from the generator GameMain seeds with 0; 0 when n <= 0.
std::int32_t RandomBelow(std::int32_t n);
