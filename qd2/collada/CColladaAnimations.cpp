// Animation channels.  Every "animation" element becomes a list of channels
// (a target path and a copy of its sampler's keys); after the whole document
// is read, buildAnimations turns all channels into one scene animation: a
// channel on a node's transform element becomes a motion curve of that
// node's animator, a channel on a morph's weights a morph curve of the
// animator registered under the skin laid on the morph.  A channel whose
// selection lies beyond its target's values is skipped with a warning.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/collada/ColladaLog.h"
#include "qd2/collada/ColladaText.h"

using namespace irr;

namespace {

const char* const kWrongTag = "COLLADA loader warning: Wrong tag usage found in controller";

struct SMember {
	const char* Name;
	u32 Index;
};
// Matching is exact and includes the leading dot. Names share an index where they address the same
// position in different kinds of value: .G, .T and .Y pick element 1.
const SMember kMembers[] = {{".R", 0}, {".G", 1}, {".B", 2}, {".A", 3}, {".ANGLE", 3}, {".S", 0},
                            {".T", 1}, {".P", 2}, {".Q", 3}, {".TIME", 0}, {".U", 0}, {".V", 1},
                            {".X", 0}, {".Y", 1}, {".Z", 2}, {".W", 3}};

// The position of a name is its E_COLLADA_INTERPOLATION value, so the order must follow that enum.
const char* const kInterpolations[] = {"LINEAR", "BEZIER", "CARDINAL", "HERMITE", "BSPLINE", "STEP"};

u32 InterpolationCode(const core::stringc& name) {
	for (u32 i = 0; i < sizeof(kInterpolations) / sizeof(kInterpolations[0]); ++i)
		if (name == kInterpolations[i]) return i;
	// An unknown name becomes STEP, so evaluate holds the earlier key's values across the
	// interval.
	return ECI_STEP;
}

// Values each transform element type holds (E_COLLADA_TRANSFORM_TYPE order).
u32 TransformValueCount(u32 type) {
	// buildAnimations accepts a member only below this count: 3 admits .Z (index 2) and refuses .W
	// (index 3). A count of 0, also given for types past the table, refuses every member.
	static const u32 kCounts[] = {9, 16, 4, 3, 7, 3, 0, 3};
	return type < sizeof(kCounts) / sizeof(kCounts[0]) ? kCounts[type] : 0;
}

enum { SEM_INPUT, SEM_OUTPUT, SEM_INTERPOLATION, SEM_IN_TANGENT, SEM_OUT_TANGENT, SEM_COUNT };
// Maps each SEM index to the loader's input code; the two lists must stay in the same order.
const u32 kSamplerSemantics[SEM_COUNT] = {ECIS_INPUT, ECIS_OUTPUT, ECIS_INTERPOLATION, ECIS_IN_TANGENT,
                                          ECIS_OUT_TANGENT};

}  // namespace

