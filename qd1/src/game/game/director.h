// The game director: the endless main loop, the play state (story part or
// escape room, novel or adventure mode, the flow-chart point, the screen on
// show), the screen machine ShowScreen with the fades around it, and the
// channel-change effects between the two play modes.  CClick keeps the last
// click position.
//
// Modules the director drives that are not built yet (guide bar, room
// characters, novel view, room sets ...) are reached through DirectorLinks;
// a null entry is skipped.  Screens come from one factory table indexed by
// screen type that tests may fill with scripted screens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fiber/frame_wait.h"
#include "framework/system/link_table.h"
#include "game/game/base.h"
#include "game/render/frame_modules.h"
#include "game/render/sprite.h"

// The saved state of the director (76 bytes).
struct GameData {
  std::uint8_t storyPart = 0;
  std::uint8_t playMode = 0;
  std::uint8_t savedPlayMode = 0;
  std::uint8_t savedModeActive = 0;
  std::uint8_t noiseOn = 0;
  std::uint8_t scriptByteA = 0;
  std::uint8_t scriptByteB = 0;
  char flowPoint[65] = {};
  std::int32_t screenType = 0;
};
static_assert(sizeof(GameData) == 76, "saved layout of the director");

// Screen types of ShowScreen, each with whether the screen machine shows a
// screen for it (the start-up requires a factory for those).
#define SCREEN_TYPES(X)                              \
  X(kTypeNone, 0, kLinkOptional)                     \
  X(kTypeLogo, 1, kLinkRequired)                     \
  X(kTypeOption, 2, kLinkRequired)                   \
  X(kTypeTrophy, 3, kLinkOptional) /* no screen */   \
  X(kTypeStartMenu, 4, kLinkRequired)                \
  X(kTypeItem, 5, kLinkRequired)                     \
  X(kTypeMapView, 6, kLinkRequired)                  \
  X(kTypeFileView, 7, kLinkRequired)                 \
  X(kTypeFlowChart, 8, kLinkRequired)                \
  X(kTypeSaveLoad, 10, kLinkRequired)                \
  X(kTypeCalculator, 11, kLinkRequired)              \
  X(kTypeTopView, 12, kLinkRequired)                 \
  X(kTypeEscapeMenu, 13, kLinkRequired)              \
  X(kTypePreviewView, 14, kLinkRequired)             \
  X(kTypeQuit, 16, kLinkRequired)
#define SCREEN_TYPE_ENUM(name, value, mark) name = value,
enum ScreenType : std::int32_t { SCREEN_TYPES(SCREEN_TYPE_ENUM) kScreenTypeCount = 17 };
#undef SCREEN_TYPE_ENUM

// A modal screen: Main loops one frame per pass through the frame hook
// until the screen is done and answers its result; Draw runs once a frame
// from the renderer while the screen exists.  The three further arguments
// are those of the screen table; screens ignore what they do not take.
class IGameScreen {
 public:
  virtual ~IGameScreen() = default;
  virtual std::int32_t Main(FrameFunction hook, std::int32_t a, std::int32_t b, std::int32_t c) = 0;
  virtual void Draw() {}
  // Whether the pad pointer may click on this screen: the map screen
  // answers 0 while it shows a room's view; every other screen 1.
  virtual std::int32_t Running() const { return 1; }
};

// One entry of the screen factory table: made from the tagged pool by
// `create` (null when the pool has no room), given back by `destroy`.
struct ScreenFactory {
  const char* name = nullptr;
  IGameScreen* (*create)() = nullptr;
  void (*destroy)(IGameScreen* screen) = nullptr;
};
ScreenFactory& ScreenFactoryFor(std::int32_t type);  // type 0..16
// The screen on show, the innermost one when a screen opened another (null
// outside a screen's Main).
IGameScreen* CurrentScreen();
// Destroys the screens on show, innermost first: the teardown's step when the
// program ends inside a screen (the game fiber is dropped without unwinding).
void DestroyScreenOnShow();

