// The character table of the whole game (`CTotalChara`): the records of
// "etc/chara.dat" and "etc/pose.dat" and the small saved state of each
// character (name side, blinking).  One instance, pool label "CTotalChara".
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/chara/chara_data.h"
#include "game/chara/chara_tables.h"
#include "game/game/base.h"
#include "game/text/file_buffer.h"

class ITotalChara : public CBase {
 public:
  virtual std::int32_t GetCount() = 0;
  virtual std::int32_t FindIndex(const char* key) = 0;
  virtual std::int32_t FindByDisplayName(const char* name) = 0;
  virtual void GetPicture(char* out, std::size_t size, std::int32_t chara, std::int32_t pose, std::int32_t frame) = 0;
  virtual bool GetPose(std::int32_t chara, std::int32_t pose, PoseEntry* out) = 0;
  virtual void GetOffset(std::int32_t chara, std::int32_t* x, std::int32_t* y) = 0;
  virtual bool IsNameLeft(const char* key) = 0;
  virtual void SetBlink(std::int32_t index, std::uint8_t value) = 0;
  virtual std::uint8_t GetBlink(std::int32_t index) = 0;
  virtual void SetNameSide(const char* key, std::int32_t side) = 0;

  static ITotalChara* Create();
  static void Destroy(ITotalChara*& p);
};
extern ITotalChara* g_pTotalChara;

class CTotalChara final : public ITotalChara, public TotalCharaData {
 public:
  CTotalChara();
  void Save() override;
  void Load() override;
  std::int32_t GetCount() override { return count; }
  std::int32_t FindIndex(const char* key) override { return tables_.FindIndex(key); }
  std::int32_t FindByDisplayName(const char* name) override { return tables_.FindByDisplayName(name); }
  void GetPicture(char* out, std::size_t size, std::int32_t chara, std::int32_t pose, std::int32_t frame) override {
    tables_.GetPicture(out, size, chara, pose, frame);
  }
  bool GetPose(std::int32_t chara, std::int32_t pose, PoseEntry* out) override {
    return tables_.GetPose(chara, pose, out);
  }
  void GetOffset(std::int32_t chara, std::int32_t* x, std::int32_t* y) override { tables_.GetOffset(chara, x, y); }
  bool IsNameLeft(const char* key) override;
  void SetBlink(std::int32_t index, std::uint8_t value) override;
  std::uint8_t GetBlink(std::int32_t index) override;
  void SetNameSide(const char* key, std::int32_t side) override;

  // Loads both tables (false when "etc/chara.dat" is missing or damaged).
  bool LoadTables(const char* charaPath = "etc/chara.dat", const char* posePath = "etc/pose.dat");
  // Takes already relocated blocks (tests, fuzzing).
  void TakeTables(const void* charaRoot, const void* charaBegin, const void* charaEnd, const void* poseRoot,
                  const void* poseBegin, const void* poseEnd);
  const CharaTables& Tables() const { return tables_; }

 private:
  CharaTables tables_;
  FileBuffer charaFile_;
  FileBuffer poseFile_;
};

// Where a shown character stands: its room x in pixels (rounded); false
// when the character is not on screen.  Set by the room characters.
extern bool (*g_ShownCharacterX)(const char* key, std::int32_t* x);
