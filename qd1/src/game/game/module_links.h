// What the picture, sound, message and movie modules ask of the game flow,
// answered by the game-state modules: the place data's background records
// and music switch, the game values, the live options' levels, switches and
// voice language, and the save cursor.  InstallModuleLinks plugs them in
// (the start-up calls it once).
#pragma once

void InstallModuleLinks();
