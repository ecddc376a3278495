// The fiber host: the main thread's window loop resumes the game fiber once
// per displayed frame; the game gives the frame back by yielding.
#pragma once

#include <cstdint>

class IGame {
 public:
  virtual ~IGame() = default;
  // One pass of the window loop; false when the loop must end.
  virtual bool Frame() = 0;
  // Switches from the game fiber back to the main fiber.
  virtual void Yield() = 0;

  // Makes the fiber host (and its game fiber, which runs from the first
  // Frame on); null when it cannot be made.
  static IGame* Create();
};

namespace GameSpace {

class CGame final : public IGame {
 public:
  CGame() = default;
  ~CGame() override;
  bool Frame() override;
  void Yield() override;

  // Construction steps of IGame::Create; false when a fiber cannot be made.
  bool Init();
  bool suspended() const { return suspended_ != 0; }

 private:
  void ToggleFullScreen();
  void OnDisplayChange(int width, int height);
  void OnSizeChanged();
  void UpdateForeground();

  std::uint8_t suspended_ = 0;
  void* mainFiber_ = nullptr;
  void* gameFiber_ = nullptr;
  bool ownsThreadFiber_ = false;
};

}  // namespace GameSpace

// What runs on the game fiber, in order: start-up (the tagged pool), then,
// after GameMain has installed the frame hook and seeded the generator, the
// entry (which normally never returns).  ShutdownModules runs on the main
// fiber when the host is destroyed after the game fiber has started.  An
// entry that returns ends the window loop at the end of that frame.
struct GameProgram {
  void (*startUp)() = nullptr;
  void (*entry)() = nullptr;
  void (*shutdownModules)() = nullptr;
};
void SetGameProgram(const GameProgram& program);
const GameProgram& GetGameProgram();

// The fiber host created by IGame::Create (null before and after).
IGame* GameHost();

void YieldToMainFiber();
void YieldToMainFiber2();

// The frame hook, called by Frame on the main fiber after the game fiber
// has yielded.
void SetFrameHook(void (*hook)());
void TickCallback();
// Called on the game fiber right after each yield of the renderer's draw.
void FrameTick();
void GameStartUp();
void GameMain();

// Frames counted by TickCallback, and the count FrameTick last saw.
std::int32_t FrameCounter();
std::int32_t LastHandledFrame();

// The sleep of the window loop and of the full-screen toggle (tests replace
// it); null restores the real one.
void SetFrameSleep(void (*sleep)(std::uint32_t ms));
