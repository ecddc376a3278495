// The overlay watcher of the programs' Steam glue: made once Steam has
// started, it keeps whether the Steam overlay is shown, from the overlay
// callbacks delivered by the program's pump.
#pragma once

#include <atomic>
#include <cstdint>

#include "steam/steam.h"

namespace sys::steam {

class SteamApi {
 public:
  SteamApi() = default;
  SteamApi(const SteamApi&) = delete;
  SteamApi& operator=(const SteamApi&) = delete;

  bool IsOverlayActive() const { return overlayActive_ != 0; }

 private:
  void OnOverlayActivated(const compat::steam::GameOverlayActivated* data) {
    overlayActive_ = data->active != 0 ? 1 : 0;
  }

  std::atomic<uint8_t> overlayActive_{0};
  compat::steam::Callback<SteamApi, compat::steam::GameOverlayActivated> overlayCallback_{
      this, &SteamApi::OnOverlayActivated};
};

}  // namespace sys::steam
