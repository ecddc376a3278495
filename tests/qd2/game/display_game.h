// The game as display objects see it in tests: capture calls and posted
// events go into a log when one is given; ids are looked up in one tree.
#pragma once

#include <string>
#include <vector>

#include "CGame.h"

namespace qdtest {

class DisplayGame : public IGame {
 public:
  explicit DisplayGame(std::vector<std::string>* log = nullptr) : log(log) {}
  void SetCapture(CDisplayObject*) override { Write("capture"); }
  void ReleaseCapture() override { Write("release capture"); }
  void RunFrame() override {}
  void Run() override {}
  CGraphics* GetGraphics() override { return nullptr; }
  CInput* GetInput() override { return nullptr; }
  void PostEvent(const SGameEvent& e) override { Write("post " + std::to_string(e.type) + " " + e.text); }
  CDisplayObject* FindDisplayObject(std::uint32_t id) override { return root ? root->Find(id) : nullptr; }
  void ResetScriptState() override {}
  void WaitSaveDone() override {}
  void DrawFrame() override {}

  std::vector<std::string>* log;
  CDisplayObject* root = nullptr;

 private:
  void Write(const std::string& line) {
    if (log) log->push_back(line);
  }
};

}  // namespace qdtest
