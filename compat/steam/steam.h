// A local stand-in for the Steam client library.  Start-up always succeeds
// (unless a test says otherwise); user statistics and achievements live in a
// small text file under the user's data folder; callbacks are queued and
// delivered only from the program's own pump (RunCallbacks); the overlay is
// a flag that tests switch; crash-dump requests are recorded; the controller
// interface reports SDL game controllers (and controllers a test injects) and
// answers action queries from them.
//
// Thread safety: every call may come from any thread; callbacks run on the
// thread that calls RunCallbacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compat::steam {

using ControllerHandle = uint64_t;
using ActionSetHandle = uint64_t;
using DigitalActionHandle = uint64_t;
using AnalogActionHandle = uint64_t;

// Most controllers GetConnectedControllers reports.
constexpr int kMaxControllers = 16;

// Results carried by the statistics callbacks.
enum Result : int32_t {
  kResultOk = 1,
  kResultFail = 2,
  kResultInvalidParam = 8,
};

// Callback payloads; kId is the callback's number.
struct GameOverlayActivated {
  static constexpr int kId = 331;
  uint8_t active;
};
// gameId in the statistics callbacks is the app id's low 24 bits.
struct UserStatsReceived {
  static constexpr int kId = 1101;
  uint64_t gameId;
  int32_t result;
  uint64_t userId;
};
struct UserStatsStored {
  static constexpr int kId = 1102;
  uint64_t gameId;
  int32_t result;
};
struct UserAchievementStored {
  static constexpr int kId = 1103;
  uint64_t gameId;
  bool groupAchievement;
  char achievementName[128];
  uint32_t curProgress;
  uint32_t maxProgress;
};

// What the program is: its id, the folder name its state is kept under, and
// the achievements and integer statistics it defines, in list order.
struct AppDefinition {
  uint32_t appId = 0;
  std::string storageName = "app";
  std::vector<std::string> achievements;
  std::vector<std::string> stats;
};

// Must be called before Init; the definition stays for later starts.
void SetAppDefinition(const AppDefinition& definition);

bool Init();
void Shutdown();
bool IsRunning();

// Delivers every queued callback to the registered receivers of its id.
void RunCallbacks();

// Crash dumps: the comment applies to the following dumps.  Both calls are
// safe inside a signal handler (no lock, no allocation), so a fault anywhere
// still gets its dump; the comment is cut at 255 bytes.  The dump file's
// path and folder (under the user's data folder, for the storage name) are
// prepared beforehand by PrepareMiniDumps, which SetAppDefinition calls too;
// an empty name keeps the current one.
void PrepareMiniDumps(const std::string& storageName = "");
void SetMiniDumpComment(const char* comment);
void WriteMiniDump(uint32_t exceptionCode, const void* exceptionInfo, uint32_t buildId);

// Callback receivers.  A receiver registered for an id gets every callback
// of that id delivered by RunCallbacks until it is unregistered;
// unregistering waits for a delivery in progress on another thread.
class CallbackReceiver {
 public:
  CallbackReceiver() = default;
  CallbackReceiver(const CallbackReceiver&) = delete;
  CallbackReceiver& operator=(const CallbackReceiver&) = delete;
  virtual ~CallbackReceiver() = default;
  virtual void Deliver(const void* payload) = 0;
};
void RegisterCallback(CallbackReceiver* receiver, int id);
void UnregisterCallback(CallbackReceiver* receiver);

// A receiver that calls a member function of its owner with the payload;
// registered for the payload's id while it exists.
template <class Owner, class Payload>
class Callback final : public CallbackReceiver {
 public:
  using Handler = void (Owner::*)(const Payload*);
  Callback(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {
    RegisterCallback(this, Payload::kId);
  }
  ~Callback() override { UnregisterCallback(this); }
  void Deliver(const void* payload) override {
    (owner_->*handler_)(static_cast<const Payload*>(payload));
  }

 private:
  Owner* owner_;
  Handler handler_;
};

class UserStats {
 public:
  // Loads the stored statistics and queues UserStatsReceived.
  bool RequestCurrentStats();
  uint32_t GetNumAchievements();
  // "" for an index outside the list.
  const char* GetAchievementName(uint32_t index);
  // False for an unknown name or before the statistics were requested.
  bool GetAchievement(const char* name, bool* achieved);
  bool SetAchievement(const char* name);
  bool ClearAchievement(const char* name);
  // "name" gives the API name, "desc" and other keys "".
  const char* GetAchievementDisplayAttribute(const char* name, const char* key);
  bool GetStat(const char* name, int32_t* value);
  bool SetStat(const char* name, int32_t value);
  // Writes the file and queues UserStatsStored, plus UserAchievementStored
  // for each achievement unlocked since the last store.  A store answered
  // with kResultInvalidParam falls back to the values stored last.
  bool StoreStats();
  bool ResetAllStats(bool achievementsToo);
};

class User {
 public:
  uint64_t GetSteamID();
  bool LoggedOn();
};

enum class NotificationPosition { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

class Utils {
 public:
  uint32_t GetAppID();
  void SetOverlayNotificationPosition(NotificationPosition position);
  NotificationPosition GetOverlayNotificationPosition();
  // Warnings of the stand-in (severity, text) go to this hook.
  void SetWarningMessageHook(void (*hook)(int severity, const char* text));
};

struct DigitalActionData {
  bool state;
  bool active;
};
struct AnalogActionData {
  float x;  // -1 left .. 1 right
  float y;  // -1 down .. 1 up
  bool active;
};

class Controller {
 public:
  bool Init();
  bool Shutdown();
  // Picks up controllers that came or went.
  void RunFrame();
  // Fills `out` (room for kMaxControllers) and answers the count.
  int GetConnectedControllers(ControllerHandle* out);
  ActionSetHandle GetActionSetHandle(const char* name);
  void ActivateActionSet(ControllerHandle controller, ActionSetHandle set);
  DigitalActionHandle GetDigitalActionHandle(const char* name);
  DigitalActionData GetDigitalActionData(ControllerHandle controller, DigitalActionHandle action);
  AnalogActionHandle GetAnalogActionHandle(const char* name);
  AnalogActionData GetAnalogActionData(ControllerHandle controller, AnalogActionHandle action);
};

// The interfaces; null while the stand-in is not running (and the
// controller interface also while a test makes it unavailable).
UserStats* SteamUserStats();
User* SteamUser();
Utils* SteamUtils();
Controller* SteamController();

}  // namespace compat::steam
