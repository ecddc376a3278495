// The display-object base: the tree of objects the game updates, draws and
// offers events to every frame.  This is the part of the base the frame's
// walks read; the drawing classes build on it.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include <luabind/object.hpp>

#include "GameEvent.h"

// What a parent hands to its children when drawing.
struct SDrawContext {
  float x = 0.0f, y = 0.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  std::uint32_t width = 16, height = 16;
  std::int32_t alpha = 255;
};

enum EDisplayAlign : std::uint32_t {
  ALIGN_LEFT = 1,
  ALIGN_H_CENTER = 2,
  ALIGN_RIGHT = 4,
  ALIGN_TOP = 8,
  ALIGN_V_CENTER = 16,
  ALIGN_BOTTOM = 32,
};

class CDisplayObject : public virtual irr::IReferenceCounted {
 public:
  CDisplayObject();
  ~CDisplayObject() override;
  CDisplayObject(const CDisplayObject&) = delete;
  CDisplayObject& operator=(const CDisplayObject&) = delete;

  // Per-frame work of the object itself (after its timer).
  virtual void Update() {}
  // Draws the object with its own context.
  virtual void Render(const SDrawContext& context) { (void)context; }
  // An event offered to the object; true when it consumed it.
  virtual bool OnEvent(const SGameEvent& event) {
    (void)event;
    return false;
  }
  // The object's timer ran out: the script's "onTimer" with (0, 0).
  virtual void OnTimer() { CallSelfMethod("onTimer", 0.0, 0.0); }

  // Calls the method `name` of `self` with (self, a, b) or (self, text)
  // through the one protected call into Lua; true when `self` holds a
  // function of that name and it was called.  Nothing in script-error mode.
  bool CallSelfMethod(const char* name, double a, double b);
  bool CallSelfMethod(const char* name, const std::string& text);
  // Calls a stored function value with (self, 0, 0); true when called.
  bool CallFunction(const luabind::object& function);
  // Sets the update hook: a value Lua counts as true is stored and called
  // by every update, nil or false clears it.
  void SetOnUpdate(const luabind::object& function);
  // Lets go of every display object's script values: before the Lua state
  // they belong to is closed, since objects may outlive it.
  static void ReleaseAllScriptRefs();

  // Appends a child (the parent holds a reference); a child of another
  // parent is moved.  Adding an object to itself or to its own subtree is
  // refused.
  bool Add(CDisplayObject* child);
  // Takes a child out (its reference dropped).
  void Remove(CDisplayObject* child);
  CDisplayObject* GetParent() const { return parent; }
  const std::vector<CDisplayObject*>& GetChildren() const { return children; }

  // The frame's walks.
  void UpdateTree(std::uint32_t deltaMs);
  // Draws the object and its subtree.  Render targets, 2D screen sizes,
  // viewports and stereo planes go to the game's video driver.
  void DrawTree(const SDrawContext& parentContext);
  bool DeliverEvent(const SGameEvent& event);
  // Depth-first pre-order search for an id.
  CDisplayObject* Find(std::uint32_t wantedId);

  // Ascending by depth with the exchange sequence the game has always used
  // (not stable: it decides which of two equal depths is drawn on top).
  static void SortChildren(std::vector<CDisplayObject*>& list);
  // Descending by depth, equal depths in list order: the order events are offered.
  static void SortForEvents(std::vector<CDisplayObject*>& list);

  // Whether `object` is a display object alive now with the given stamp.
  static bool IsLive(const CDisplayObject* object, std::uint32_t stamp);
  // Restarts the id counter at 1 (each script run).
  static void ResetIdCounter();

  std::uint32_t id;
  std::uint32_t stamp;  // unique over the life of the process
  std::int32_t depth = 0;
  bool visible = true;
  std::uint8_t pause = 0;
  std::uint8_t focus = 1;
  std::uint8_t ext_only = 0;
  std::uint8_t size_set = 0;
  std::uint32_t align = ALIGN_LEFT | ALIGN_TOP;
  std::int32_t alpha = 255;
  std::int32_t timer = 0;
  irr::core::vector2df pos{0.0f, 0.0f};
  irr::core::vector2df offset{0.0f, 0.0f};
  irr::core::dimension2df size{960.0f, 544.0f};
  irr::core::vector2df abs_pos{0.0f, 0.0f};
  // The script side: the object that receives the callbacks, and the
  // function the update walk calls while has_on_update is set.
  luabind::object self;
  luabind::object on_update;
  std::uint8_t has_on_update = 0;
  // Read by the draw walk: a render target the object's drawing goes into
  // (not reference-counted), and how the walk uses it.
  irr::video::ITexture* renderTexture0 = nullptr;
  std::uint8_t post_render = 1;
  std::uint8_t self_render = 0;
  std::uint8_t clear_render = 0;
  std::uint8_t stereo = 0;
  std::uint8_t no_stereo = 0;
  std::uint8_t mode3D = 0;

 protected:
  void DrawChildren(SDrawContext context);
  void BeginRenderTarget();
  void EndRenderTarget();

  CDisplayObject* parent = nullptr;
  std::vector<CDisplayObject*> children;
};
