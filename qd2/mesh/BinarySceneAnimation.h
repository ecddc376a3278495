// Binary scene-animation files: one CColladaSceneAnimation with its motion and
// morph animators, curves, samplers and transform elements, so that a scene
// animation loads without the COLLADA loader.  No header: node names, the
// seven stored time fields, the animators by name (type 9 motion: transforms
// and curves; type 10 morph: weights and curves; other types no payload), the
// default morph weights and the fixed node matrices.
//
// The writer may first optimise the animation: Euler-angle flips repaired,
// constant curves folded into the elements, rotations merged, keys that
// linear interpolation reproduces removed; the steps print through
// SysDebugPrintf.  A damaged file (short, a corrupt count, a curve target
// outside its list) loads as null with a debug line.
#pragma once

#include <irrlicht.h>

#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/mesh/CBinarySerializer.h"

// The layout in one call sequence for both directions.  False when reading
// found a damaged file (the animation then holds what was read so far).
bool SerializeSceneAnimation(CBinarySerializer& s, CColladaSceneAnimation& animation);

// Null when the file cannot be opened or is damaged; the caller owns the one
// reference.  `repairAngles` smooths 180-degree flips of Euler-angle curves.
CColladaSceneAnimation* LoadBinarySceneAnimation(const irr::c8* path, bool repairAngles);
// The path form reads the disk only; the game opens its files through the
// engine's file system (archives first) and hands them to this form.
CColladaSceneAnimation* LoadBinarySceneAnimation(irr::io::IReadFile* file, bool repairAngles);
// The form on an opened file uses the current angle-repair setting.
CColladaSceneAnimation* LoadBinarySceneAnimation(irr::io::IReadFile* file);

// `optimizeKeys` repairs angles, simplifies the motion animators and removes
// keys (changing the animation itself); `foldConstantCurves` also folds
// curves whose keys are all equal.  False when nothing could be written.
bool SaveBinarySceneAnimation(CColladaSceneAnimation* animation, const irr::c8* path, bool optimizeKeys,
	bool foldConstantCurves);
// The form on an opened file uses the current option settings.
bool SaveBinarySceneAnimation(CColladaSceneAnimation* animation, irr::io::IWriteFile* file);

// Saves with the current settings and reads the file back into a new
// animation (empty when the file cannot be opened again).
CColladaSceneAnimation* SaveAndReloadBinarySceneAnimation(CColladaSceneAnimation* animation, const irr::c8* path);

// The optimisation steps, exposed for tests and tools.
void RepairSceneAnimationAngles(CColladaSceneNodeAnimatorMotion& animator);
void SimplifyMotionTransforms(CColladaSceneNodeAnimatorMotion& animator, bool foldConstantCurves);
void RemoveLinearKeys(SColladaSampler& sampler);
void OptimizeSceneAnimation(CColladaSceneAnimation& animation, bool foldConstantCurves);
