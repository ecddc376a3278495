// "Layer": the display-object base as scripts see it.  Objects made by
// Layer() belong to their Lua userdata (held through irr_ptr); a parent
// holds a reference on each child as well.
#include <luabind/luabind.hpp>

#include "CDisplayObject.h"
#include "ScriptFlags.h"
#include "ScriptLimits.h"
#include "ScriptRegisterGameParts.h"
#include "irr_ptr.h"

namespace {

using irr::core::vector2df;

// Returns the Lua value stored in the object, not a new handle on it. A luabind::object keeps its
// value referenced from the Lua registry, so whatever is assigned to self stays alive until the
// field is replaced or cleared, even when that value holds this object in turn.
luabind::object GetSelf(const CDisplayObject& o) { return o.self; }
void SetSelf(CDisplayObject& o, const luabind::object& value) { o.self = value; }
luabind::object GetOnUpdate(const CDisplayObject& o) { return o.on_update; }
// Goes through the object's own setter, unlike self, which is stored directly; keep it so if the
// accessors are ever merged.
void SetOnUpdate(CDisplayObject& o, const luabind::object& value) { o.SetOnUpdate(value); }
// The parent's script object (nil for a root); assignments change nothing.
luabind::object GetParentSelf(const CDisplayObject& o) {
  // The result is whatever was assigned to the parent's self, so scripts get back their own object
  // with the fields they put on it.
  return o.GetParent() ? o.GetParent()->self : luabind::object();
}
// A property without a setter would make luabind raise an error on assignment. This empty one lets
// scripts assign parent without effect; the tree changes through Add and _addTo.
void IgnoreParent(CDisplayObject&, const luabind::object&) {}

irr::video::SColor GetColor(const CDisplayObject& o) { return irr::video::SColor(o.color); }
// Backs the property "color" and writes the field alone, while the method "setColor" calls the
// object's SetColor. The two are separate paths and must not be swapped.
void SetColorField(CDisplayObject& o, const irr::video::SColor& c) { o.color = c.color; }
void SetColor(CDisplayObject& o, const irr::video::SColor& c) { o.SetColor(c.color); }

irr::core::dimension2df GetSize(const CDisplayObject& o) { return o.size; }
// Gives up this object's reference on its render target; the texture lives on if something else
// holds it. Reading renderTexture0 afterwards gives nil.
void DetachRenderTarget(CDisplayObject& o) { o.renderTexture0.reset(); }
void SetTimer(CDisplayObject& o, std::int32_t ms) { o.timer = ms; }
void SetTexture(CDisplayObject& o, irr::video::ITexture* t) { o.SetTexture(t); }

const std::string& GetName(const CDisplayObject& o) { return o.name; }
void SetName(CDisplayObject& o, const std::string& name) { o.name = name; }

std::int32_t GetAlpha(const CDisplayObject& o) { return o.alpha; }
// Stored as given, with no clamping here; a script that passes 300 reads 300 back.
void SetAlpha(CDisplayObject& o, std::int32_t v) { o.alpha = v; }
std::int32_t GetAlign(const CDisplayObject& o) { return static_cast<std::int32_t>(o.align); }
// The object's alignment word is unsigned, and the casts in both directions keep its bits, so a
// value read by a script can be written back unchanged.
void SetAlign(CDisplayObject& o, std::int32_t v) { o.align = static_cast<std::uint32_t>(v); }
std::int32_t GetDepth(const CDisplayObject& o) { return o.depth; }
// Backs the property "depth" and sets only the field; the script method "setDepth" is bound to the
// object's own SetDepth instead.
void SetDepth(CDisplayObject& o, std::int32_t v) { o.depth = v; }
std::uint32_t GetThreadId(const CDisplayObject& o) { return o.thread_id; }
void SetThreadId(CDisplayObject& o, std::uint32_t v) { o.thread_id = v; }
std::int32_t GetMask(const CDisplayObject& o) { return o.mask; }
void SetMask(CDisplayObject& o, std::int32_t v) { o.mask = v; }
// Signed in the object and unsigned for scripts, the reverse of align: a stored -1 reads as
// 4294967295, and writing that number stores -1 again. GetSrcAlpha and SetSrcAlpha work the same
// way.
std::uint32_t GetAdd(const CDisplayObject& o) { return static_cast<std::uint32_t>(o.add); }
void SetAdd(CDisplayObject& o, std::uint32_t v) { o.add = static_cast<std::int32_t>(v); }
std::uint32_t GetSrcAlpha(const CDisplayObject& o) { return static_cast<std::uint32_t>(o.src_alpha); }
void SetSrcAlpha(CDisplayObject& o, std::uint32_t v) { o.src_alpha = static_cast<std::int32_t>(v); }
irr::video::ITexture* GetRenderTexture(const CDisplayObject& o) { return o.renderTexture0.get(); }
void SetRenderTexture(CDisplayObject& o, irr::video::ITexture* t) {
  // share adds a reference for this object instead of taking over the one behind the script's
  // handle, so both can be released independently.
  o.renderTexture0 = irr_ptr<irr::video::ITexture>::share(t);
}

// A link refused for the tree's depth is a Lua error; a cycle stays a
// debug line and false.
bool Linked(const char* call, bool linked) {
  // LastLinkTooDeep speaks of the latest link attempt, so it has to be asked right after the
  // failed one, before another link is tried. It is asked only on failure, since a successful link
  // needs no reason.
  if (!linked && CDisplayObject::LastLinkTooDeep())
    scriptlimits::Refuse(call, "the display tree would be deeper than " +
                                   std::to_string(CDisplayObject::kMaxTreeDepth) + " levels");
  // Reached with true for a link that was made, and with false for one refused for a reason other
  // than depth.
  return linked;
}
// The link is attempted while the argument is evaluated, so Linked sees its result and its reason
// together. The first argument is the script name shown in the error.
bool Add(CDisplayObject& o, CDisplayObject* child) { return Linked("Add", o.Add(child)); }
bool AddTo(CDisplayObject& o, CDisplayObject* parent) { return Linked("_addTo", o.AttachTo(parent)); }
// The second form of "_addTo", taking the parent's number instead of the parent; luabind picks the
// form by the argument's type. Both report errors under the same name.
bool AddToId(CDisplayObject& o, std::uint32_t parentId) { return Linked("_addTo", o.AttachTo(parentId)); }

}  // namespace

