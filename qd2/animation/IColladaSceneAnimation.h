// A named set of node animators over one time line, attached to a subtree of
// scene nodes by node name.  Scripts drive it as the class "Animation".
#pragma once

#include <irrlicht.h>

class CColladaSceneNodeAnimator;

class IColladaSceneAnimation : public virtual irr::IReferenceCounted {
public:
	virtual irr::f32 controlGetTimeLength() = 0;
	virtual void controlPlayStart() = 0;
	virtual void controlPause() = 0;
	virtual bool controlIsEnd() = 0;
	virtual void controlSetLoopFlag(bool loop) = 0;
	virtual bool controlGetLoopFlag() = 0;
	virtual void controlSetTimePos(irr::f32 time) = 0;
	virtual irr::f32 controlGetTimePos() = 0;
	virtual irr::f32 controlGetOverTime() = 0;
	virtual void controlSetSpeedRatio(irr::f32 speed) = 0;
	virtual irr::f32 controlGetSpeedRatio() = 0;
	// Advances the time line to the engine time `timeMs` (milliseconds).
	virtual void controlUpdate(irr::u32 timeMs) = 0;
	virtual void attachSceneNode(irr::scene::ISceneNode* root) = 0;
	virtual void detachSceneNode() = 0;
	// Animates the attached nodes once, without attaching the animators.
	virtual void animateSceneNodes() = 0;
	// A new animation; the caller owns its one reference.
	virtual IColladaSceneAnimation* clone() = 0;
	virtual irr::u32 getSceneNodeNameCount() = 0;
	// "" for an index out of range.
	virtual irr::core::stringc getSceneNodeName(irr::u32 index) = 0;
	// Null when the name has no animator; no reference is added.
	virtual CColladaSceneNodeAnimator* getSceneNodeAnimatorFromNodeName(const irr::core::stringc& name) = 0;
	// Takes over `other`'s animator for `name` and its time record's values.
	virtual void addSceneNodeAnimator(IColladaSceneAnimation* other, const irr::c8* name) = 0;
	virtual void setTimeRange(irr::f32 start, irr::f32 end) = 0;
	virtual void setLoopStartTime(irr::f32 time) = 0;
};
