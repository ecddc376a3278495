#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "qd2/video/CVideoEx.h"
#include "support/qd2game/fake_game_device.h"

namespace {

// A display object that writes what the walks did with it into a shared log.
class Probe : public CDisplayObject {
 public:
  Probe(std::string name, std::int32_t d, std::vector<std::string>* log) : name(std::move(name)), log(log) {
    depth = d;
  }
  void Update() override { log->push_back("update " + name); }
  void Render(const SDrawContext& c) override {
    log->push_back("draw " + name + (qd2video::VideoEx().stereo ? " in stereo" : ""));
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

// A script sets `alpha` to any integer: the context alpha stays 0..255,
// under an opaque parent and one half-faded.
TEST(DisplayTree, ContextAlphaStaysInRangeForAnyOwnAlpha) {
  const struct {
    std::int32_t own, parent;
    std::int32_t context;
  } cases[] = {
      {300, 255, 255},        {2147483647, 255, 255}, {1797584366, 255, 255}, {-5, 255, 0},
      {-2147483647 - 1, 255, 0}, {2147483647, 127, 255}, {128, 127, 64},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.own) + " under " + std::to_string(k.parent));
    Tree t;
    Probe* a = t.Child("a", 0);
    a->alpha = k.own;
    SDrawContext parent{};
    parent.alpha = k.parent;
    t.root->DrawTree(parent);
    EXPECT_EQ(a->lastContext.alpha, k.context);
  }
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

// A tree grown leaf by leaf costs one step an insertion, however deep; it
// stops at 1000 levels below its root, counted also when a deep subtree is
// joined under a deep parent, and levels follow moves and removals.
TEST(DisplayTree, DepthIsCappedAndLinkingALeafDoesNotWalkTheAncestors) {
  auto* root = new CDisplayObject();
  std::vector<CDisplayObject*> chain{root};
  const std::uint64_t before = CDisplayObject::LinkVisits();
  for (std::uint32_t i = 1; i <= CDisplayObject::kMaxTreeDepth; ++i) {
    auto* child = new CDisplayObject();
    ASSERT_TRUE(chain.back()->Add(child)) << i;
    chain.push_back(child);
    child->drop();
  }
  EXPECT_LE(CDisplayObject::LinkVisits() - before, 2u * CDisplayObject::kMaxTreeDepth) << "no walk to the root";
  EXPECT_EQ(chain.back()->TreeLevel(), CDisplayObject::kMaxTreeDepth);
  auto* extra = new CDisplayObject();
  EXPECT_FALSE(chain.back()->Add(extra));
  EXPECT_TRUE(CDisplayObject::LastLinkTooDeep());
  EXPECT_EQ(extra->GetParent(), nullptr);
  // A cycle is still refused, and not for the depth.
  EXPECT_FALSE(chain[500]->Add(chain[10]));
  EXPECT_FALSE(CDisplayObject::LastLinkTooDeep());
  EXPECT_EQ(chain[10]->GetParent(), chain[9]);

  // The lower half taken out: its levels start again from 0, so that it
  // fits under the other half's deepest object only as far as 1000 allows.
  CDisplayObject* half = chain[500];
  half->grab();
  chain[499]->Remove(half);
  EXPECT_EQ(half->TreeLevel(), 0u);
  EXPECT_EQ(chain.back()->TreeLevel(), 500u);
  EXPECT_TRUE(chain[499]->Add(extra));
  EXPECT_EQ(extra->TreeLevel(), 500u);
  EXPECT_FALSE(extra->Add(half));  // 500 + 1 + 500 levels
  EXPECT_TRUE(CDisplayObject::LastLinkTooDeep());
  EXPECT_TRUE(chain[499]->Add(half));  // 499 + 1 + 500
  EXPECT_EQ(chain.back()->TreeLevel(), CDisplayObject::kMaxTreeDepth);
  extra->drop();
  half->drop();

  // A destroyed parent leaves its children as roots of level 0.
  CDisplayObject* orphan = chain[900];
  orphan->grab();
  root->drop();
  EXPECT_EQ(orphan->GetParent(), nullptr);
  EXPECT_EQ(orphan->TreeLevel(), 0u);
  orphan->drop();
}

// A render target for the draw walk: a name and a size, nothing on a device.
class FakeTarget : public irr::video::ITexture {
 public:
  FakeTarget(const char* name, irr::u32 w, irr::u32 h, bool screenSized)
      : ITexture(name), size(w, h), screenSized(screenSized) {}
  void* lock(irr::video::E_TEXTURE_LOCK_MODE, irr::u32) override { return nullptr; }
  void unlock() override {}
  const irr::core::dimension2du& getOriginalSize() const override { return size; }
  const irr::core::dimension2du& getSize() const override { return size; }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_NULL; }
  irr::video::ECOLOR_FORMAT getColorFormat() const override { return irr::video::ECF_A8R8G8B8; }
  irr::u32 getPitch() const override { return size.Width * 4; }
  void regenerateMipMapLevels(void*) override {}
  bool isRenderTarget() const override { return true; }
  bool isScreenSizedTarget() const override { return screenSized; }

