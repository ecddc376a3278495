#pragma once

// What the game fiber runs until the game modules exist: every frame it
// clears the screen, ends the scene and yields.
void RunBlankFrames();
