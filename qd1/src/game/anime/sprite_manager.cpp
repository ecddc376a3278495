/*
 * Owns sprites by name and hands out numeric handles to them. Create loads a definition and its
 * picture, entries_ keeps them by name, and live_ maps each handle number to the same entry. Find
 * goes through live_, so Show, HitTest and ShapePoint quietly do nothing or return an empty result
 * for a dead handle. Both maps must change together, or a handle would lead to a freed entry.
 */
#include "game/anime/sprite_manager.h"

#include <cstring>

#include "framework/file/file_reader.h"
#include "game/bg/file_manager.h"
#include "ruz/tagged_heap.h"

ISpriteManager* g_pSpriteManager[2] = {};

namespace {
// One unit in the last place below the float nearest to pi.
constexpr float kPi = 3.1415925f;
// Raised before use, so the first handle is 1 and 0 stays the empty handle.
std::uint64_t g_lastHandle = 0;
}  // namespace

ISpriteManager* ISpriteManager::Create() { return TaggedHeapCreate<CSpriteManager>("CSpriteManager"); }
void ISpriteManager::Destroy(ISpriteManager*& manager) { TaggedHeapDestroy(manager, "CSpriteManager"); }

CSpriteManager::~CSpriteManager() { Clear(); }

void CSpriteManager::Free(SpriteEntry* entry) {
  if (!entry) return;
  entry->definition.Release();
  TaggedHeapDestroy(entry->sprite, "CSprite1");
  delete entry;
}

void CSpriteManager::Clear() {
  for (auto& e : entries_) Free(e.second.entry);
  entries_.clear();
  live_.clear();
}

const SpriteEntry* CSpriteManager::Find(SpriteHandle handle) const {
  auto it = live_.find(handle.id);
  return it == live_.end() ? nullptr : it->second;
}

SpriteHandle CSpriteManager::Create(const char* name) {
  if (!name || !g_pFileManager) return {};
  char file[kPictureNameSize];
  // These checks come before the map is touched, so a failed Create leaves an existing entry of
  // that name as it was.
  if (!g_pFileManager->Resolve(name, file, nullptr) || !FileExists(file)) return {};
  Named& named = entries_[name];
  Free(named.entry);
  // A known name keeps its number; only the entry behind it is replaced, and live_ is pointed at
  // the new one below.
  if (!named.handle) named.handle.id = ++g_lastHandle;
  auto* entry = new SpriteEntry;
  named.entry = entry;
  live_[named.handle.id] = entry;
  if (const void* root = entry->definition.Load(file)) {
    const auto* block = static_cast<const std::uint8_t*>(entry->definition.Block());
    const auto* end = block + entry->definition.Capacity();
    const auto* at = static_cast<const std::uint8_t*>(root);
    // Counts the bytes from the root to the end of the block, or 0 if the root lies outside it.
    // With fewer than 8 bytes x and y stay 0.
    const std::size_t bytes = at >= block && at <= end ? static_cast<std::size_t>(end - at) : 0;
    if (bytes >= 8) {
      std::memcpy(&entry->x, at, 4);
      std::memcpy(&entry->y, at + 4, 4);
    }
    entry->hitAreas = SpriteDefinitionHitAreas(root, bytes, block, end);
  }
  entry->sprite = TaggedHeapCreate<CSprite1>("CSprite1");
  if (entry->sprite) entry->sprite->Load(file, false, false);
  return named.handle;
}

void CSpriteManager::Delete(SpriteHandle handle) {
  // Erasing from live_ doubles as the validity test. The named entry must then be searched for,
  // because entries_ is ordered by name, not by handle.
  if (!live_.erase(handle.id)) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.handle == handle) {
      Free(it->second.entry);
      entries_.erase(it);
      return;
    }
  }
}

void CSpriteManager::Show(SpriteHandle handle, const std::int32_t position[2], std::int32_t alpha,
                          std::int32_t rotation, std::int32_t, std::int32_t, bool screenMapping, float cx, float cy) {
  const SpriteEntry* entry = Find(handle);
  if (alpha == 0 || !entry || !entry->sprite) return;
  CSprite1& s = *entry->sprite;
  s.x = static_cast<float>(entry->x + position[0]);
  s.y = static_cast<float>(entry->y + position[1]);
  s.alpha = static_cast<float>(alpha) / 255.0f;
  // Degrees become radians: 90 gives half of kPi.
  s.rotation = static_cast<float>(rotation) / 180.0f * kPi;
  s.centreX = cx;
  s.centreY = cy;
  s.screenMapping = screenMapping ? 1 : 0;
  s.DrawSelf();
}

bool CSpriteManager::HitTest(SpriteHandle handle, const std::int32_t offset[2], const std::int32_t point[2],
                             bool screenMapping, std::int32_t tolerance) {
  const SpriteEntry* entry = Find(handle);
  if (!entry || !entry->definition.Data() || !entry->hitAreas || point[0] == 0xFFFF) return false;
  std::int32_t x = point[0], y = point[1];
  if (screenMapping) {
    // Scales 544 logical pixels down to 192 units, with x starting at 117: x = 661 becomes 192,
    // and y = 272 becomes 96.
    x = (x - 117) * 192 / 544;
    y = y * 192 / 544;
  }
  const AreaPoint p{x + offset[0], y + offset[1]};
  return HitTestAreas(entry->hitAreas, p, 0) || HitTestAreas(entry->hitAreas, p, tolerance);
}

AreaPoint CSpriteManager::ShapePoint(SpriteHandle handle, bool polygon) {
  const SpriteEntry* entry = Find(handle);
  if (!entry || !entry->definition.Data() || !entry->hitAreas) return AreaPoint{};
  return AreaCentre(entry->hitAreas, polygon);
}
