/*
 * Moves named sprites along timed paths and fades them out. Script calls look an entry up by name
 * and append points or start a fade. Each frame UpdateFades and then UpdatePaths turn that state
 * into an alpha and a pixel position, which DrawScreen passes to the entry's sprite manager.
 * Points are held in 24.8 fixed point, but an entry's x and y are whole pixels.
 */
#include "game/anime/anime.h"

#include <string>

#include "game/anime/sprite_manager.h"
#include "game/bg/interpolate_step.h"
#include "game/game_links.h"
#include "game/render/render.h"
#include "ruz/tagged_heap.h"

IAnime* g_pAnime = nullptr;

namespace {

ISpriteManager* ManagerOf(std::int32_t manager) { return g_pSpriteManager[manager == 0 ? 0 : 1]; }

// Rounds a 24.8 value to the nearest whole unit but keeps the scale: 384 (1.5) becomes 512 (2.0).
std::int64_t Round8(std::int64_t v) { return ((v + 128) >> 8) << 8; }

// Evaluates the curve between b and c, with u, u2 and u3 in 1/256 units. The sum is twice the
// result until the final halving. With a = b = 0, c = d = 2560 and u = 128 (u2 = 64, u3 = 32), v
// is 1280 + 1920 - 640 = 2560, giving 1280, or 5 pixels.
std::int32_t CatmullRom(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t u,
                        std::int64_t u2, std::int64_t u3) {
  const std::int64_t ar = Round8(a);
  const std::int64_t v = 2 * b + (((-ar + c) * u) >> 8) + (((2 * a - 5 * b + 4 * c - d) * u2) >> 8) +
                         (((-ar + 3 * b - 3 * c + d) * u3) >> 8);
  return static_cast<std::int32_t>(v / 2);
}

}  // namespace

void AnimeEntry::Append(std::int32_t px, std::int32_t py, std::int32_t keyTime) {
  if (pointCount >= kMaxPoints) return;
  points[pointCount++] = AnimePoint{px, py, keyTime};
}

AnimePoint PathPosition(const AnimePoint* p, std::int32_t n, std::int32_t t) {
  if (n <= 0) return AnimePoint{};
  // Create and Restart leave two equal points, so a sprite without further points stays where it
  // is.
  if (n <= 2) return p[0];
  std::int32_t i = 0;
  for (; i < n - 1; ++i) {
    // Two points with the same time can never match here, which also keeps the division below from
    // seeing a zero length.
    if (p[i].time <= t && t < p[i + 1].time) break;
  }
  // Past the last key time the sprite rests on the final point.
  if (i >= n - 1) return p[n - 1];
  const std::int64_t u = std::int64_t{t - p[i].time} * 256 / (p[i + 1].time - p[i].time);
  const std::int64_t u2 = (u * u) >> 8;
  const std::int64_t u3 = (u2 * u) >> 8;
  // The outer neighbours are clamped to the path's ends, so the first and last segments need no
  // extra points.
  const AnimePoint& a = p[i > 0 ? i - 1 : 0];
  const AnimePoint& b = p[i];
  const AnimePoint& c = p[i + 1];
  const AnimePoint& d = p[i + 2 < n ? i + 2 : n - 1];
  AnimePoint out;
  out.x = CatmullRom(a.x, b.x, c.x, d.x, u, u2, u3);
  out.y = CatmullRom(a.y, b.y, c.y, d.y, u, u2, u3);
  out.time = t;
  return out;
}

IAnime* IAnime::Create() { return TaggedHeapCreate<CAnime>("CAnime"); }
void IAnime::Destroy(IAnime*& anime) { TaggedHeapDestroy(anime, "CAnime"); }

CAnime::CAnime() {
  g_pAnime = this;
  GetFrameModules().namedAnimations = this;
  RenderNodes& n = GetRenderNodes();
  if (n.mainRoot) n.mainRoot->AddChild(&mainNode_);
  if (n.subRoot) n.subRoot->AddChild(&subNode_);
}

CAnime::~CAnime() {
  if (GetFrameModules().namedAnimations == static_cast<IFrameSteps2*>(this)) GetFrameModules().namedAnimations = nullptr;
  if (g_pAnime == this) g_pAnime = nullptr;
  // The nodes are members of this object, so they must leave the draw tree before they are
  // destroyed.
  if (CNode* p = mainNode_.parent()) p->RemoveChild(&mainNode_);
  if (CNode* p = subNode_.parent()) p->RemoveChild(&subNode_);
}

AnimeEntry* CAnime::Lookup(const char* name) {
  if (!name) return nullptr;
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.get();
}

const AnimeEntry* CAnime::Find(const char* name) const {
  auto it = entries_.find(name ? name : "");
  return it == entries_.end() ? nullptr : it->second.get();
}

