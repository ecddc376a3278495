// The links between modules that the program must install before the game
// runs: the interpreter's links, the director's, the save restore's and the
// room search's link tables, the picture modules' game links, the message
// box's flow and the few single hooks.  A link a module may do without is
// marked optional where it is declared and is not listed here.  The start-up
// checks the list once every module exists and stops with a message naming
// the first empty one, so a missing link fails at once instead of leaving a
// flow dead in a player's game.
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
