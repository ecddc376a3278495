// A headless device: CIrrDeviceStub with the null video driver and no window.

#ifndef C_IRR_DEVICE_NULL_H_INCLUDED
#define C_IRR_DEVICE_NULL_H_INCLUDED

#include "CIrrDeviceStub.h"
#include "irrNullDevice.h"

namespace irr
{
	// Answers the window queries with fixed values and ignores requests to change the window, so
	// code written for a windowed device runs unchanged.
	class CIrrDeviceNull : public CIrrDeviceStub
	{
	public:
		CIrrDeviceNull(const SIrrlichtCreationParameters& params);

		virtual bool run();
		virtual void yield();
		// With pauseTimer a running timer is stopped during the wait and restarted afterwards; one
		// already stopped stays stopped.
		virtual void sleep(u32 timeMs, bool pauseTimer=false);
		virtual void setWindowCaption(const wchar_t* text);
		virtual bool isWindowActive() const;
		virtual bool isWindowFocused() const;
		virtual bool isWindowMinimized() const;
		virtual void closeDevice();
		virtual void setResizable(bool resize=false);
		virtual void minimizeWindow();
		virtual void maximizeWindow();
		virtual void restoreWindow();
		virtual void clearSystemMessages();
		virtual E_DEVICE_TYPE getType() const;
	};
}

#endif
