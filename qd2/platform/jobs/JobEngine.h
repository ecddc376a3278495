// The engine objects the preload jobs work with: the video driver (image
// loaders, texture cache) and the file system (archive loaders, mounted
// archives).  The graphics object sets them once the device exists; a job
// made with explicit objects uses those instead.
#pragma once

#include <irrlicht.h>

void SetJobEngine(irr::video::IVideoDriver* driver, irr::io::IFileSystem* fileSystem);
irr::video::IVideoDriver* JobVideoDriver();
irr::io::IFileSystem* JobFileSystem();
