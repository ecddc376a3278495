// The controller interface: injected controllers first, then every SDL game
// controller, each answering the action names below from its buttons and
// sticks.
#include <algorithm>
#include <cstring>

#include "sdl_devices/sdl_devices.h"
#include "steam/steam_state.h"

namespace compat::steam {
namespace detail {
namespace {

constexpr ActionSetHandle kDefaultSet = 1;
constexpr char kDefaultSetName[] = "DefaultControls";

struct DigitalBinding {
  const char* name;
  SDL_GameControllerButton button;
};
const DigitalBinding kDigital[] = {
    {"DPAD_UP", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"DPAD_DOWN", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"DPAD_LEFT", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"DPAD_RIGHT", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"START", SDL_CONTROLLER_BUTTON_START},
    {"SELECT", SDL_CONTROLLER_BUTTON_BACK},
    {"BUTTON_A", SDL_CONTROLLER_BUTTON_A},
    {"BUTTON_B", SDL_CONTROLLER_BUTTON_B},
    {"BUTTON_X", SDL_CONTROLLER_BUTTON_X},
    {"BUTTON_Y", SDL_CONTROLLER_BUTTON_Y},
    {"L1", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"R1", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
};

struct AnalogBinding {
  const char* name;
  SDL_GameControllerAxis x, y;
};
const AnalogBinding kAnalog[] = {
    {"Stick_L", SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY},
    {"Stick_R", SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY},
};

void EnsureActionsLocked(State& s) {
  if (!s.actions.empty()) return;
  for (const auto& d : kDigital) s.actions.push_back({d.name, false});
  for (const auto& a : kAnalog) s.actions.push_back({a.name, true});
}

uint64_t FindActionLocked(State& s, const char* name, bool analog) {
  EnsureActionsLocked(s);
  if (!name) return 0;
  for (size_t i = 0; i < s.actions.size(); ++i) {
    if (s.actions[i].analog == analog && s.actions[i].name == name) return i + 1;
  }
  return 0;
}

uint64_t AddActionLocked(State& s, const std::string& name, bool analog) {
  if (uint64_t h = FindActionLocked(s, name.c_str(), analog)) return h;
  s.actions.push_back({name, analog});
  return s.actions.size();
}

const Action* ActionLocked(State& s, uint64_t handle, bool analog) {
  EnsureActionsLocked(s);
  if (handle == 0 || handle > s.actions.size()) return nullptr;
  const Action& a = s.actions[handle - 1];
  return a.analog == analog ? &a : nullptr;
}

bool UsableLocked(const State& s) {
  return s.running && s.controllerAvailable && s.controllerStarted;
}

// Opens SDL game controllers that appeared and closes those that went.
void RefreshSdlLocked(State& s) {
  if (!s.reportSdl || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
  for (auto it = s.sdlControllers.begin(); it != s.sdlControllers.end();) {
    if (!SDL_GameControllerGetAttached(it->second)) {
      SDL_GameControllerClose(it->second);
      it = s.sdlControllers.erase(it);
    } else {
      ++it;
    }
  }
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (!compat::sdl_devices::IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || s.sdlControllers.count(id)) continue;
    if (SDL_GameController* gc = SDL_GameControllerOpen(i)) s.sdlControllers[id] = gc;
  }
}

SDL_GameController* SdlControllerLocked(State& s, ControllerHandle c) {
  if (c < kSdlHandleBase) return nullptr;
  auto it = s.sdlControllers.find(static_cast<SDL_JoystickID>(c - kSdlHandleBase));
  return it == s.sdlControllers.end() ? nullptr : it->second;
}

float AxisValue(SDL_GameController* gc, SDL_GameControllerAxis axis) {
  return std::clamp(SDL_GameControllerGetAxis(gc, axis) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace

void ControllerShutdownLocked(State& s) {
  for (auto& [id, gc] : s.sdlControllers) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(gc);
  }
  s.sdlControllers.clear();
  s.controllerStarted = false;
}

void ControllerResetLocked(State& s) {
  ControllerShutdownLocked(s);
  s.controllerAvailable = true;
  s.controllerInitResult = true;
  s.handlesReady = true;
  s.reportSdl = true;
  s.actions.clear();
  s.injected.clear();
  s.nextInjected = 1;
}

}  // namespace detail

using detail::GetState;
using detail::State;

bool Controller::Init() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!s.running || !s.controllerAvailable || !s.controllerInitResult) return false;
  s.controllerStarted = true;
  return true;
}

bool Controller::Shutdown() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  detail::ControllerShutdownLocked(s);
  return true;
}

void Controller::RunFrame() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (detail::UsableLocked(s)) detail::RefreshSdlLocked(s);
}

