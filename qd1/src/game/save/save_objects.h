// Fills the saved-object table with the modules this program has: flags,
// place data, interpreter, scene and sound (each saved only while its
// module exists).
#pragma once

void InstallSavedObjects();