// Works in two passes. The loop gathers sources, the source id of each sampler input and each
// channel's source and target; only afterwards are channels joined to samplers and sources, so a
// channel may stand before its sampler in the document. The keys are copied into Channels because
// the sources live only for this call.
void CColladaFileLoader::readAnimation(ColladaReader* reader) {
	if (reader->isEmptyElement()) return;
	core::array<SColladaSource> sources;
	CColladaSourceArrays arrays("Name_array");
	std::map<std::string, std::string> samplerSources[SEM_COUNT];
	core::array<core::stringc> channelSources, channelTargets;

	while (reader->read()) {
		const io::EXML_NODE type = reader->getNodeType();
		if (type == io::EXN_ELEMENT_END) {
			if (!strcmp(reader->getNodeName(), "animation")) break;
			continue;
		}
		if (type == io::EXN_TEXT) {
			arrays.readText(reader, sources);
			continue;
		}
		if (type != io::EXN_ELEMENT) continue;
		const char* name = reader->getNodeName();
		if (!strcmp(name, "source")) {
			sources.push_back(SColladaSource());
			sources.getLast().Id = readIdAttribute(reader);
		} else if (arrays.readArray(*this, reader, sources)) {
		} else if (!strcmp(name, "accessor")) {
			readAccessor(reader, sources);
		} else if (!strcmp(name, "sampler")) {
			const std::string id = readIdAttribute(reader).c_str();
			if (reader->isEmptyElement()) continue;
			readInputs(reader, "sampler");
			// An input the sampler lacks leaves no entry, and its found[k] stays null in the
			// second pass.
			for (u32 k = 0; k < SEM_COUNT; ++k)
				if (SColladaInput* in = findInput(kSamplerSemantics[k]))
					samplerSources[k][id] = ColladaWithoutHash(in->Source.c_str()).c_str();
		} else if (!strcmp(name, "channel")) {
			channelSources.push_back(ColladaWithoutHash(reader->getAttributeValue("source")));
			channelTargets.push_back(ColladaWithoutHash(reader->getAttributeValue("target")));
		} else if (!strcmp(name, "pre_infinity") || !strcmp(name, "post_infinity")) {
			// Skipped whole and without a warning. The empty branch that follows works the other
			// way: children of technique_common, technique and extra are read as if they stood
			// directly in the animation.
			skipElement(reader, true);
		} else if (!strcmp(name, "technique_common") || !strcmp(name, "technique") || !strcmp(name, "extra")) {
		} else {
			ColladaLog(kWrongTag, name, ELL_WARNING);
			skipElement(reader, true);
		}
	}

	for (u32 c = 0; c < channelTargets.size(); ++c) {
		SColladaChannel channel;
		channel.Target = channelTargets[c];
		const std::string sampler = channelSources[c].c_str();
		const SColladaSource* found[SEM_COUNT] = {};
		for (u32 k = 0; k < SEM_COUNT; ++k) {
			std::map<std::string, std::string>::const_iterator it = samplerSources[k].find(sampler);
			if (it != samplerSources[k].end()) found[k] = ColladaFindSource(sources, it->second.c_str());
		}
		if (found[SEM_INPUT]) channel.Times = found[SEM_INPUT]->Floats;
		if (found[SEM_OUTPUT]) {
			channel.Values = found[SEM_OUTPUT]->Floats;
			// The number of values per key comes from the first accessor; without an accessor the
			// channel's default stays.
			if (!found[SEM_OUTPUT]->Accessors.empty()) channel.Stride = (u32)found[SEM_OUTPUT]->Accessors[0].Stride;
		}
		if (found[SEM_IN_TANGENT]) channel.InTangents = found[SEM_IN_TANGENT]->Floats;
		if (found[SEM_OUT_TANGENT]) channel.OutTangents = found[SEM_OUT_TANGENT]->Floats;
		if (found[SEM_INTERPOLATION]) channel.Interpolations = found[SEM_INTERPOLATION]->Names;
		Channels.push_back(channel);
	}
}

// Splits a target at its slashes, then cuts the selection off the last part. "arm/move.Y" gives
// nodeId arm, one segment move and member 1; "w(2)" gives nodeId w, no segments and member 8. A
// leading dot or an unknown member name returns false; without a selection member is 0.
bool CColladaFileLoader::parseChannelTarget(const core::stringc& target, core::stringc& nodeId,
                                            core::array<core::stringc>& segments, u32& member) {
	member = 0;
	segments.clear();
	if (!target.empty() && target[0] == '.') return false;
	const s32 slash = target.findFirst('/');
	nodeId = slash < 0 ? target : target.subString(0, (u32)slash);
	if (slash >= 0) {
		u32 from = (u32)slash + 1;
		for (;;) {
			const s32 next = target.findNext('/', from);
			if (next < 0) {
				segments.push_back(target.subString(from, target.size() - from));
				break;
			}
			segments.push_back(target.subString(from, (u32)next - from));
			from = (u32)next + 1;
		}
	}
	// Being a reference, part shortens nodeId or the last segment in place. Dots in a node id that
	// is followed by a slash are left alone.
	core::stringc& part = segments.empty() ? nodeId : segments.getLast();
	s32 split = part.findFirst('.');
	if (split < 0) split = part.findFirst('(');
	if (split < 0) return true;
	const core::stringc selection = part.subString((u32)split, part.size() - (u32)split);
	part = part.subString(0, (u32)split);
	if (selection[0] == '.') {
		for (const SMember& m : kMembers)
			if (selection == m.Name) {
				member = m.Index;
				return true;
			}
		return false;
	}
	// "(n)" or "(n)(m)": 4 n + m, saturated so no document value overflows.
	const char* text = selection.c_str();
	// "(1)(2)" gives 6 and "(3)" gives 12; text that is no number counts as 0.
	const s64 n = atol(text + 1);
	s64 index = 4 * core::clamp<s64>(n, -0x10000000LL, 0x10000000LL);
	const char* close = strchr(text, ')');
	if (close && close[1] == '(') index += core::clamp<s64>(atol(close + 2), -0x10000000LL, 0x10000000LL);
	// A negative index becomes 0xFFFFFFFF, which the bounds checks in buildAnimations turn into a
	// skipped channel.
	member = index < 0 ? 0xFFFFFFFFu : index > 0x7FFFFFFF ? 0xFFFFFFFFu : (u32)index;
	return true;
}

