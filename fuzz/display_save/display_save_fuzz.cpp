// Display-object save strings over arbitrary bytes: every display class
// reads the input.  A refused string must leave the object exactly as it
// was; an accepted one must write back a string that reads again to the
// same object.  Nothing may fault or leak.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "display/CCapture.h"
#include "display/CGUI.h"
#include "display/CRect.h"
#include "display/CSprite.h"
#include "display/CSprite9.h"
#include "display/CText.h"
#include "message/CMessage.h"
#include "qd2/game/display_game.h"

namespace {

const std::vector<std::function<CDisplayObject*()>>& Classes() {
  static const std::vector<std::function<CDisplayObject*()>> classes{
      [] { return new CDisplayObject; },
      [] { return new CGUI; },
      [] { return new CSprite; },
      [] { return new CSprite9; },
      [] { return new CRect; },
      [] { return new CCapture; },
      [] { return new CText; },
      [] { return new CMessage; },
  };
  return classes;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // A root with one child, ids 1 and 2 after the restart: saved parent ids
  // of 1 and 2 find them.
  CDisplayObject::ResetIdCounter();
  CDisplayObject* root = new CDisplayObject;
  CDisplayObject* child = new CGUI;
  root->Add(child);
  child->drop();
  qdtest::DisplayGame game;
  game.root = root;
  CDisplayObject::SetGameForTests(&game);
  for (const auto& make : Classes()) {
    CDisplayObject* o = make();
    const std::string before = o->SerializeToString();
    if (!o->DeserializeFromString(input)) {
      Check(o->SerializeToString() == before);
    } else {
      const std::string again = o->SerializeToString();
      CDisplayObject* copy = make();
      Check(copy->DeserializeFromString(again));
      Check(copy->SerializeToString() == again);
      copy->drop();
    }
    o->drop();
  }
  CDisplayObject::SetGameForTests(nullptr);
  root->drop();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  CDisplayObject::ResetIdCounter();
  CDisplayObject* root = new CDisplayObject;
  CGUI* gui = new CGUI;
  root->Add(gui);
  gui->name = "button";
  gui->handleEvent = 1;
  gui->pad = 0x0201;
  seeds.push_back(gui->SerializeToString());
  seeds.push_back(root->SerializeToString());
  // A reshaped grid sprite.
  CSprite9* grid = new CSprite9;
  root->Add(grid);
  grid->SetMeshSize(3, 2);
  grid->SetVertice(2, 1, irr::core::vector2df(4, 5), irr::core::vector2df(6, 7));
  grid->file_name = "pic/a.png";
  seeds.push_back(grid->SerializeToString());
  grid->drop();
  CText* text = new CText;
  text->SetScale(2.0f);
  text->SetText("label");
  seeds.push_back(text->SerializeToString());
  text->drop();
  CMessage* message = new CMessage;
  message->SetSize(300.0f, 100.0f);
  message->Talk("ab<K>cd<P>ef");
  message->Update();
  message->Update();
  seeds.push_back(message->SerializeToString());
  message->drop();
  gui->drop();
  root->drop();
  return seeds;
}