int Controller::GetConnectedControllers(ControllerHandle* out) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!detail::UsableLocked(s) || !out) return 0;
  detail::RefreshSdlLocked(s);
  int n = 0;
  for (const auto& [handle, c] : s.injected) {
    if (n < kMaxControllers) out[n++] = handle;
  }
  for (const auto& [id, gc] : s.sdlControllers) {
    if (n < kMaxControllers) out[n++] = detail::kSdlHandleBase + static_cast<uint64_t>(id);
  }
  return n;
}

ActionSetHandle Controller::GetActionSetHandle(const char* name) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!detail::UsableLocked(s) || !s.handlesReady || !name) return 0;
  return std::strcmp(name, detail::kDefaultSetName) == 0 ? detail::kDefaultSet : 0;
}

void Controller::ActivateActionSet(ControllerHandle, ActionSetHandle) {
  // There is one action set; it is always active.
}

DigitalActionHandle Controller::GetDigitalActionHandle(const char* name) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!detail::UsableLocked(s) || !s.handlesReady) return 0;
  return detail::FindActionLocked(s, name, false);
}

AnalogActionHandle Controller::GetAnalogActionHandle(const char* name) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!detail::UsableLocked(s) || !s.handlesReady) return 0;
  return detail::FindActionLocked(s, name, true);
}

DigitalActionData Controller::GetDigitalActionData(ControllerHandle controller,
                                                   DigitalActionHandle action) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  const detail::Action* a = detail::ActionLocked(s, action, false);
  if (!detail::UsableLocked(s) || !a) return {false, false};
  if (auto it = s.injected.find(controller); it != s.injected.end()) {
    auto d = it->second.digital.find(action);
    return {d != it->second.digital.end() && d->second, true};
  }
  if (SDL_GameController* gc = detail::SdlControllerLocked(s, controller)) {
    for (const auto& b : detail::kDigital) {
      if (a->name == b.name) return {SDL_GameControllerGetButton(gc, b.button) != 0, true};
    }
    return {false, true};
  }
  return {false, false};
}

AnalogActionData Controller::GetAnalogActionData(ControllerHandle controller,
                                                 AnalogActionHandle action) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  const detail::Action* a = detail::ActionLocked(s, action, true);
  if (!detail::UsableLocked(s) || !a) return {0, 0, false};
  if (auto it = s.injected.find(controller); it != s.injected.end()) {
    auto v = it->second.analog.find(action);
    if (v == it->second.analog.end()) return {0, 0, true};
    return {v->second.first, v->second.second, true};
  }
  if (SDL_GameController* gc = detail::SdlControllerLocked(s, controller)) {
    for (const auto& b : detail::kAnalog) {
      // SDL's y grows downwards; the action's grows upwards.
      if (a->name == b.name) return {detail::AxisValue(gc, b.x), -detail::AxisValue(gc, b.y), true};
    }
    return {0, 0, true};
  }
  return {0, 0, false};
}

namespace {
Controller g_controller;
}  // namespace

Controller* SteamController() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return (s.running && s.controllerAvailable) ? &g_controller : nullptr;
}

namespace testing {

void SetControllerAvailable(bool available) {
  detail::Locked([&](State& s) { s.controllerAvailable = available; });
}

void SetControllerInitResult(bool ok) {
  detail::Locked([&](State& s) { s.controllerInitResult = ok; });
}

void SetActionHandlesReady(bool ready) {
  detail::Locked([&](State& s) { s.handlesReady = ready; });
}

void SetReportSdlControllers(bool report) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.reportSdl = report;
  if (!report) {
    for (auto& [id, gc] : s.sdlControllers) SDL_GameControllerClose(gc);
    s.sdlControllers.clear();
  }
}

ControllerHandle AddController() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  const ControllerHandle h = s.nextInjected++;
  s.injected[h];
  return h;
}

void RemoveController(ControllerHandle controller) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.injected.erase(controller);
}

void SetDigital(ControllerHandle controller, const std::string& action, bool pressed) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = s.injected.find(controller);
  if (it == s.injected.end()) return;
  it->second.digital[detail::AddActionLocked(s, action, false)] = pressed;
}

void SetAnalog(ControllerHandle controller, const std::string& action, float x, float y) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = s.injected.find(controller);
  if (it == s.injected.end()) return;
  it->second.analog[detail::AddActionLocked(s, action, true)] = {x, y};
}

}  // namespace testing
}  // namespace compat::steam
