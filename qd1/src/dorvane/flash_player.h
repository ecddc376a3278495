// CFlash, the timeline player: one scene file, a tree of clip instances
// advanced once per `Update` (three walks: handlers and keyframes, frame
// scripts and frame advance, composition), a draw list drawn through the
// main screen's sprite manager, the scene script's objects and variables,
// and `Play`, the run loop of a mini-game.  Every walk and lookup runs over a
// scene that CheckFlashScene accepted; a refused file leaves no scene.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dorvane/flash.h"
#include "dorvane/flash_cursor.h"
#include "dorvane/flash_records.h"
#include "game/render/node.h"
#include "game/screen/sprite_part.h"
#include "game/text/file_buffer.h"

class CFlash;

// The player's node in a render tree: drawing it draws the player.
class CSpriteFlash final : public CNode {
 public:
  CFlash* player = nullptr;
  std::int32_t screen = 0;
  void DrawSelf() override;
};

// A scene variable: number (1024 = 1.0), text (a symbol pair) or wide.
struct FlashVariable {
  enum Kind : std::uint8_t { kNumber = 0, kText = 1, kWide = 2 };
  Kind kind = kNumber;
  std::int32_t number = 0;
  SymbolId text[2] = {kSymbolNone, kSymbolNone};
  std::int64_t wide = 0;
};

constexpr int kFlashNameTable = 768;
constexpr int kFlashGlyphSlots = 15;

class CFlash final : public IFlash {
 public:
  CFlash();
  ~CFlash() override;

  bool LoadScene(GlobalStringId scene) override;
  bool Play(GlobalStringId scene, std::int32_t parameter, FrameFunction hook) override;
  void Update() override;
  void WriteWide(SymbolId object, SymbolId member, std::int64_t value) override;
  void WriteNumber(SymbolId object, SymbolId member, std::int32_t value) override;
  void WriteText(SymbolId object, SymbolId member, SymbolId textSymbol, SymbolId textMember) override;
  EpuValue ReadMember(SymbolId object, SymbolId member) override;
  bool CallMethod(SymbolId object, SymbolId member, const EpuCall& call) override;
  void Trace(const char* text) override;
  void Draw(std::int32_t screen) override;
  bool IsOverButton(const std::int32_t point[2]) override;
  bool MoveCursor(std::int32_t point[2]) override;
  SymbolId CurrentName() override;

  // Takes an already relocated scene block lying in [block, block + size)
  // with its root at `root`, as the scene `sceneName` (the block is the
  // caller's and must outlive the player); false when refused.  For tools
  // and tests.
  bool UseScene(void* root, const void* block, std::size_t size, const char* sceneName);
  FlashInstance* FindInstance(SymbolId object);
  // Dispatches a press at `point`; true when a handler ran.
  bool PressAt(const std::int32_t point[2]);

  // Inspection.
  const std::deque<FlashInstance>& Instances() const { return instances_; }
  const std::vector<FlashItem>& DrawItems() const { return items_; }
  const std::vector<FlashItem*>& DrawList() const { return drawList_; }
  FlashInstance& RootInstance() { return root_; }
  bool HasScene() const { return sceneRoot_ != nullptr; }
  void SetInputReady(bool ready) { inputReady_ = ready ? 1 : 0; }
  bool InputReady() const { return inputReady_ != 0; }
  std::int32_t HintCounter() const { return hintCounter_; }
  // The glyph slot's definition (null when the slot is empty).
  const FlashDefinition* GlyphDefinition(int slot) const { return glyphs_[slot].definition; }
  const ButtonIcon& Glyph(int slot) const { return glyphs_[slot].icon; }

 private:
  enum class Mode { kMain, kSub };
  struct GlyphSlot {
    const FlashDefinition* definition = nullptr;
    ButtonIcon icon;
  };

  // flash_walk.cpp
  void Build(FlashPlacement* list, FlashInstance* parent, Mode mode);
  void Walk(FlashPlacement* list, FlashInstance* r, int pass);
  void Compose(FlashItem* t, const FlashPlacement& p, FlashInstance* r);
  void BuildDrawList();
  SpriteHandle CreatePicture(const char* path);
  void SetUpGlyph(const FlashDefinition* d);
  void RunHandler(FlashInstance* instance, const FlashHandler& handler);
  void RunLabel(FlashInstance* instance, const char* label);
  const char* SceneText() const;  // the scene name from its second character

  // flash_input.cpp
  void PointerStep();
  void InputStep();
  bool Hit(const FlashItem& entry, const std::int32_t point[2]) const;
  bool Forced(const FlashDefinition& d) const;

  // flash_script.cpp
  FlashInstance* InstanceFor(SymbolId object, SymbolId member, const char** property);
  FlashVariable* FindVariable(SymbolId object, SymbolId member);
  FlashVariable* NewVariable(SymbolId object, SymbolId member);
  SymbolId ThisReplaced(SymbolId object);
  EpuValue ReadVariable(SymbolId object, SymbolId member);
  void WriteVariableNumber(SymbolId object, SymbolId member, std::int32_t v);
  void WriteVariableText(SymbolId object, SymbolId member, SymbolId s1, SymbolId s2);
  void WriteVariableWide(SymbolId object, SymbolId member, std::int64_t w);
  const FlashDefinition* DefinitionOf(std::int32_t id) const;
  void ShowHint();
  bool IsButton(const FlashItem& entry, FlashInstance** carrier) const;

  CSpriteFlash nodes_[2];
  std::map<std::pair<std::string, std::string>, FlashVariable> variables_;
  std::array<FlashVariable*, kFlashNameTable> direct_{};
  std::uint8_t rebuild_ = 0;
  std::int32_t buildCounter_ = 0;
  std::int32_t parameter_ = 0;
  std::int32_t hintCounter_ = 0;
  FileBuffer sceneFile_;
  FlashSceneRoot* sceneRoot_ = nullptr;
  GlobalStringId sceneName_ = kGlobalStringNone;
  std::string sceneText_;  // the scene name from its second character
  std::uint8_t inputReady_ = 0;
  GlobalStringId playedName_ = kGlobalStringNone;
  FlashInstance* current_ = nullptr;
  std::deque<FlashInstance> instances_;
  std::vector<FlashItem> items_;
  std::vector<FlashItem*> drawList_;
  std::array<FlashInstance*, kFlashNameTable> nameCache_{};
  FlashInstance root_;
  std::uint8_t wasActive_ = 0;
  std::uint8_t active_ = 0;
  std::int32_t lastX_ = 0, lastY_ = 0;
  std::int32_t li_ = 0, lj_ = 0;
  std::int32_t itemCounter_ = 0;
  std::array<GlyphSlot, kFlashGlyphSlots> glyphs_;
  FlashKeyWarp keyWarp_;
  std::vector<FlashWarpEntry> warp_;  // the played scene's warp entries
  std::string playedText_;            // the played scene's name
  FrameFunction hook_ = nullptr;      // the game's frame hook while playing
};
