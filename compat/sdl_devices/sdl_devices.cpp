#include "sdl_devices.h"

#include <SDL.h>

#include <map>
#include <mutex>

namespace compat::sdl_devices {
namespace {

std::mutex g_lock;
std::map<SDL_JoystickID, bool> g_isController;

// Instances are never reused, so old answers are only dropped to keep the
// table small.
constexpr size_t kKeptAnswers = 64;

}  // namespace

bool IsGameController(int deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_isController.find(id);
  if (it != g_isController.end()) return it->second;
  if (g_isController.size() >= kKeptAnswers) g_isController.clear();
  const bool answer = SDL_IsGameController(deviceIndex) == SDL_TRUE;
  g_isController.emplace(id, answer);
  return answer;
}

}  // namespace compat::sdl_devices
