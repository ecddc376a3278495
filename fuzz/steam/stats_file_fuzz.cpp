// The Steam stand-in's statistics file is read back at every start: damaged
// or foreign content must load without harm and store again cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "paths/paths.h"
#include "steam/steam.h"
#include "support/services/private_data_home.h"
#include "steam/steam_testing.h"

namespace steam = compat::steam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qdtest::UsePrivateDataHome("qd-steam-fuzz");
  steam::testing::Reset();
  steam::AppDefinition def;
  def.appId = 77;
  def.storageName = "fuzz";
  def.achievements = {"ACH_A", "ACH_B"};
  def.stats = {"COUNT"};
  steam::SetAppDefinition(def);
  const std::string path = steam::testing::StatsFilePath();
  compat::paths::CreateFolderLevels(path.substr(0, path.rfind('/')));
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (!steam::Init()) return 0;
  steam::UserStats* stats = steam::SteamUserStats();
  stats->RequestCurrentStats();
  bool achieved = false;
  int32_t count = 0;
  stats->GetAchievement("ACH_A", &achieved);
  stats->GetStat("COUNT", &count);
  stats->SetAchievement("ACH_B");
  // The reader accepts any 32-bit count: step it without overflowing.
  stats->SetStat("COUNT", count < INT32_MAX ? count + 1 : INT32_MIN);
  stats->StoreStats();
  steam::RunCallbacks();
  stats->RequestCurrentStats();
  steam::Shutdown();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  return {
      "achievement ACH_A 1\nachievement ACH_B 0\nstat COUNT 3\n",
      "achievement ACH_OTHER 1\nstat OTHER -7\n",
      "stat COUNT 2147483647\n",
      "",
  };
}
