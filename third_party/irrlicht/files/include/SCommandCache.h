// The per-object draw-command record of a scene node.  Drawing between
// begin() and end() runs with the process-wide command-recording flag set;
// on this platform nothing is recorded and drawing always proceeds.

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

	//! The process-wide command-recording flag.  The drivers set it just
	//! before a draw and hold it false around shader-mode changes.
	static bool Recording;

	//! Recorded commands and their size (always empty here).
	void* Commands;
	u32 Size;
};

} // end namespace scene
} // end namespace irr

#endif
