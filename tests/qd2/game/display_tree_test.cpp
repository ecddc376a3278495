#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CDisplayObject.h"

namespace {

// A display object that writes what the walks did with it into a shared log.
class Probe : public CDisplayObject {
 public:
  Probe(std::string name, std::int32_t d, std::vector<std::string>* log) : name(std::move(name)), log(log) {
    depth = d;
  }
  void Update() override { log->push_back("update " + name); }
  void Render(const SDrawContext& c) override {
    log->push_back("draw " + name);
    lastContext = c;
  }
  bool OnEvent(const SGameEvent& e) override {
    log->push_back("event " + name);
    if (onEvent) onEvent();
    return consume && e.type != 0;
  }
  void OnTimer() override { log->push_back("timer " + name); }

  std::string name;
  std::vector<std::string>* log;
  bool consume = false;
  std::function<void()> onEvent;
  SDrawContext lastContext;
};

struct Tree {
  std::vector<std::string> log;
  Probe* root = new Probe("root", 0, &log);
  Probe* Child(const char* name, std::int32_t depth) {
    Probe* p = new Probe(name, depth, &log);
    root->Add(p);
    p->drop();  // the parent holds it
    return p;
  }
  std::string Names() const {
    std::string s;
    for (const CDisplayObject* c : root->GetChildren()) s += static_cast<const Probe*>(c)->name;
    return s;
  }
  ~Tree() { root->drop(); }
};

TEST(DisplayTree, DepthSortReproducesTheExchangeOrder) {
  struct {
    const char* name;
    std::vector<std::int32_t> depths;  // children a, b, c, d...
    const char* order;
  } cases[] = {
      {"EqualDepthsExchanged", {2, 1, 1, 0}, "dcba"},
      {"AlreadySorted", {0, 1, 2}, "abc"},
      {"NegativeFirst", {0, -5, 3, -5}, "bdac"},
      {"AllEqualKeepOrder", {1, 1, 1}, "abc"},
  };
  for (const auto& c : cases) {
    Tree t;
    char n[2] = "a";
    for (std::int32_t d : c.depths) {
      t.Child(n, d);
      ++n[0];
    }
    t.root->UpdateTree(16);
    EXPECT_EQ(t.Names(), c.order) << c.name;
  }
}

TEST(DisplayTree, EventsGoByDescendingDepthStably) {
  Tree t;
  t.Child("a", 1);
  t.Child("b", 2);
  t.Child("c", 1);
  t.Child("d", 2);
  EXPECT_FALSE(t.root->DeliverEvent(SGameEvent{1}));
  EXPECT_EQ(t.log, (std::vector<std::string>{"event b", "event d", "event a", "event c", "event root"}));
  // The walk does not reorder the children themselves.
  EXPECT_EQ(t.Names(), "abcd");
}

TEST(DisplayTree, EventWalkStopsAtConsumerAndSkipsHiddenOrUnfocused) {
  Tree t;
  Probe* a = t.Child("a", 3);
  Probe* b = t.Child("b", 2);
  Probe* c = t.Child("c", 1);
  a->visible = false;
  b->focus = 0;
  c->consume = true;
  EXPECT_TRUE(t.root->DeliverEvent(SGameEvent{1}));
  EXPECT_EQ(t.log, (std::vector<std::string>{"event c"}));
}

TEST(DisplayTree, ChildDestroyedDuringTheWalkIsNotTouched) {
  Tree t;
  Probe* first = t.Child("first", 2);
  Probe* victim = t.Child("victim", 1);
  // The first handler takes the victim out of the tree, which destroys it.
  first->onEvent = [&] { t.root->Remove(victim); };
  EXPECT_FALSE(t.root->DeliverEvent(SGameEvent{1}));
  EXPECT_EQ(t.log, (std::vector<std::string>{"event first", "event root"}));
}

TEST(DisplayTree, UpdateWalkTimersPauseAndSize) {
  Tree t;
  t.root->size.set(640.0f, 480.0f);
  Probe* a = t.Child("a", 0);
  Probe* paused = t.Child("paused", 1);
  Probe* kid = new Probe("kid", 0, &t.log);
  paused->Add(kid);
  kid->drop();
  paused->pause = 1;
  a->timer = 150;
  t.root->UpdateTree(100);
  EXPECT_EQ(a->timer, 50);
  EXPECT_EQ(a->size, irr::core::dimension2df(640.0f, 480.0f));
  t.root->UpdateTree(100);
  EXPECT_EQ(a->timer, 0);
  EXPECT_EQ(t.log, (std::vector<std::string>{"update root", "update a", "update root", "timer a", "update a"}));
}

TEST(DisplayTree, DrawWalkPositionsAlignsAndMultipliesAlpha) {
  Tree t;
  t.root->size.set(960.0f, 544.0f);
  t.root->pos.set(10.0f, 20.0f);
  Probe* a = t.Child("a", 0);
  a->size_set = 1;
  a->size.set(100.0f, 50.0f);
  a->align = ALIGN_RIGHT | ALIGN_V_CENTER;
  a->pos.set(-5.0f, 0.0f);
  a->alpha = 128;
  Probe* hidden = t.Child("hidden", 1);
  hidden->ext_only = 1;
  t.root->DrawTree(SDrawContext{});
  EXPECT_EQ(t.log, (std::vector<std::string>{"draw root", "draw a"}));
  EXPECT_FLOAT_EQ(a->lastContext.x, 960.0f - 100.0f + 5.0f);
  EXPECT_FLOAT_EQ(a->lastContext.y, 272.0f - 25.0f + 20.0f);
  EXPECT_EQ(a->lastContext.alpha, 128);  // ((255 + 1) * 128) >> 8
  EXPECT_EQ(a->lastContext.width, 100u);
}

TEST(DisplayTree, FindSearchesPreOrderAndAddRefusesCycles) {
  Tree t;
  Probe* a = t.Child("a", 0);
  Probe* kid = new Probe("kid", 0, &t.log);
  a->Add(kid);
  kid->drop();
  EXPECT_EQ(t.root->Find(kid->id), kid);
  EXPECT_EQ(t.root->Find(0xFFFFFFu), nullptr);
  EXPECT_FALSE(kid->Add(t.root));
  EXPECT_FALSE(a->Add(a));
}

}  // namespace
