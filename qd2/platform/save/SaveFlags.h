// The process-wide save flags, changed on the main thread only.
//  - The saving flag (scripts: "save_lock" / "save_unlock"): while it is
//    set, the game's shutdown keeps running frames so a save can finish.
//  - The save-block flag: set when the system save could not be written;
//    later system-save writes then skip their probe.
#pragma once

void SaveLock();
void SaveUnlock();
bool IsSaving();

bool IsSaveBlocked();
void SetSaveBlocked();

// Both flags back to false (a fresh start, tests).
void ResetSaveFlags();