// Descends from the prefab with nodeId through the segments that name children, and takes the one
// left over as the Sid of a transform. For "root/arm/turn" it steps to arm, finds no child turn
// and searches arm's transforms. node and transform are set only on success.
bool CColladaFileLoader::findTransformTarget(const core::stringc& nodeId, const core::array<core::stringc>& segments,
                                             CScenePrefab*& node, u32& transform) {
	IColladaPrefab* current = 0;
	for (u32 i = 0; i < Prefabs.size() && !current; ++i)
		if (Prefabs[i]->getId() == nodeId) current = Prefabs[i];
	if (!current || !current->isScene()) return false;
	u32 s = 0;
	for (; s < segments.size(); ++s) {
		IColladaPrefab* child = current->findChild(segments[s], true);
		if (!child) break;
		current = child;
	}
	// Exactly one segment must remain. A target without segments, such as "w(2)", fails here and
	// is then tried as a morph's weight source.
	if (s + 1 != segments.size()) return false;
	CScenePrefab* scene = static_cast<CScenePrefab*>(current);
	for (u32 t = 0; t < scene->Transforms.size(); ++t)
		if (scene->Transforms[t].Sid == segments[s]) {
			node = scene;
			transform = t;
			return true;
		}
	return false;
}

// For each channel it finds or creates the animator, adds a curve and fills the curve's sampler;
// then it sets the default morph weights and the time range. Channels that match nothing are
// passed over, so the animation may hold no animators, yet it is still added to ResultMesh.
void CColladaFileLoader::buildAnimations() {
	CColladaSceneAnimation* animation = new CColladaSceneAnimation(SceneManager);

	for (u32 c = 0; c < Channels.size(); ++c) {
		const SColladaChannel& channel = Channels[c];
		core::stringc nodeId;
		core::array<core::stringc> segments;
		u32 member = 0;
		if (!parseChannelTarget(channel.Target, nodeId, segments, member)) continue;

		CColladaAttachAnimationCurve* curve = 0;
		CScenePrefab* node = 0;
		u32 transform = 0;
		if (findTransformTarget(nodeId, segments, node, transform)) {
			if (node->getId().empty()) continue;
			if (member >= TransformValueCount(node->Transforms[transform].Type)) {
				ColladaLog("COLLADA loader warning: channel selects a value beyond its transform, skipped",
				           channel.Target.c_str(), ELL_WARNING);
				continue;
			}
			// Channels of one node share one animator: the first creates it, later ones add
			// curves. The cast comes before the type check, but the pointer is not used for curves
			// until the type is known to match.
			CColladaSceneNodeAnimator* found = animation->getSceneNodeAnimatorFromNodeName(node->getId());
			CColladaSceneNodeAnimatorMotion* animator = static_cast<CColladaSceneNodeAnimatorMotion*>(found);
			if (!animator) {
				animator = new CColladaSceneNodeAnimatorMotion(animation->TimeControl, node->Transforms);
				animation->setAnimator(node->getId(), animator);
				animator->drop();
			} else if (animator->getType() != scene::ESNAT_COLLADA_MOTION) {
				continue;
			}
			curve = &animator->addCurve(transform, member);
		} else {
			const SColladaMorph* morph = 0;
			for (u32 i = 0; i < Morphs.size() && !morph; ++i)
				if (Morphs[i].WeightSourceId == nodeId) morph = &Morphs[i];
			if (!morph) continue;
			// Undoes the factor 4 of parseChannelTarget: "w(2)" arrives as member 8 and selects
			// weight 2.
			const u32 weight = member / 4;
			if (member == 0xFFFFFFFFu || weight >= morph->Weights.size()) {
				ColladaLog("COLLADA loader warning: channel selects a weight beyond its morph, skipped",
				           channel.Target.c_str(), ELL_WARNING);
				continue;
			}
			CColladaSceneNodeAnimator* found = animation->getSceneNodeAnimatorFromNodeName(morph->SkinId);
			if (found && found->getType() != scene::ESNAT_COLLADA_MORPH) continue;
			CColladaSceneNodeAnimatorMorph* animator = static_cast<CColladaSceneNodeAnimatorMorph*>(found);
			if (!animator) {
				animator = new CColladaSceneNodeAnimatorMorph(animation->TimeControl, morph->Weights);
				// Weight k drives the mesh's target named like the morph's
				// target k, resolved by name when the animator first runs.
				CColladaSceneNodeAnimatorMorph::CSharedMorphData* shared = animator->SharedData;
				// Both lists get one entry per weight; a weight beyond the morph's targets gets an
				// empty name.
				for (u32 k = 0; k < morph->Weights.size(); ++k) {
					shared->TargetIndices.push_back(CColladaSceneNodeAnimatorMorph::CSharedMorphData::UNRESOLVED);
					shared->TargetNames.push_back(k < morph->Targets.size() ? morph->Targets[k] : core::stringc());
				}
				animation->setAnimator(morph->SkinId, animator);
				animator->drop();
			}
			curve = &animator->SharedData->addCurve(weight);
		}

		SColladaSampler& sampler = curve->Sampler;
		sampler.Inputs = channel.Times;
		sampler.Outputs = channel.Values;
		sampler.InTangents = channel.InTangents;
		sampler.OutTangents = channel.OutTangents;
		sampler.Interpolations.clear();
		for (u32 i = 0; i < channel.Interpolations.size(); ++i)
			sampler.Interpolations.push_back(InterpolationCode(channel.Interpolations[i]));
		sampler.Stride = channel.Stride;
	}

	for (u32 i = 0; i < Morphs.size(); ++i) {
		SColladaMorph& morph = Morphs[i];
		// If the weights add up to 0 the first is set to 1: 0, 0, 0 becomes 1, 0, 0, while 0.25, 0
		// stays. The animators above were constructed before this change.
		f32 sum = 0.f;
		for (u32 k = 0; k < morph.Weights.size(); ++k) sum += morph.Weights[k];
		if (sum == 0.f) {
			printf("ONE\n");
			if (!morph.Weights.empty()) morph.Weights[0] = 1.f;
		}
		animation->DefaultMorphWeights.set(morph.SkinId, morph.Weights);
	}

	// Only the first scene supplies the time range, and isScene must hold before the cast.
	if (ResultMesh->getSceneCount() > 0 && ResultMesh->Scenes[0]->isScene()) {
		const CScenePrefab* scene = static_cast<const CScenePrefab*>(ResultMesh->Scenes[0]);
		// A document without start_time and end_time gives 0..0.
		animation->TimeControl->StartTime = scene->StartTime;
		animation->TimeControl->LoopStartTime = scene->StartTime;
		animation->TimeControl->EndTime = scene->EndTime;
	}

	ResultMesh->addAnimation(animation, "");
	// addAnimation took its own reference, so this gives up the one from new.
	animation->drop();
}
