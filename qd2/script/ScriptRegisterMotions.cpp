// Keyframe motions and the scene-node animators for scripts: SRT,
// MotionData, Motion, NodeMotion, TextureMotion, UtilityMotion, CameraMotion,
// NodeAnimator.  Motions, motion data and animators made by scripts are held
// through irr_ptr, which adopts their first reference.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "CMotion.h"
#include "CSceneNodeAnimator.h"
#include "MotionAnimators.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"
#include "qd2/animation/IColladaSceneAnimation.h"

namespace {

using irr::f32;
using irr::scene::ISceneNodeAnimator;

// Moves only the clock: no pose is computed and neither playing nor loop is looked at. With time
// at 10, a dt of 0.5 gives 10.5.
void MotionSetForward(CMotion& m, f32 dt) { m.time += dt; }
SRT MotionGetSRT(const CMotion& m) { return m.current; }
// Writes sampled, while getSRT reads current, so this call alone does not change what getSRT
// returns.
void MotionSetSRT(CMotion& m, const SRT& srt) { m.sampled = srt; }
// Clears only the playing flag; the time and both poses stay as they were.
void MotionStop(CMotion& m) { m.playing = 0; }
bool MotionGetLoop(const CMotion& m) { return m.loop != 0; }
// The flag is stored as a number but offered to scripts as a boolean, because 0 counts as true in
// Lua. The getter takes any nonzero value as true, and the setter stores just 1 or 0.
void MotionSetLoop(CMotion& m, bool loop) { m.loop = loop ? 1 : 0; }

// The animator keeps its own reference to the motion, so the handle must share it. Adopting the
// pointer instead would let the collected Lua object drop a reference it never owned.
irr_ptr<CMotion> NodeMotionGetMotion(const CSceneNodeAnimatorMotion& a) {
  return irr_ptr<CMotion>::share(a.getMotion());
}
// A nil from the script arrives as a null pointer and is passed on as it is.
void NodeMotionSetMotion(CSceneNodeAnimatorMotion& a, CMotion* m) { a.setMotion(m); }

}  // namespace

luabind::scope ScriptSRTClass() {
  using namespace luabind;
  using irr::core::vector3df;
  // The constructor takes translation, rotation, scale in that order; all three are vector3, so a
  // swapped pair raises no error. Motion's getSRT returns a copy, and editing its fields leaves
  // the motion unchanged until the script passes the pose to a setter.
  return class_<SRT>("SRT")
                .def(constructor<>())
                .def(constructor<const vector3df&, const vector3df&, const vector3df&>())
                .def_readwrite("translation", &SRT::translation)
                .def_readwrite("rotation", &SRT::rotation)
                .def_readwrite("scale", &SRT::scale);
}

// Only builds the scope; nothing is registered until a module takes it. The base
// ISceneNodeAnimator must be registered in the state by then, which is why ScriptRegisterScene
// runs its other registrations first.
luabind::scope ScriptMotionClasses() {
  using namespace luabind;
  // The animator classes use a holder of the base type, irr_ptr<ISceneNodeAnimator>, so their
  // objects can be passed wherever a held base animator is expected. A new animator class here
  // needs the same base and holder.
  return class_<CMotionData, irr_ptr<CMotionData>>("MotionData")
                .def(constructor<>())
                .def("add", &CMotionData::addData),
            class_<CMotion, irr_ptr<CMotion>>("Motion")
                .def(constructor<>())
                .def("setForward", &MotionSetForward)
                .def("getSRT", &MotionGetSRT)
                .def("setSRT", &MotionSetSRT)
                .def("stop", &MotionStop)
                .def("clear", &CMotion::reset)
                .def("blend", &CMotion::blend)
                .def("addData", &CMotion::setData)
                .def_readwrite("time", &CMotion::time)
                .property("loop", &MotionGetLoop, &MotionSetLoop),
            // getSRT once: a second identical registration makes the
            // overload resolution ambiguous.
            class_<CSceneNodeAnimatorMotion, ISceneNodeAnimator, irr_ptr<ISceneNodeAnimator>>("NodeMotion")
                .def(constructor<>())
                .def("getSRT", &CSceneNodeAnimatorMotion::getSRT)
                .property("motion", &NodeMotionGetMotion, &NodeMotionSetMotion),
            class_<CSceneNodeAnimatorTexture, ISceneNodeAnimator, irr_ptr<ISceneNodeAnimator>>("TextureMotion")
                .def(constructor<>())
                .def_readwrite("dir", &CSceneNodeAnimatorTexture::dir),
            class_<CSceneNodeAnimatorUtility, ISceneNodeAnimator, irr_ptr<ISceneNodeAnimator>>("UtilityMotion")
                .def(constructor<>())
                .def("particle", &CSceneNodeAnimatorUtility::particle)
                .def("laser", &CSceneNodeAnimatorUtility::laser),
            class_<CSceneNodeAnimatorCameraMotion, ISceneNodeAnimator, irr_ptr<ISceneNodeAnimator>>("CameraMotion")
                .def(constructor<>())
                .def("setForward", &CSceneNodeAnimatorCameraMotion::setForward)
                .def("moveTo_", &CSceneNodeAnimatorCameraMotion::moveTo_)
                .def("isMoving", &CSceneNodeAnimatorCameraMotion::isMoving)
                .def("getSRT", &CSceneNodeAnimatorCameraMotion::getSRT)
                .def_readwrite("time", &CSceneNodeAnimatorCameraMotion::time),
            class_<CSceneNodeAnimator, ISceneNodeAnimator, irr_ptr<ISceneNodeAnimator>>("NodeAnimator")
                .def(constructor<>())
                .property("self", &CSceneNodeAnimator::getSelf, &CSceneNodeAnimator::setSelf);
}
