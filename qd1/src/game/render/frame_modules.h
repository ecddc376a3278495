// What the render object's Draw steps every frame, reached through the
// modules' globals: each module (backgrounds, movie player, flags, rooms,
// characters, director, screens ...) sets its entry here when it is created
// and clears it when it is destroyed.  A null entry is skipped; every entry
// is read at the moment of its step, so a screen closed earlier in the same
// frame is not drawn.  The sprite holder and the palette belong to the
// render module and are reached through their own globals.
#pragma once

#include <cstdint>

#include "framework/system/link_table.h"

// One per-frame step.
class IFrameStep {
 public:
  virtual void FrameStep() = 0;

 protected:
  ~IFrameStep() = default;
};

// Two per-frame steps (room characters, named animations, guide bar).
class IFrameSteps2 {
 public:
  virtual void FirstStep() = 0;
  virtual void SecondStep() = 0;

 protected:
  ~IFrameSteps2() = default;
};

class IBackgroundFrame {
 public:
  virtual void Init() = 0;
  virtual void UpdateLayers() = 0;  // both layers
  virtual bool IsBusy() = 0;
  virtual bool IsChanging() = 0;

 protected:
  ~IBackgroundFrame() = default;
};

class IMovieFrame {
 public:
  virtual void FrameStep() = 0;  // copies a new movie frame into its sprite
  virtual void FrameEnd() = 0;   // movie-only mode, after a presented frame

 protected:
  ~IMovieFrame() = default;
};

class IRoomSetFrame {
 public:
  virtual void FrameStep() = 0;
  virtual bool IsInState(std::int32_t state) = 0;

 protected:
  ~IRoomSetFrame() = default;
};

class IDirectorFrame {
 public:
  // 0 none, 5 items, 8 flow chart, 11 calculator, ...
  virtual std::int32_t CurrentScreenType() = 0;
  virtual void NoiseAndChannelStep() = 0;

 protected:
  ~IDirectorFrame() = default;
};

class IEndingFrame {
 public:
  virtual void FrameStep() = 0;
  virtual bool IsRunning() = 0;

 protected:
  ~IEndingFrame() = default;
};

class ICarriedItemsFrame {
 public:
  virtual void FrameStep(bool roomBusy) = 0;

 protected:
  ~ICarriedItemsFrame() = default;
};

// The open screens whose draw step runs, in this order.
enum FrameScreen {
  kScreenItems,
  kScreenFlow,
  kScreenMap,
  kScreenFile,
  kScreenSave,
  kScreenTopView,
  kScreenEscape,
  kScreenStart,
  kScreenOptions,
  kScreenPreview,
  kFrameScreenCount
};

#define FRAME_MODULES(X)                                                                        \
  X(movie, kLinkRequired, IMovieFrame*)                                                        \
  X(flagStore, kLinkRequired, IFrameStep*) /* end-of-frame commit */                           \
  X(debug, kLinkRequired, IFrameStep*)     /* per-frame flags */                               \
  X(roomSet1, kLinkRequired, IRoomSetFrame*)                                                   \
  X(roomSet2, kLinkRequired, IRoomSetFrame*)                                                   \
  X(roomCharacters, kLinkRequired, IFrameSteps2*)                                              \
  X(guideBar, kLinkRequired, IFrameSteps2*)                                                    \
  X(background, kLinkRequired, IBackgroundFrame*)                                              \
  X(ending, kLinkOptional, IEndingFrame*) /* set while an ending runs */                       \
  /* Destroys the ending object (and clears `ending`) once it stops running. */                \
  X(destroyEnding, kLinkOptional, void (*)()) /* set with the first ending */                  \
  X(namedAnimations, kLinkRequired, IFrameSteps2*)                                             \
  X(novelTextBox, kLinkRequired, IFrameStep*)                                                  \
  X(director, kLinkRequired, IDirectorFrame*)                                                  \
  X(carriedItems, kLinkRequired, ICarriedItemsFrame*)                                          \
  X(screens, kLinkOptional, IFrameStep* [kFrameScreenCount]) /* each set while its screen is open */ \
  X(click, kLinkRequired, IFrameStep*)                                                         \
  /* The pad's per-frame step at the end of Draw. */                                           \
  X(padFrameStep, kLinkRequired, void (*)())
struct FrameModules {
  FRAME_MODULES(LINK_FIELD)
};
LINK_TABLE_VISITORS(FrameModules, FRAME_MODULES)

FrameModules& GetFrameModules();
