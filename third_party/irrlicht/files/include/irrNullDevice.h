// A device without any window system: the null video driver, a timer, the
// file system and a scene manager.  Used headless (tools, tests) and as the
// answer of createDeviceEx() for video::EDT_NULL.

#ifndef IRR_NULL_DEVICE_H_INCLUDED
#define IRR_NULL_DEVICE_H_INCLUDED

#include "IrrCompileConfig.h"
#include "IrrlichtDevice.h"
#include "SIrrCreationParameters.h"

namespace irr
{
	//! Creates a headless device.  params.WindowSize becomes the null
	//! driver's screen size; the driver type is ignored (always null).
	IRRLICHT_API IrrlichtDevice* IRRCALLCONV createNullDevice(
		const SIrrlichtCreationParameters& params);
}

#endif
