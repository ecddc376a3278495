// The per-object draw-command record of a scene node or display object, and
// the scene manager's record around its draw of all nodes.  Drawing between
// begin() and end() runs with the one process-wide command-recording flag
// set; the drivers hold it at false around shader-mode changes.  On this
// platform nothing is recorded and drawing always proceeds.

#ifndef S_COMMAND_CACHE_H_INCLUDED
#define S_COMMAND_CACHE_H_INCLUDED

#include "irrTypes.h"

namespace irr
{
namespace scene
{

struct SCommandCache
{
	SCommandCache() : Commands(0), Size(0) {}

	//! Sets the command-recording flag; true: draw now.
	bool begin(u32 flags = 0)
	{
		Recording = true;
		return true;
	}

	//! Clears the command-recording flag; called after every begin().
	void end(u32 flags = 0)
	{
		Recording = false;
	}

	//! Called after the owner's vertex data changed; nothing to redo here.
	void update() {}

	~SCommandCache() {}

	//! The process-wide command-recording flag.  The drivers set it just
	//! before a draw and hold it false around shader-mode changes.
	static bool Recording;

	//! Recorded commands and their size (always empty here).
	void* Commands;
	u32 Size;
};

//! Holds the command-recording flag at false while it lives and puts the
//! previous value back after (the drivers' shader-mode changes).
struct SCommandRecordingOff
{
	SCommandRecordingOff() : Saved(SCommandCache::Recording) { SCommandCache::Recording = false; }
	~SCommandRecordingOff() { SCommandCache::Recording = Saved; }
	bool Saved;
};

//! The scene manager's record around its draw of all nodes: opened before
//! the passes, told of each pass, closed after.  Nothing is kept here.
struct SSceneCommandCache
{
	SSceneCommandCache() : Commands(0), Size(0) {}
	~SSceneCommandCache() {}

	void beginScene() {}
	void beginPass(u32 pass) {}
	void endScene() {}

	void* Commands;
	u32 Size;
};

} // end namespace scene
} // end namespace irr

#endif
