// The links between modules that the program must install before the game
// runs: every field of the link tables (the interpreter's, the director's,
// the save restore's, the room search's, the picture modules' game links,
// the frame steps and services, the pad's context), the screen factories
// and the few single hooks.  The tables are read field by field from their
// own declarations (framework/system/link_table.h): a field is required
// unless marked optional where it is declared.  The start-up checks them
// once every module exists and stops with a message naming each empty one,
// so a missing link fails at once instead of leaving a flow dead in a
// player's game.
#pragma once

#include <string>
#include <vector>

// The names ("DirectorLinks::sceneReset", ...) of the required links that
// are empty now; empty when everything is installed.
std::vector<std::string> MissingRequiredLinks();

// For the start-up: true when nothing is missing; otherwise logs and writes
// to standard error "Start-up failed: required link <name> is not
// installed" for each and answers false.
bool CheckRequiredLinks();