void CAnime::DeleteSprite(AnimeEntry& e) {
  if (ISpriteManager* m = ManagerOf(e.manager)) m->Delete(e.sprite);
  e.sprite = {};
}

void CAnime::Create(std::int32_t manager, const char* name, const std::int32_t position[2], std::int32_t alpha) {
  if (!name) return;
  std::unique_ptr<AnimeEntry>& slot = entries_[name];
  if (!slot) slot.reset(new AnimeEntry);
  AnimeEntry& e = *slot;
  // The first character of the name is dropped for the file: "?Sprite" loads "sprite/Sprite",
  // while the map key keeps the full name.
  const std::string file = std::string("sprite/") + (name[0] ? name + 1 : "");
  ISpriteManager* m = ManagerOf(manager);
  e.sprite = m ? m->Create(file.c_str()) : SpriteHandle{};
  e.manager = manager;
  e.x = position[0];
  e.y = position[1];
  e.alpha = alpha;
  e.Append(position[0] * 256, position[1] * 256, 0);
  e.Append(position[0] * 256, position[1] * 256, 0);
}

// Collapses the path to its final point, even if the sprite has not reached it yet, and resets the
// clock so that later key times count from here.
void CAnime::Restart(const char* name) {
  AnimeEntry* e = Lookup(name);
  if (!e || e->pointCount == 0) return;
  const AnimePoint last = e->points[e->pointCount - 1];
  e->pointCount = 0;
  e->Append(last.x, last.y, 0);
  e->Append(last.x, last.y, 0);
  e->time = 0;
}

void CAnime::MoveTo(const char* name, std::int32_t keyTime, const std::int32_t position[2]) {
  AnimeEntry* e = Lookup(name);
  if (!e) return;
  // Doubling the point makes it its own neighbour, so a segment between two doubled points is
  // straight. CurveTo adds a single point, and the path bends through it.
  e->Append(position[0] * 256, position[1] * 256, keyTime);
  e->Append(position[0] * 256, position[1] * 256, keyTime);
}

void CAnime::CurveTo(const char* name, std::int32_t keyTime, const std::int32_t position[2]) {
  if (AnimeEntry* e = Lookup(name)) e->Append(position[0] * 256, position[1] * 256, keyTime);
}

void CAnime::FadeOut(const char* name, std::int32_t length) {
  AnimeEntry* e = Lookup(name);
  if (!e) return;
  e->fading = 1;
  e->fadeStep = 0;
  e->fadeLength = length;
  e->fadeStartAlpha = e->alpha;
  e->fadeTick = gamelinks::Tick();
}

void CAnime::Delete(const char* name) {
  AnimeEntry* e = Lookup(name);
  if (!e || !e->active) return;
  // The entry stays in the map without a sprite; a finished fade, by contrast, erases it.
  e->active = 0;
  DeleteSprite(*e);
}

void CAnime::UpdateFades() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    AnimeEntry& e = *it->second;
    bool removed = false;
    if (e.active && gamelinks::TickPassed(e.fadeTick) && e.fading) {
      e.alpha = InterpolateStep(e.fadeStartAlpha, 0, e.fadeLength, e.fadeStep);
      if (e.alpha == 0) {
        e.fading = 0;
        e.active = 0;
        DeleteSprite(e);
        removed = true;
      }
      ++e.fadeStep;
    }
    it = removed ? entries_.erase(it) : std::next(it);
  }
}

void CAnime::UpdatePaths() {
  for (auto& pair : entries_) {
    AnimeEntry& e = *pair.second;
    // The position is taken before the time advances, so the first update shows time 0.
    const AnimePoint p = PathPosition(e.points, e.pointCount, e.time);
    e.x = (p.x + 128) >> 8;
    e.y = (p.y + 128) >> 8;
    ++e.time;
  }
}

void CAnime::Clear() {
  for (auto& pair : entries_) {
    // Entries hold only handles, so the sprites must be deleted through their manager before the
    // map is emptied.
    if (pair.second->active) DeleteSprite(*pair.second);
  }
  entries_.clear();
}

void CAnime::DrawScreen(int screen) {
  for (auto& pair : entries_) {
    const AnimeEntry& e = *pair.second;
    if (!e.active || (e.manager == 0 ? 0 : 1) != screen) continue;
    ISpriteManager* m = ManagerOf(e.manager);
    if (!m) continue;
    const std::int32_t at[2] = {e.x, e.y};
    // Alpha goes from percent to 0..255: 50 becomes 127.
    m->Show(e.sprite, at, e.alpha * 255 / 100, 0, 0, 0, false, 0.0f, 0.0f);
  }
}