// The director's links to the modules it drives (the guide bar's features
// answer "off" while a link is empty).
#define DIRECTOR_LINKS(X)                                                                           \
  /* Guide bar. */                                                                                  \
  X(guideReset, kLinkRequired, void (*)())                                                          \
  X(guideRefresh, kLinkRequired, void (*)())                                                        \
  X(guideClearCaption, kLinkRequired, void (*)())                                                   \
  X(guideRedisplay, kLinkRequired, void (*)())                                                      \
  X(fileFeature, kLinkRequired, bool (*)())                                                         \
  X(mapFeature, kLinkRequired, bool (*)())                                                          \
  X(guideKeys, kLinkRequired, void (*)(std::int32_t allowFlow))                                     \
  /* The guide bar's room timers: kept before a fade, put back after each */                       \
  /* of its steps while an escape section runs. */                                                  \
  X(guideSaveRoomTimers, kLinkRequired, void (*)())                                                 \
  X(guideRestoreRoomTimers, kLinkRequired, void (*)())                                              \
  /* Room characters. */                                                                            \
  X(charactersMode, kLinkRequired, void (*)(bool adventure))                                        \
  X(closeTalkWindow, kLinkRequired, void (*)())                                                     \
  X(recreateTalkWindow, kLinkRequired, void (*)())                                                  \
  X(charactersShown, kLinkRequired, bool (*)())                                                     \
  X(charactersHeld, kLinkRequired, bool (*)())                                                      \
  X(setCharactersShown, kLinkRequired, void (*)(bool shown))                                        \
  /* Novel view. */                                                                                 \
  X(showNovelWindow, kLinkRequired, void (*)(std::int32_t flag))                                    \
  /* The novel view hidden on the way back to the title.  Every way there */                        \
  /* has hidden it already: the end-game answer of the save screen by its */                        \
  /* loaded result's adventure mode, the quit screen by the view's reset   */                       \
  /* (nothing of it draws); the next game shows it by its mode.  Optional. */                       \
  X(hideNovelView, kLinkOptional, void (*)())                                                       \
  /* Room sets: the view refresh and the full-view operations. */                                   \
  X(roomViewRefresh, kLinkRequired, void (*)())                                                     \
  X(roomFullView, kLinkRequired, void (*)())                                                        \
  X(roomViewReset, kLinkRequired, void (*)())                                                       \
  /* The scene's reset. */                                                                          \
  X(sceneReset, kLinkRequired, void (*)())                                                          \
  /* Around a modal screen: the novel view's and choices' windows put away */                      \
  /* and back (the room characters and the carried-item bar follow below). */                       \
  X(screenWindowsAway, kLinkRequired, void (*)(std::int32_t channel, std::int32_t hideWindows))     \
  X(screenWindowsBack, kLinkRequired, void (*)(std::int32_t channel, std::int32_t showWindows))     \
  /* The room characters' talk and name windows around a modal screen: their */                    \
  /* state kept (mode), put away (keep lines, reset colour), shown again. */                        \
  X(charactersKeepState, kLinkRequired, void (*)(std::int32_t mode))                                \
  X(charactersHideWindows, kLinkRequired, void (*)(std::int32_t keepLines, std::int32_t resetColour)) \
  X(charactersShowWindows, kLinkRequired, void (*)())                                               \
  /* The room characters' talk window dimmed with the room sets' bright */                        \
  /* value (its alpha level). */                                                                     \
  X(charactersWindowLevel, kLinkRequired, void (*)(std::int32_t level))                            \
  /* The carried-item bar taking input and showing (1) or not (0). */                               \
  X(itemBarSetEnabled, kLinkRequired, void (*)(std::int32_t on))
struct DirectorLinks {
  DIRECTOR_LINKS(LINK_FIELD)
};
LINK_TABLE_VISITORS(DirectorLinks, DIRECTOR_LINKS)
DirectorLinks& GetDirectorLinks();

