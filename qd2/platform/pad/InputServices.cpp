/*
 * Fills a table of callbacks and hands it to Steam::SetInputServices, which ties the cursor, raw
 * devices and pad state together. In the update callback the order matters: the devices are polled
 * and the Steam actions refreshed before UpdatePadState merges both.
 */
#include "InputServices.h"

#include <memory>

#include "PadDevices.h"
#include "PadState.h"
#include "SysCursor.h"
#include "steam/SteamPlatform.h"

namespace {

std::unique_ptr<SysCursor> g_cursor;

}  // namespace

SysCursor* CurrentCursor() { return g_cursor.get(); }

void InstallInputServices() {
  RegisterCursorImages();
  Steam::InputServices services;
  services.initializeActions = Steam::InitializeActions;
  services.initializeInput = [](HWND window) {
    Steam::InitializePadTables();
    SysInputInitialize(window);
    Steam::FillPadTables();
  };
  services.initializeCursor = [](HWND window) {
    if (g_cursor) return;
    g_cursor = std::make_unique<SysCursor>();
    g_cursor->Load(window);
  };
  services.update = [] {
    if (g_cursor) g_cursor->Refresh();
    SysInputPoll();
    Steam::UpdateActions();
    Steam::UpdatePadState();
  };
  services.releaseCursor = [] {
    // SysCursor has no destructor of its own, so Destroy must free the images before the object
    // goes.
    if (!g_cursor) return;
    g_cursor->Destroy();
    g_cursor.reset();
  };
  services.releaseInput = [] {
    SysInputRelease();
    Steam::ReleasePadTables();
  };
  Steam::SetInputServices(std::move(services));
}
