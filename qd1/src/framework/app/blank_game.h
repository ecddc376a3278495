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