// Opens a movie of the movie player into a render sprite.
void OpenMovieInto(CSprite1* sprite, const char* name, std::uint8_t skippable, std::uint8_t loop,
                   const char* afterPicture);

// The 960 x 544 logical screen to the 256 x 192 room space.
struct RoomPoint {
  std::int32_t x, y;
};
RoomPoint ToRoomPoint(RoomPoint screen);

// Any pad button but bit 15, any mapped key or the left or right mouse
// button held.
bool IsAnyInputHeld();

class IRuredGame : public CBase, public IDirectorFrame {
 public:
  virtual void Initialize() = 0;
  virtual void ReleaseChannelSprites() = 0;
  virtual void Main() = 0;
  virtual void LeaveEscape(std::int32_t resetScreen) = 0;
  virtual void EnterEscape() = 0;
  virtual bool IsItemScreen() = 0;
  virtual bool IsMapScreen() = 0;
  virtual bool IsFlowScreen() = 0;
  virtual bool IsCalculatorScreen() = 0;
  virtual bool IsNoScreen() = 0;
  virtual bool IsStoryActive(std::int32_t anyScreen) = 0;
  virtual std::int32_t GetPlayMode() = 0;
  virtual void SavePlayMode() = 0;
  virtual void RestorePlayMode() = 0;
  virtual void StartChannelFlip() = 0;
  virtual void SetPlayMode(std::int32_t mode, std::int32_t effect, std::int32_t ignored, std::int32_t setFlag) = 0;
  virtual std::int32_t GetEffectivePlayMode() = 0;
  virtual bool IsEscapeActive(std::int32_t anyScreen) = 0;
  virtual void SetNoise(std::int32_t on, std::int32_t frames, std::int32_t resetAlpha) = 0;
  virtual void TogglePlayMode(std::int32_t fromMode, std::int32_t effect, std::int32_t ignored) = 0;
  virtual void ShowNovelView(std::int32_t force) = 0;
  virtual void SetScriptByteA(std::uint8_t value) = 0;
  virtual std::uint8_t GetScriptByteA() = 0;
  virtual void SetScriptByteB(std::uint8_t value) = 0;
  virtual std::uint8_t GetScriptByteB() = 0;
  virtual void ClearScreenType() = 0;
  virtual void UpdateChannel() = 0;
  virtual std::int32_t ShowScreen(std::int32_t type, std::int32_t kind) = 0;
  virtual void ResetToTitle() = 0;
  virtual void SetFlowPoint(const char* name) = 0;
  virtual const char* GetFlowPoint() = 0;
  // Loads the fifteen channel pictures again (the built-ins after a movie).
  virtual void ReloadChannelPictures() = 0;

  // Made in the tagged pool (label "CGame"); registers itself as the
  // renderer's director step.  Null when the pool has no room.
  static IRuredGame* Create();
  static void Destroy(IRuredGame*& game);
};
extern IRuredGame* g_pRuredGame;

class CGame final : public IRuredGame {
 public:
  CGame();
  ~CGame() override;

