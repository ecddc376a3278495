/*
 * Holds the one FrameServices table, built on first use.
 */
#include "framework/fiber/frame_services.h"

FrameServices& GetFrameServices() {
  static FrameServices services;
  return services;
}
