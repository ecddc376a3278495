// Face animations: short scene animations that move the morph weights of a
// face mesh node ("md_faceShape-morph-skin") whose targets are named per
// emotion ("mof_emo%02d_aShape" ...).  The mouth follows a lip-sync file
// (LipSyncAnimation) or flaps once (LipAnimation); the eyes blink
// (EyeAnimation).  Each result is new, with one reference for the caller.
#pragma once

#include <irrlicht.h>

#include <string>

class CLipSyncData;
class IColladaSceneAnimation;

// The face mesh node every face animation drives.
extern const char* const kFaceNodeName;
// "mof_emo%02d_<shape>Shape".
std::string FaceTargetName(irr::s32 emotion, const char* shape);

// "getAnimation": a pulse per vowel run of the records (runs of one shape
// merge), peak 0.8 (alternate: every vowel opens "a", even runs 0.4);
// the mouth closes 0.1 s after the final vowel.
IColladaSceneAnimation* LipSyncAnimation(const CLipSyncData& data, irr::s32 emotion, bool alternate);
// "getLipAnimation": "a" opens to `amount` at 0.2 s and closes at 0.4 s.
IColladaSceneAnimation* LipAnimation(irr::s32 emotion, irr::f32 amount);
// "getEyeAnimation": the eyes close half way through `duration`; the time
// range is 0 to 1 s whatever the duration.
IColladaSceneAnimation* EyeAnimation(irr::s32 emotion, irr::f32 duration);
