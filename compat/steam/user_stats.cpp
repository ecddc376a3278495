// User statistics and achievements, kept in a small text file:
//   achievement <API name> <0|1>
//   stat <name> <integer>
// Lines of names the program does not define are kept as they are.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "paths/paths.h"
#include "steam/steam_state.h"

namespace compat::steam {
namespace detail {

constexpr size_t kMaxName = 127;

std::string StatsFilePathLocked(const State& s) {
  const std::string data = paths::UserDataFolder();
  if (data.empty()) return {};
  return data + "/" + s.definition.storageName + "/steam_userstats.txt";
}

void StatsResetLocked(State& s) {
  s.statsLoaded = false;
  s.achieved.clear();
  s.stats.clear();
  s.unlockedSinceStore.clear();
  s.extraLines.clear();
  for (const auto& name : s.definition.achievements) s.achieved[name] = false;
  for (const auto& name : s.definition.stats) s.stats[name] = 0;
}

namespace {

void LoadLocked(State& s) {
  StatsResetLocked(s);
  std::ifstream in(StatsFilePathLocked(s));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name, value;
    if (!(words >> kind >> name >> value) || name.size() > kMaxName) continue;
    if (kind == "achievement") {
      auto it = s.achieved.find(name);
      if (it != s.achieved.end()) it->second = value == "1";
      else s.extraLines[kind + " " + name] = line;
    } else if (kind == "stat") {
      char* end = nullptr;
      errno = 0;
      long v = std::strtol(value.c_str(), &end, 10);
      if (errno || *end || v < INT32_MIN || v > INT32_MAX) continue;
      auto it = s.stats.find(name);
      if (it != s.stats.end()) it->second = static_cast<int32_t>(v);
      else s.extraLines[kind + " " + name] = line;
    }
  }
  s.statsLoaded = true;
}

// Writes a temporary file and renames it over the old one.
bool SaveLocked(const State& s) {
  const std::string path = StatsFilePathLocked(s);
  if (path.empty()) return false;
  if (!paths::CreateFolderLevels(path.substr(0, path.rfind('/')))) return false;
  std::string text;
  for (const auto& name : s.definition.achievements)
    text += "achievement " + name + (s.achieved.at(name) ? " 1\n" : " 0\n");
  for (const auto& name : s.definition.stats)
    text += "stat " + name + " " + std::to_string(s.stats.at(name)) + "\n";
  for (const auto& [key, line] : s.extraLines) text += line + "\n";
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace
}  // namespace detail

using detail::GetState;
using detail::State;

bool UserStats::RequestCurrentStats() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!s.running) return false;
  if (s.requestResult == kResultOk) detail::LoadLocked(s);
  detail::QueueLocked(s, UserStatsReceived{detail::GameIdLocked(s), s.requestResult,
                                           0x0110000100000001ull});
  return true;
}

uint32_t UserStats::GetNumAchievements() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return static_cast<uint32_t>(s.definition.achievements.size());
}

const char* UserStats::GetAchievementName(uint32_t index) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (index >= s.definition.achievements.size()) return "";
  return s.definition.achievements[index].c_str();
}

bool UserStats::GetAchievement(const char* name, bool* achieved) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!s.statsLoaded || !name) return false;
  auto it = s.achieved.find(name);
  if (it == s.achieved.end()) return false;
  if (achieved) *achieved = it->second;
  return true;
}

bool UserStats::SetAchievement(const char* name) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!name) return false;
  ++s.setAchievementCalls[name];
  auto it = s.statsLoaded ? s.achieved.find(name) : s.achieved.end();
  if (it == s.achieved.end()) {
    detail::WarnLocked(s, std::string("SetAchievement: unknown achievement ") + name);
    return false;
  }
  if (!it->second) s.unlockedSinceStore.insert(name);
  it->second = true;
  return true;
}

bool UserStats::ClearAchievement(const char* name) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = (s.statsLoaded && name) ? s.achieved.find(name) : s.achieved.end();
  if (it == s.achieved.end()) return false;
  it->second = false;
  s.unlockedSinceStore.erase(name);
  return true;
}

const char* UserStats::GetAchievementDisplayAttribute(const char* name, const char* key) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!name || !key) return "";
  for (const auto& n : s.definition.achievements) {
    if (n == name) return std::strcmp(key, "name") == 0 ? n.c_str() : "";
  }
  return "";
}

bool UserStats::GetStat(const char* name, int32_t* value) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = (s.statsLoaded && name) ? s.stats.find(name) : s.stats.end();
  if (it == s.stats.end()) return false;
  if (value) *value = it->second;
  return true;
}

bool UserStats::SetStat(const char* name, int32_t value) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = (s.statsLoaded && name) ? s.stats.find(name) : s.stats.end();
  if (it == s.stats.end()) return false;
  it->second = value;
  return true;
}

bool UserStats::StoreStats() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  ++s.storeCalls;
  if (!s.running || !s.statsLoaded) return false;
  if (!s.storeAccepted) return false;
  Result result = s.storeResult;
  if (result == kResultOk && !detail::SaveLocked(s)) result = kResultFail;
  detail::QueueLocked(s, UserStatsStored{detail::GameIdLocked(s), result});
  // Rejected values fall back to what was stored last.
  if (result == kResultInvalidParam) detail::LoadLocked(s);
  if (result != kResultOk) return true;
  for (const auto& name : s.unlockedSinceStore) {
    UserAchievementStored a{};
    a.gameId = detail::GameIdLocked(s);
    std::snprintf(a.achievementName, sizeof a.achievementName, "%s", name.c_str());
    detail::QueueLocked(s, a);
  }
  s.unlockedSinceStore.clear();
  return true;
}

bool UserStats::ResetAllStats(bool achievementsToo) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!s.statsLoaded) return false;
  for (auto& [name, value] : s.stats) value = 0;
  if (achievementsToo) {
    for (auto& [name, done] : s.achieved) done = false;
    s.unlockedSinceStore.clear();
  }
  return true;
}

namespace testing {
std::string StatsFilePath() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return detail::StatsFilePathLocked(s);
}
}  // namespace testing

}  // namespace compat::steam
