// The game object: everything the game needs besides the platform layer,
// the main loop, the frame, the script runs and the event delivery.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CGraphics.h"
#include "FrameTiming.h"
#include "GameEvent.h"
#include "GameShells.h"
#include "irr_ptr.h"
#include "sound_manager.h"

#include <luabind/object.hpp>

class CScript;

// Publishes USER and USE_HIO, mounts "script.zip" and runs "script/main.lua";
// false (after printing the error) when loading or running it failed.
bool ScriptStartMain();

class IGame {
 public:
  virtual ~IGame() = default;
  virtual void SetCapture(CDisplayObject* object) = 0;
  virtual void ReleaseCapture() = 0;
  virtual void RunFrame() = 0;
  virtual void Run() = 0;
  virtual CGraphics* GetGraphics() = 0;
  virtual CInput* GetInput() = 0;
  virtual void PostEvent(const SGameEvent& event) = 0;
  virtual CDisplayObject* FindDisplayObject(std::uint32_t id) = 0;
  virtual void ResetScriptState() = 0;
  virtual void WaitSaveDone() = 0;
  virtual void DrawFrame() = 0;

  std::uint8_t touch = 0;
  std::uint8_t touch2 = 0;
  std::uint8_t need_save = 0;
  std::uint8_t disable_input = 0;
  std::uint8_t in_proc = 0;
  std::uint8_t in_menu = 0;
  std::uint8_t mount_f = 0;
  std::uint8_t first_f = 1;
  std::uint8_t need_savef_f = 0;
};

// Process-wide state of the game.
extern std::uint8_t g_GameExitRequest;
extern std::uint8_t g_FocusPause;
extern FrameDelta g_FrameDelta;
// The global quit flag (a fatal error on any thread).
extern volatile std::uint8_t g_QuitFlag;
// The voice message objects follow for voice sync (Game.start2 takes it
// from the script global VOICE).
extern sound::IVoice* g_MessageVoice;

// What the game makes its sound manager with; the default is the program's
// manager.  Tests install their own.
void SetSoundManagerFactory(std::function<sound::ISoundManager*()> factory);
// A function the main loop calls at the start of every pass, before the
// window's events are read: tests drive whole runs of the program through
// it (input, clock, read-back).  None by default.
void SetFrameSeam(std::function<void()> seam);
// Makes the process's exit delete a game that is still alive before any
// static object goes (the static holder alone would run after function-local
// statics the game uses, the release pool's among them).  The fatal-error
// exit calls it.
void DeleteGameFirstAtExit();

class CGame : public IGame {
 public:
  // Makes the input, graphics and sound objects and the release pool;
  // replaces (deletes) a game that exists.  IsValid is false when the
  // device could not be made.
  explicit CGame(const LaunchSettings& settings);
  ~CGame() override;
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  static CGame* Instance();
  bool IsValid() const { return Graphics && Graphics->IsValid(); }

  void SetCapture(CDisplayObject* object) override;
  void ReleaseCapture() override;
  void RunFrame() override;
  void Run() override;
  CGraphics* GetGraphics() override { return Graphics.get(); }
  CInput* GetInput() override { return Input.get(); }
  void PostEvent(const SGameEvent& event) override;
  CDisplayObject* FindDisplayObject(std::uint32_t id) override;
  void ResetScriptState() override;
  void WaitSaveDone() override;
  void DrawFrame() override;

  void InitializeGame();
  void FinalizeGame();
  void Save();
  void Load();
  void UpdateLetterbox(std::uint32_t width, std::uint32_t height);

  // Script-facing operations.
  void Start2();
  void Exit() { g_GameExitRequest = 1; }
  void Reboot(std::int32_t value) { RebootValue = value; }
  void SetFPS(std::uint32_t fps) { FramesPerSecond = fps; }
  std::uint32_t GetFPS() const { return FramesPerSecond; }

  // Kept across runs (read by tests and the script registration).
  std::string SaveH, Save0, Save1, SaveF;
  std::int32_t RebootValue = 0;
  std::string FlowString;
  std::string Region;
  std::int32_t ActiveTextLang = -1, ActiveAudioLang = -1, SystemTextLang = -1;
  std::int32_t SteamHintType = 0, SteamPadType = -1;
  std::vector<irr_ptr<CMemory>> MemoPages;
  std::uint8_t LoadRequest = 0;
  std::uint8_t InMainLoop = 0;
  std::uint8_t TreesUpdated = 0;
  // The most calls of main_thread while the end of the game waits for a save.
  std::uint32_t SaveWaitLimit = 600;

  CDisplayObject* UpperRoot() const { return Upper.get(); }

 private:
  bool CallMainThread();
  void TakeRoots();
  void BeginDraw();
  void EndDraw();

  std::unique_ptr<CGraphics> Graphics;
  std::uint32_t LimiterBase = 0;
  irr_ptr<CDisplayObject> Upper, Lower;
  std::unique_ptr<CInput> Input;
  irr_ptr<sound::ISoundManager> SoundManager;
  std::uint32_t CaptureTarget = 0;
  std::uint32_t LastFrameTime = 0;
  std::uint32_t FramesPerSecond = 60;
  std::unique_ptr<CScript> Script;
  luabind::object MainThread;
};