// The field's name is also the script property's name, so renaming a flag in CDisplayObject
// renames it for scripts too. The expansion starts with a dot and has no semicolon because it
// continues the class_ chain.
#define QD_LAYER_FLAG(name) \
  .property(#name, &GetFlag<&CDisplayObject::name, CDisplayObject>, &SetFlag<&CDisplayObject::name, CDisplayObject>)

void ScriptRegisterLayer(lua_State* L) {
  using namespace luabind;
  using O = CDisplayObject;
  // The casts on setPos choose between overloads, since the bare member name would be ambiguous:
  // scripts may pass two numbers or one vector2df. "remove" runs ReleaseScriptRefs here, but
  // "Scene" registers its own "remove", which takes precedence for scene objects.
  module(L)[class_<O, irr_ptr<O>>("Layer")
                .def(constructor<>())
                .def("Add", &Add)
                .def("setDepth", &O::SetDepth)
                .def("setPos", static_cast<void (O::*)(float, float)>(&O::SetPos))
                .def("setPos", static_cast<void (O::*)(const vector2df&)>(&O::SetPos))
                .def("getPos", &O::GetPos)
                .def("setSize", static_cast<void (O::*)(float, float)>(&O::SetSize))
                .def("getSize", &GetSize)
                .def("hide", &O::Hide)
                .def("show", &O::Show)
                .def("remove", &O::ReleaseScriptRefs)
                .def("_addTo", &AddTo)
                .def("_addTo", &AddToId)
                .def("setColor", &SetColor)
                .def("detachRenderTarget", &DetachRenderTarget)
                .def("setTransform", &O::SetTransform)
                .def("setScaleTransform", &O::SetScaleTransform)
                .def("setTexture", &SetTexture)
                .def("setTimer", &SetTimer)
                .def("serialize", &O::SerializeToString)
                .def("deserialize", &O::DeserializeFromString)
                .property("color", &GetColor, &SetColorField)
                QD_LAYER_FLAG(visible)
                QD_LAYER_FLAG(update_on_hide)
                QD_LAYER_FLAG(focus)
                .property("name", &GetName, &SetName)
                .property("alpha", &GetAlpha, &SetAlpha)
                .property("align", &GetAlign, &SetAlign)
                .property("self", &GetSelf, &SetSelf)
                .property("depth", &GetDepth, &SetDepth)
                .property("onUpdate", &GetOnUpdate, &SetOnUpdate)
                .property("name", &GetName, &SetName)
                QD_LAYER_FLAG(has_alpha)
                QD_LAYER_FLAG(alpha_tex)
                QD_LAYER_FLAG(post_render)
                QD_LAYER_FLAG(self_render)
                QD_LAYER_FLAG(clear_render)
                .property("renderTexture0", &GetRenderTexture, &SetRenderTexture)
                .property("thread_id", &GetThreadId, &SetThreadId)
                .property("mask", &GetMask, &SetMask)
                .property("add", &GetAdd, &SetAdd)
                .property("src_alpha", &GetSrcAlpha, &SetSrcAlpha)
                QD_LAYER_FLAG(main_only)
                QD_LAYER_FLAG(ext_only)
                QD_LAYER_FLAG(stereo)
                QD_LAYER_FLAG(no_stereo)
                QD_LAYER_FLAG(pause)
                QD_LAYER_FLAG(fullscreen_capture)
                QD_LAYER_FLAG(dot_by_dot)
                QD_LAYER_FLAG(mode3D)
                QD_LAYER_FLAG(adjust)
                QD_LAYER_FLAG(adjust_scale)
                QD_LAYER_FLAG(adjust_size)
                .property("parent", &GetParentSelf, &IgnoreParent)
                // The object's number, for _addTo and saved trees.
                .def_readonly("id", &O::id)];
}
