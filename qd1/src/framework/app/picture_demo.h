// The placeholder game's picture and sound sample: when the data holds its
// files, the title cross-fades to a wide picture that then slides, a named
// sprite follows a curve and looping music plays.  Without them nothing is
// made and every call does nothing.
#pragma once

// Makes the modules (after the render object, before its Init).
void StartPictureDemo();
// The sample's commands for the frame `frame` of the placeholder game.
void PictureDemoFrame(int frame);
// Destroys what StartPictureDemo made (before the render object goes).
void ShutdownPictureDemo();
