// What the picture, sound and movie modules ask of the game flow, answered
// by the game-state modules: the place data's background records and music
// switch, the game values and the save cursor; the movie's effect level,
// switch and volume from the live options and the game values.  InstallModuleLinks plugs them in
// (the start-up calls it once).
#pragma once

void InstallModuleLinks();

// What the interpreter's idle waits wait for, from the modules that exist:
// a background change or move, the characters, a room set's colour
// transition, a movie other than "noise", a running ending.
struct IEpuBusy;
IEpuBusy* GameBusyForInterpreter();
// The director's reset after an aborted script (back to the title).
struct IEpuDirector;
IEpuDirector* DirectorForInterpreter();
