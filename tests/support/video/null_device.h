// A headless engine device (null driver) whose log goes to a capture.
#pragma once

#include "irrNullDevice.h"
#include "support/video/log_capture.h"

namespace qdtest {

inline irr::IrrlichtDevice* OpenNullDevice(LogCapture* log) {
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_NULL;
  p.EventReceiver = log;
  p.LoggingLevel = irr::ELL_DEBUG;
  return irr::createNullDevice(p);
}

}  // namespace qdtest
