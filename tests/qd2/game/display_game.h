// The game as display objects and the input object see it in tests: posted
// events are kept, and with capture calls go into a log when one is given;
// ids are looked up in one tree.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CGame.h"

namespace qdtest {

// One line per posted event, with the fields its type uses.
inline std::string DescribeEvent(const SGameEvent& e) {
  char b[96];
  switch (e.type) {
    case GAME_EVENT_CODE_PRESS:
    case GAME_EVENT_CODE_RELEASE:
      std::snprintf(b, sizeof b, "%s %d", e.type == GAME_EVENT_CODE_PRESS ? "press" : "release", e.code);
      break;
    case GAME_EVENT_WHEEL:
      std::snprintf(b, sizeof b, "wheel %g", e.wheel);
      break;
    case GAME_EVENT_POINTER_MOVE:
      std::snprintf(b, sizeof b, "drag %g,%g by %g,%g", e.x, e.y, e.dx, e.dy);
      break;
    default: {
      static const char* const names[] = {"named", "down",  "up",   "drag",  "repeat", "wheel",
                                          "released", "press", "release", "stick", "rstick", "lrstick"};
      if (e.type < 0 || e.type > GAME_EVENT_LRSTICK)
        std::snprintf(b, sizeof b, "type %d", e.type);
      else
        std::snprintf(b, sizeof b, "%s %g,%g", names[e.type], e.x, e.y);
    }
  }
  return b;
}

class DisplayGame : public IGame {
 public:
  explicit DisplayGame(std::vector<std::string>* log = nullptr) : log(log) {}
  void SetCapture(CDisplayObject*) override { Write("capture"); }
  void ReleaseCapture() override { Write("release capture"); }
  void RunFrame() override {}
  void Run() override {}
  CGraphics* GetGraphics() override { return nullptr; }
  CInput* GetInput() override { return nullptr; }
  void PostEvent(const SGameEvent& e) override {
    posted.push_back(e);
    Write("post " + std::to_string(e.type) + " " + e.text);
  }
  CDisplayObject* FindDisplayObject(std::uint32_t id) override { return root ? root->Find(id) : nullptr; }
  void ResetScriptState() override {}
  void WaitSaveDone() override {}
  void DrawFrame() override {}

  std::vector<std::string>* log;
  std::vector<SGameEvent> posted;  // every event posted, in order
  CDisplayObject* root = nullptr;

 private:
  void Write(const std::string& line) {
    if (log) log->push_back(line);
  }
};

}  // namespace qdtest
