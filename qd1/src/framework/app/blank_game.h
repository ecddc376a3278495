#pragma once

// What the game fiber runs until the game modules exist.  With the shader
// files in the data it makes the texture cache, the render object and the
// palette, shows the title picture "bg/title.png" fading in from black
// through the palette level and draws every frame with the render object;
// without them every frame only clears the screen, ends the scene and
// yields.
void RunBlankFrames();
// Destroys what RunBlankFrames made (the host's module teardown).
void ShutdownBlankFrames();

// The same show on the modules the game's start-up made (the title fading
// in, the picture sample's commands, then the message window); never
// returns.
void ShowOnGameModules();
// Frees what the show made, then tears the modules down.
void ShutdownShowOnGameModules();
