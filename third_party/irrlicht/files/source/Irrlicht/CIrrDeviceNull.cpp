/*
 * Runs the engine without a window. The constructor creates the null driver before the GUI and
 * scene, which are built on it. run() advances the engine timer once per call, so the main loop
 * must keep calling it, and closeDevice() makes later calls return false.
 */
#include "CIrrDeviceNull.h"

#include <sched.h>
#include <time.h>

#include "ITimer.h"
#include "IVideoDriver.h"
#include "os.h"

namespace irr
{

CIrrDeviceNull::CIrrDeviceNull(const SIrrlichtCreationParameters& params)
	: CIrrDeviceStub(params)
{
	VideoDriver = video::createNullDriver(FileSystem, params.WindowSize);
	createGUIAndScene();
}

bool CIrrDeviceNull::run()
{
	os::Timer::tick();
	return !Close;
}

void CIrrDeviceNull::yield()
{
	sched_yield();
}

void CIrrDeviceNull::sleep(u32 timeMs, bool pauseTimer)
{
	// A missing timer counts as stopped, which keeps both Timer calls below from touching a null
	// pointer.
	const bool wasStopped = Timer ? Timer->isStopped() : true;
	if (pauseTimer && !wasStopped)
		Timer->stop();

	struct timespec ts;
	// tv_nsec must stay below one second: 1500 ms become 1 s and 500000000 ns.
	ts.tv_sec = (time_t)(timeMs / 1000);
	ts.tv_nsec = (long)(timeMs % 1000) * 1000000L;
	nanosleep(&ts, 0);

	if (pauseTimer && !wasStopped)
		Timer->start();
}

void CIrrDeviceNull::setWindowCaption(const wchar_t*) {}
bool CIrrDeviceNull::isWindowActive() const { return true; }
bool CIrrDeviceNull::isWindowFocused() const { return true; }
bool CIrrDeviceNull::isWindowMinimized() const { return false; }
void CIrrDeviceNull::closeDevice() { Close = true; }
void CIrrDeviceNull::setResizable(bool) {}
void CIrrDeviceNull::minimizeWindow() {}
void CIrrDeviceNull::maximizeWindow() {}
void CIrrDeviceNull::restoreWindow() {}
void CIrrDeviceNull::clearSystemMessages() {}

// No window system: report the console type, the closest stock one.
E_DEVICE_TYPE CIrrDeviceNull::getType() const { return EIDT_CONSOLE; }

IRRLICHT_API IrrlichtDevice* IRRCALLCONV createNullDevice(const SIrrlichtCreationParameters& params)
{
	CIrrDeviceNull* dev = new CIrrDeviceNull(params);
	if (!dev->getVideoDriver() || !dev->getSceneManager())
	{
		dev->drop();
		return 0;
	}
	return dev;
}

} // end namespace irr