  void Save() override;
  void Load() override;
  void Initialize() override;
  void ReleaseChannelSprites() override;
  void Main() override;
  void LeaveEscape(std::int32_t resetScreen) override;
  void EnterEscape() override;
  bool IsItemScreen() override { return data_.screenType == kTypeItem; }
  bool IsMapScreen() override { return data_.screenType == kTypeMapView; }
  bool IsFlowScreen() override { return data_.screenType == kTypeFlowChart; }
  bool IsCalculatorScreen() override { return data_.screenType == kTypeCalculator; }
  bool IsNoScreen() override { return data_.screenType == kTypeNone; }
  bool IsStoryActive(std::int32_t anyScreen) override;
  std::int32_t GetPlayMode() override { return data_.playMode; }
  void SavePlayMode() override;
  void RestorePlayMode() override;
  void StartChannelFlip() override;
  void SetPlayMode(std::int32_t mode, std::int32_t effect, std::int32_t ignored, std::int32_t setFlag) override;
  std::int32_t GetEffectivePlayMode() override;
  bool IsEscapeActive(std::int32_t anyScreen) override;
  void SetNoise(std::int32_t on, std::int32_t frames, std::int32_t resetAlpha) override;
  void TogglePlayMode(std::int32_t fromMode, std::int32_t effect, std::int32_t ignored) override;
  void ShowNovelView(std::int32_t force) override;
  void SetScriptByteA(std::uint8_t value) override { data_.scriptByteA = value; }
  std::uint8_t GetScriptByteA() override { return data_.scriptByteA; }
  void SetScriptByteB(std::uint8_t value) override { data_.scriptByteB = value; }
  std::uint8_t GetScriptByteB() override { return data_.scriptByteB; }
  void ClearScreenType() override { data_.screenType = 0; }
  void UpdateChannel() override;
  std::int32_t ShowScreen(std::int32_t type, std::int32_t kind) override;
  void ResetToTitle() override;
  void SetFlowPoint(const char* name) override;
  const char* GetFlowPoint() override { return data_.flowPoint; }
  void ReloadChannelPictures() override { LoadChannelPictures(); }

  // IDirectorFrame.
  std::int32_t CurrentScreenType() override { return data_.screenType; }
  void NoiseAndChannelStep() override { UpdateChannel(); }

  const GameData& Data() const { return data_; }
  bool EffectRunning() const { return effectRunning_ != 0; }
  float NoiseAlpha() const { return noiseAlpha_; }
  CSprite1& ChannelSprite(int i) { return channel_[i]; }

 private:
  void LoadChannelPictures();
  void PlayChannelSound(const char* name);
  void ModeOperations(std::int32_t mode);
  void StepSandstorm();
  void EndSandstorm();
  std::int32_t RunScreen(std::int32_t type, std::int32_t a, std::int32_t b, std::int32_t c);
  void AfterLoad();

  GameData data_;
  CSprite1 channel_[16];
  std::int32_t flipStep_ = 0;
  std::int32_t flipSubStep_ = 0;
  std::int32_t triggerDone_ = 0;
  std::uint8_t coverFade_ = 0;
  std::uint8_t switchPending_ = 0;
  std::uint8_t effectRunning_ = 0;
  std::int32_t effectType_ = 0;
  std::int32_t noiseFrames_ = 30;
  float noiseAlpha_ = 0.0f;
};

// The shortcut keys of the text box's and the choices' waits.
void HandleMenuShortcuts(std::int32_t allowFlow);

// Fades screen 8, 9 or both (10) to black over `frames` frames through the
// palette's eight brightness levels; FadeIn raises them back to full.
void LayerFadeOut(std::int32_t channel, std::int32_t frames);
void LayerFadeIn(std::int32_t channel, std::int32_t frames);
// The matching room sets head for full level (3 steps a frame from black).
void RaiseRoomLevels(std::int32_t channel);
// The matching room sets go black at once (their neutral colour state).
void ResetRoomColors(std::int32_t channel);

class IClick {
 public:
  virtual ~IClick() = default;
  virtual void SetPoint(std::int32_t x, std::int32_t y) = 0;
  virtual void Step() = 0;
  static IClick* Create();
  static void Destroy(IClick*& click);
};
class CClick final : public IClick, public IFrameStep {
 public:
  void FrameStep() override { Step(); }
  void SetPoint(std::int32_t x, std::int32_t y) override {
    x_ = static_cast<std::int16_t>(x);
    y_ = static_cast<std::int16_t>(y);
  }
  void Step() override {}
  std::int32_t X() const { return x_; }
  std::int32_t Y() const { return y_; }

 private:
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
};
extern IClick* g_pClick;
