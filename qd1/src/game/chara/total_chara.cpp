/*
 * Holds the character tables together with the small per-character state that goes into a saved
 * game. LoadTables or TakeTables fills the tables and sets `count` from them; Save and Load move
 * only the TotalCharaData part. The name side and blink setters change that part, and IsNameLeft
 * combines it with the character's position on screen.
 */
#include "game/chara/total_chara.h"

#include <cstring>

#include "framework/system/log.h"
#include "game/save/save_cursor.h"
#include "ruz/tagged_heap.h"

ITotalChara* g_pTotalChara = nullptr;
bool (*g_ShownCharacterX)(const char* key, std::int32_t* x) = nullptr;

ITotalChara* ITotalChara::Create() {
  CTotalChara* t = TaggedHeapCreate<CTotalChara>("CTotalChara");
  if (t) t->LoadTables();
  return t;
}

void ITotalChara::Destroy(ITotalChara*& p) { TaggedHeapDestroy(p, "CTotalChara"); }

CTotalChara::CTotalChara() : TotalCharaData{} {
  for (TotalCharaEntry& e : entries) e.blink = 1;
}

bool CTotalChara::LoadTables(const char* charaPath, const char* posePath) {
  void* root = charaFile_.Load(charaPath);
  const char* begin = static_cast<const char*>(charaFile_.Block());
  // The tables get the bounds of the whole block along with its root.
  tables_.TakeCharacters(root, begin, begin + charaFile_.Capacity());
  void* poses = poseFile_.Load(posePath);
  const char* pb = static_cast<const char*>(poseFile_.Block());
  tables_.TakePoses(poses, pb, pb + poseFile_.Capacity());
  count = tables_.Count();
  if (!root) LogPrint("%s: no character table\n", charaPath);
  return root != nullptr;
}

void CTotalChara::TakeTables(const void* charaRoot, const void* charaBegin, const void* charaEnd,
                             const void* poseRoot, const void* poseBegin, const void* poseEnd) {
  tables_.TakeCharacters(charaRoot, charaBegin, charaEnd);
  tables_.TakePoses(poseRoot, poseBegin, poseEnd);
  count = tables_.Count();
}

void CTotalChara::Save() { SaveDataWrite(static_cast<TotalCharaData*>(this), sizeof(TotalCharaData), "TotalCharaData"); }

void CTotalChara::Load() {
  TotalCharaData d;
  SaveDataRead(&d, sizeof d, "TotalCharaData");
  // The table read from the data decides the count; a slot cannot widen it.
  d.count = tables_.Count();
  // Assigns the saved part alone, so the tables and their file buffers stay as loaded.
  static_cast<TotalCharaData&>(*this) = d;
}

// A stored side decides first: 2 is right, any other nonzero value left. With 0 the position
// decides: x = -40 or 0 gives left, 25 gives right, and a character not on screen gives left.
bool CTotalChara::IsNameLeft(const char* key) {
  const std::int32_t index = FindIndex(key);
  const std::int32_t side = entries[index].nameSide;
  if (side == 2) return false;
  if (side != 0) return true;
  if (key && std::strcmp(key, "&halvik") == 0) return false;
  std::int32_t x = 0;
  if (g_ShownCharacterX && g_ShownCharacterX(key, &x)) return x <= 0;
  return true;
}

// An index outside the records is ignored here and reads as 0 in GetBlink.
void CTotalChara::SetBlink(std::int32_t index, std::uint8_t value) {
  if (index >= 0 && index < kCharaRecords) entries[index].blink = value;
}

std::uint8_t CTotalChara::GetBlink(std::int32_t index) {
  return index >= 0 && index < kCharaRecords ? entries[index].blink : 0;
}

void CTotalChara::SetNameSide(const char* key, std::int32_t side) { entries[FindIndex(key)].nameSide = side; }