  irr::core::dimension2du size;
  bool screenSized;
};

// The draw walk with the game's driver replaced by a recording one that
// writes into the tree's log, in a 1280 by 800 window.
class DrawWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.trace = &t.log;
    saved = g_VideoDriver;
    g_VideoDriver = &driver;
    savedBox = g_Letterbox;
    g_Letterbox = ComputeLetterbox(1280, 800);
    qd2video::VideoEx().reset();
  }
  void TearDown() override {
    g_VideoDriver = saved;
    g_Letterbox = savedBox;
    qd2video::VideoEx().reset();
  }
  Probe* Under(Probe* parent, const char* name, std::int32_t depth) {
    Probe* p = new Probe(name, depth, &t.log);
    parent->Add(p);
    p->drop();
    return p;
  }

  Tree t;
  qdtest::RecordingGameDriver driver{nullptr, irr::core::dimension2du(1280, 800)};
  irr::video::IVideoDriver* saved = nullptr;
  Letterbox savedBox;
};

using Log = std::vector<std::string>;

TEST_F(DrawWalk, RenderTargetTakesTheObjectOrItsChildren) {
  irr_ptr<FakeTarget> own(new FakeTarget("rt_own", 256, 128, false)), kids(new FakeTarget("rt_kids", 512, 512, true)),
      empty(new FakeTarget("rt_empty", 64, 64, false));
  // Drawn itself into its target; its child goes to the screen after.
  Probe* a = t.Child("a", 0);
  a->renderTexture0 = own;
  a->clear_render = 1;
  a->post_render = 0;
  Under(a, "a1", 0);
  // Its children go into the target, then it draws itself at the origin.
  Probe* b = t.Child("b", 1);
  b->renderTexture0 = kids;
  b->self_render = 1;
  b->pos.set(40.0f, 30.0f);
  Probe* b1 = Under(b, "b1", 0);
  b1->pos.set(5.0f, 6.0f);
  // Nothing to draw into its target: the screen comes back before c.
  Probe* e = t.Child("e", 2);
  e->renderTexture0 = empty;
  t.Child("c", 3);
  for (CDisplayObject* o : {static_cast<CDisplayObject*>(t.root), static_cast<CDisplayObject*>(b)}) {
    o->align = ALIGN_LEFT | ALIGN_TOP;
    o->size_set = 1;
  }
  b1->align = ALIGN_LEFT | ALIGN_TOP;
  t.root->DrawTree(SDrawContext{});
  const std::string screen = "viewport 0,37,1280,762";
  EXPECT_EQ(t.log, (Log{"draw root",
                        "target rt_own cleared", "2d 256x128", "viewport 0,0,256,128", "draw a",
                        "target screen", "2d 960x544", screen, "draw a1",
                        "target rt_kids", "2d 960x544", "viewport 0,0,512,512", "draw b1",
                        "target screen", "2d 960x544", screen, "draw b",
                        "target rt_empty", "2d 64x64", "viewport 0,0,64,64",
                        "target screen", "2d 960x544", screen, "draw c"}));
  // Children of a self-rendering object are placed from the target's origin.
  EXPECT_FLOAT_EQ(b1->lastContext.x, 5.0f);
  EXPECT_FLOAT_EQ(b1->lastContext.y, 6.0f);
  EXPECT_FLOAT_EQ(b->lastContext.x, 0.0f);
  EXPECT_FLOAT_EQ(b->abs_pos.X, 40.0f);
}

TEST_F(DrawWalk, Mode3DDrawsStraightAndSelfRenderZeroesTheChildren) {
  irr_ptr<FakeTarget> unused(new FakeTarget("rt_unused", 64, 64, false));
  t.root->align = ALIGN_LEFT | ALIGN_TOP;
  Probe* m = t.Child("m", 0);
  m->mode3D = 1;
  m->self_render = 1;
  m->renderTexture0 = unused;  // a 3D object never redirects into it
  m->align = ALIGN_LEFT | ALIGN_TOP;
  m->pos.set(100.0f, 50.0f);
  m->offset.set(3.0f, 4.0f);
  Probe* k = Under(m, "k", 0);
  k->align = ALIGN_LEFT | ALIGN_TOP;
  k->pos.set(1.0f, 2.0f);
  t.root->DrawTree(SDrawContext{});
  EXPECT_EQ(t.log, (Log{"draw root", "draw m", "draw k"}));
  EXPECT_FLOAT_EQ(m->lastContext.x, 100.0f);
  EXPECT_FLOAT_EQ(m->lastContext.offsetX, 3.0f);
  EXPECT_FLOAT_EQ(k->lastContext.x, 1.0f);
  EXPECT_FLOAT_EQ(k->lastContext.y, 2.0f);
  EXPECT_FLOAT_EQ(k->lastContext.offsetX, 0.0f);
}

TEST_F(DrawWalk, StereoAndNoStereoSwitchAroundTheirSubtrees) {
  Probe* s = t.Child("s", 0);
  s->stereo = 1;
  Probe* inner = Under(s, "inner", 0);
  inner->stereo = 1;  // nested: the rest of s stays in stereo
  Under(s, "s2", 1);
  Probe* n = t.Child("n", 1);
  n->no_stereo = 1;
  t.Child("after", 2);
  t.root->DrawTree(SDrawContext{});
  EXPECT_EQ(t.log, (Log{"draw root", "stereo plane", "draw s in stereo", "stereo plane", "draw inner in stereo",
                        "stereo plane", "draw s2 in stereo", "stereo plane", "stereo plane", "draw n",
                        "stereo plane", "draw after"}));
  // Inside a stereo surrounding, a no_stereo object draws flat and gives
  // the stereo setting back.
  t.log.clear();
  s->visible = false;
  qd2video::VideoEx().stereo = 1;
  t.root->DrawTree(SDrawContext{});
  EXPECT_EQ(t.log, (Log{"draw root in stereo", "stereo plane", "draw n", "stereo plane", "draw after in stereo"}));
}

}  // namespace
