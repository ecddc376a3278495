// The base of the clickable display classes ("GUI"): pointer and pad-code
// events become clicks, holds and releases, told to the script by name.
#pragma once

#include "CDisplayObject.h"

class CGUI : public CDisplayObject {
 public:
  // Clears the click of the last frame.
  void Update() override { click = 0; }
  bool OnEvent(const SGameEvent& event) override;
  void Serialize(CBinarySerializer& s) override;
  // After every click (nothing here).
  virtual void OnClicked() {}

  // Script "capture" and "release": the pointer goes to this object alone
  // until released.
  void Capture();
  void Release();

  std::uint8_t handleEvent = 0;  // pointer events are hit-tested only when set
  std::uint32_t pad = 0;         // four pad codes, one per byte
  std::uint8_t rep = 0;          // repeat events re-click a held object
  std::uint8_t click = 0;
  std::uint8_t held = 0;
  std::uint8_t captured = 0;

 private:
  // Pointer coordinates back on the layout canvas of an adjusted object.
  void ToCanvas(double& x, double& y) const;
};
