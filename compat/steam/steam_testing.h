// Seams through which tests steer the Steam stand-in and look at what it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "steam/steam.h"

namespace compat::steam::testing {

// Shuts down and forgets all state, definitions and injected answers.
void Reset();

// The answer of the next Init calls.
void SetInitResult(bool ok);
// Whether the controller interface exists, what its Init answers, and
// whether it hands out action handles yet.
void SetControllerAvailable(bool available);
void SetControllerInitResult(bool ok);
void SetActionHandlesReady(bool ready);
// Whether the SDL game controllers are reported (true by default).
void SetReportSdlControllers(bool report);

// Results the next statistics requests and stores answer with.
void SetRequestResult(Result result);
void SetStoreResult(Result result);
// Whether StoreStats accepts requests at all (false: it answers false).
void SetStoreAccepted(bool accepted);

// Shows or hides the overlay; queues GameOverlayActivated.
void SetOverlayActive(bool active);
// Queues any callback payload.
void QueueCallback(int id, const void* payload, size_t size);

// Injected controllers, reported before the SDL ones.
ControllerHandle AddController();
void RemoveController(ControllerHandle controller);
void SetDigital(ControllerHandle controller, const std::string& action, bool pressed);
// y as the controller interface reports it: positive up.
void SetAnalog(ControllerHandle controller, const std::string& action, float x, float y);

struct MiniDump {
  uint32_t exceptionCode;
  uint32_t buildId;
  std::string comment;
};
std::vector<MiniDump> MiniDumps();

// How often SetAchievement was called for `name`, and StoreStats at all.
int SetAchievementCalls(const std::string& name);
int StoreStatsCalls();
int PendingCallbacks();

// Where the statistics file of the current definition lives.
std::string StatsFilePath();

}  // namespace compat::steam::testing
