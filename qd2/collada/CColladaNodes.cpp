// Node trees, transform elements, instances, lights and cameras.  Nodes of a
// visual scene or node library become scene prefabs; scene nodes are built
// during the load only on the COLLADA 1.3 "scene" path or when the scene
// manager asks for scene instances.
#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/collada/ColladaLog.h"
#include "qd2/collada/ColladaText.h"

using namespace irr;

namespace {

bool IsInstanceTag(const char* name) {
	return !strcmp(name, "instance") || !strcmp(name, "instance_node") || !strcmp(name, "instance_geometry") ||
	       !strcmp(name, "instance_light") || !strcmp(name, "instance_camera") ||
	       !strcmp(name, "instance_controller");
}

struct STransformTag {
	const char* Name;
	u32 Type;
	u32 Count;
};
// Count is how many floats readTransform reads into Values, so Values needs room for the 16 of a
// matrix.
const STransformTag kTransformTags[] = {
    {"lookat", ECTT_LOOKAT, 9}, {"matrix", ECTT_MATRIX, 16}, {"rotate", ECTT_ROTATE, 4},
    {"scale", ECTT_SCALE, 3},   {"skew", ECTT_SKEW, 7},       {"translate", ECTT_TRANSLATE, 3}};

}  // namespace

// Returns true when the tag was a transform and has been dealt with. False means the reader has
// not moved, so readNode can go on to test the same tag for other meanings. The output is the
// identity unless a matrix was read.
bool CColladaFileLoader::readTransform(ColladaReader* reader, core::array<SColladaTransform>* list,
                                       core::matrix4& out) {
	out.makeIdentity();
	const char* name = reader->getNodeName();
	if (!strcmp(name, "perspective")) {
		if (!reader->isEmptyElement()) {
			ColladaLog("COLLADA loader warning: <perspective> not implemented yet.", ELL_WARNING);
			f32 dropped;
			// The number is read just to take the reader past the element's text; the result is
			// not used.
			readFloats(reader, &dropped, 1);
		}
		return true;
	}
	for (const STransformTag& tag : kTransformTags) {
		if (strcmp(name, tag.Name)) continue;
		if (reader->isEmptyElement()) return true;
		SColladaTransform t;
		t.Type = tag.Type;
		// The attributes have to be read before readFloats moves the reader on to the text.
		t.Sid = readSidAttribute(reader);
		// With flipped axes, the swap is requested for matrix, rotate, scale and translate; lookat
		// and skew are recorded without it.
		t.SwapYZ = (FlipAxis && tag.Type != ECTT_LOOKAT && tag.Type != ECTT_SKEW) ? 1 : 0;
		t.Recompute = 1;
		readFloats(reader, t.Values, tag.Count);
		t.getMatrix(out);
		t.Matrix.makeIdentity();
		if (list) list->push_back(t);
		return true;
	}
	return false;
}

core::aabbox3df CColladaFileLoader::readBoundingBox(ColladaReader* reader) {
	// A missing "min" or "max" keeps its side of this default box, so an empty element yields the
	// cube from -1 to 1.
	core::aabbox3df box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
	if (reader->isEmptyElement()) return box;
	while (reader->read()) {
		if (ColladaIsEnd(reader, "boundingbox")) break;
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		f32 v[3];
		if (ColladaIsElement(reader, "min")) {
			readFloats(reader, v, 3);
			box.MinEdge.set(v[0], v[1], v[2]);
		} else if (ColladaIsElement(reader, "max")) {
			readFloats(reader, v, 3);
			box.MaxEdge.set(v[0], v[1], v[2]);
		} else {
			skipElement(reader, true);
		}
	}
	return box;
}

namespace {

// One open <node> element of readNode.
struct SNodeFrame {
	scene::ISceneNode* Parent;
	// Null when the tree is read without prefabs; the frame then works on scene nodes.
	CScenePrefab* Prefab;
	core::stringc Name;
	// Product of the transform elements met so far, in document order.
	core::matrix4 Transform;
	core::array<SColladaTransform> Elements;
	// Stays null until a child node or an instance needs it; it may also be the parent itself,
	// taken over as this node.
	scene::ISceneNode* Node;
};

}  // namespace

// Works in two ways. With a prefab p, each node that is entered becomes a child prefab that
// records transforms and instances; without one, scene nodes are built under the parent if
// CreateInstances is set. On return the reader stands on the end tag of the outermost node, unless
// the document ended early.
void CColladaFileLoader::readNode(ColladaReader* reader, scene::ISceneNode* parent, CScenePrefab* p, u32 depth) {
	// Nested nodes wait on an explicit stack, not in recursive calls, so a
	// document nested as deep as the nesting bound cannot exhaust the call
	// stack.
	std::vector<SNodeFrame> open;
	// Enters the <node> the reader stands on; false for an empty one and for
	// one too deep (skipped).
	const auto enter = [&](scene::ISceneNode* parentNode, CScenePrefab* parentPrefab) {
		// The reader reports no end tag for an empty element, so a frame pushed for it would be
		// closed by the end of another node.
		if (reader->isEmptyElement()) return false;
		if (depth + open.size() >= COLLADA_MAX_NESTING) {
			ColladaLog("COLLADA loader warning: node nesting too deep, skipped", readIdAttribute(reader).c_str(),
			           ELL_WARNING);
			// Skips through the matching end tag, so the main loop does not see it and pop a frame
			// that belongs to a parent.
			skipElement(reader, false);
			return false;
		}
		SNodeFrame f;
		f.Parent = parentNode;
		f.Name = readIdAttribute(reader);
		f.Node = 0;
		f.Prefab = 0;
		if (parentPrefab) {
			f.Prefab = new CScenePrefab(f.Name, readSidAttribute(reader), parentPrefab);
			// The prefab is listed twice: under its parent for the tree, and in Prefabs so that
			// instantiatePrefab can find it by id. It is listed before its content is read, which
			// means a node inside can find its own ancestor there.
			parentPrefab->Children.push_back(f.Prefab);
			Prefabs.push_back(f.Prefab);
		}
		open.push_back(std::move(f));
		return true;
	};
	// Leaves the innermost node: its transform goes to its prefab, or to the
	// scene node built for it.
	const auto leave = [&]() {
		SNodeFrame& f = open.back();
		if (f.Prefab) {
			// Stored on leaving, not on entering, because transform elements may follow child
			// nodes.
			f.Prefab->Transformation = f.Transform;
			f.Prefab->Transforms = f.Elements;
		} else if (f.Node && f.Node != SceneManager->getRootSceneNode()) {
			core::vector3df position, rotation, scale;
			ColladaDecompose(f.Transform, position, rotation, scale);
			f.Node->setPosition(position);
			f.Node->setRotation(rotation);
			f.Node->setScale(scale);
			f.Node->updateAbsolutePosition();
			f.Node->setName(f.Name);
		}
		open.pop_back();
	};

	if (!enter(parent, p)) return;
	while (!open.empty() && reader->read()) {
		if (ColladaIsEnd(reader, "node")) {
			leave();
			continue;
		}
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		SNodeFrame& f = open.back();
		const char* tag = reader->getNodeName();
		core::matrix4 m;
		if (!strcmp(tag, "asset")) {
			readAsset(reader);
		} else if (readTransform(reader, &f.Elements, m)) {
			// Multiplying on the right makes the element listed last act on a point first: with
			// "translate" followed by "rotate", the point is rotated and then moved.
			f.Transform = f.Transform * m;
		} else if (!strcmp(tag, "boundingbox")) {
			// Called to move the reader past the element; the box itself is not used here.
			readBoundingBox(reader);
		} else if (IsInstanceTag(tag)) {
			scene::ISceneNode* made = 0;
			readInstance(reader, f.Parent, &made, f.Prefab);
			// Children of a node built here move under the instance's node.
			// A parent taken over as the node stays where it is.
			if (f.Node && made && f.Node != f.Parent && f.Node != made) {
				// Iterates over a copy, since setParent takes the child out of the list being
				// walked.
				const core::list<scene::ISceneNode*> children = f.Node->getChildren();
				for (core::list<scene::ISceneNode*>::ConstIterator it = children.begin(); it != children.end(); ++it)
					(*it)->setParent(made);
				f.Node->remove();
				f.Node = made;
			}
		} else if (!strcmp(tag, "node")) {
			if (CreateInstances && !f.Node) {
				f.Node = SceneManager->addDummyTransformationSceneNode(f.Parent, -1);
				static_cast<scene::IDummyTransformationSceneNode*>(f.Node)->getRelativeTransformationMatrix() =
				    f.Transform;
			} else {
				f.Node = f.Parent;
			}
			// `f` may move when the child is entered.
			scene::ISceneNode* childParent = f.Node;
			CScenePrefab* childPrefab = f.Prefab;
			enter(childParent, childPrefab);
		} else if (!strcmp(tag, "extra")) {
			skipElement(reader, false);
		} else {
			skipElement(reader, true);
		}
	}
	// A document that ends inside its nodes: they end there.
	while (!open.empty()) leave();
}

// The children are read before the prefab is looked up, so material bindings and skeletons are
// handled even if no prefab matches the url.
void CColladaFileLoader::readInstance(ColladaReader* reader, scene::ISceneNode* parent, scene::ISceneNode** out,
                                      CScenePrefab* p) {
	core::stringc url = reader->getAttributeValueSafe("url");
	url = ColladaWithoutHash(url.c_str());
	if (!reader->isEmptyElement()) {
		// Shared by all skeletons of this instance, so that they end up in one controller record.
		bool recorded = false;
		while (reader->read()) {
			if (reader->getNodeType() == io::EXN_ELEMENT_END) break;
			if (reader->getNodeType() != io::EXN_ELEMENT) continue;
			if (ColladaIsElement(reader, "bind_material")) {
				readBindMaterial(reader, url);
			} else if (ColladaIsElement(reader, "skeleton")) {
				readSkeleton(reader, url, recorded);
			} else if (ColladaIsElement(reader, "extra")) {
				skipElement(reader, false);
			}
		}
	}
	instantiatePrefab(parent, out, p, url);
}

void CColladaFileLoader::instantiatePrefab(scene::ISceneNode* parent, scene::ISceneNode** out, CScenePrefab* p,
                                           const core::stringc& url) {
	if (Prefabs.empty()) return;
	IColladaPrefab* chosen = 0;
	// The first match wins, and an empty url takes the first prefab of all. The search covers what
	// has been read so far, so a target must come before its instance in the document.
	for (u32 i = 0; i < Prefabs.size() && !chosen; ++i)
		if (url.empty() || Prefabs[i]->getId() == url) chosen = Prefabs[i];
	if (!chosen) return;
	if (p) {
		// A prefab placed below itself would make the tree endless. Such a match is possible
		// because a node's prefab is already listed while its content is being read.
		if (p->isOnPath(chosen)) {
			ColladaLog("COLLADA loader warning: node instances itself, skipped", url.c_str(), ELL_WARNING);
			return;
		}
		// The prefab is shared, not copied, so one prefab can appear below several parents.
		p->Children.push_back(chosen);
	} else if (CreateInstances) {
		scene::ISceneNode* n = chosen->addInstance(parent, SceneManager);
		// The output is left alone when nothing is built, so callers have to preset it, as
		// readNode does with null.
		if (out) *out = n;
		if (n) n->setName(url);
	}
}

void CColladaFileLoader::readSkeleton(ColladaReader* reader, const core::stringc& url, bool& recorded) {
	if (reader->isEmptyElement()) return;
	core::stringc text;
	while (reader->read()) {
		// The text may arrive in several pieces, so it is collected up to the end tag before use.
		if (reader->getNodeType() == io::EXN_TEXT) text += reader->getNodeData();
		if (ColladaIsEnd(reader, "skeleton")) break;
		if (reader->getNodeType() == io::EXN_ELEMENT) skipElement(reader, false);
	}
	SColladaSkin* skin = findSkin(url);
	// The skin must have been read already. Otherwise the element is consumed, but no instance is
	// recorded.
	if (!skin) return;
	// The first skeleton creates the record and later ones append to it: "#a" and "#b" in one
	// instance give one record with the roots "a" and "b".
	if (!recorded) {
		ControllerInstances.push_back(SColladaControllerInstance());
		ControllerInstances.getLast().Mesh = skin->Mesh;
		ControllerInstances.getLast().ControllerId = url;
		recorded = true;
	}
	// Trimmed first, because whitespace in front would keep the hash from being the first
	// character.
	core::stringc root = ColladaTrim(text.c_str());
	root = ColladaWithoutHash(root.c_str());
	ControllerInstances.getLast().Skeletons.push_back(root);
}

void CColladaFileLoader::readLight(ColladaReader* reader) {
	CLightPrefab* prefab = new CLightPrefab(readIdAttribute(reader));
	video::SLight& light = prefab->LightData;
	if (!reader->isEmptyElement()) {
		// Documents before 1.4 describe the light by parameters. Of these just the first
		// three-float colour is used, and the light type keeps its default.
		if (Version < 10400) {
			readParams(reader, "light");
			for (u32 i = 0; i < Params.size(); ++i)
				if (Params[i].Name == ECPN_COLOR && Params[i].Type == ECPT_FLOAT3) {
					light.DiffuseColor.r = Params[i].Floats[0];
					light.DiffuseColor.g = Params[i].Floats[1];
					light.DiffuseColor.b = Params[i].Floats[2];
					break;
				}
		} else {
			// Up to the end of the light type element, and never past the
			// light's own end.
			while (reader->read()) {
				const char* name = reader->getNodeName();
				if (reader->getNodeType() == io::EXN_ELEMENT_END) {
					// Stopping at the end of the type element leaves the rest of the light to the
					// caller's loop.
					if (!strcmp(name, "point") || !strcmp(name, "directional") || !strcmp(name, "spot") ||
					    !strcmp(name, "ambient") || !strcmp(name, "light"))
						break;
					continue;
				}
				if (reader->getNodeType() != io::EXN_ELEMENT) continue;
				f32 v = 0.f;
				// An ambient light is created as a point light with the given colour.
				if (!strcmp(name, "point") || !strcmp(name, "ambient")) {
					light.Type = video::ELT_POINT;
				} else if (!strcmp(name, "spot")) {
					light.Type = video::ELT_SPOT;
				} else if (!strcmp(name, "directional")) {
					light.Type = video::ELT_DIRECTIONAL;
				} else if (!strcmp(name, "color")) {
					light.DiffuseColor = readColor(reader);
				} else if (!strcmp(name, "constant_attenuation")) {
					// Attenuation holds the constant, linear and quadratic factors in X, Y and Z.
					readFloats(reader, &light.Attenuation.X, 1);
				} else if (!strcmp(name, "linear_attenuation")) {
					readFloats(reader, &light.Attenuation.Y, 1);
				} else if (!strcmp(name, "quadratic_attenuation")) {
					readFloats(reader, &light.Attenuation.Z, 1);
				} else if (!strcmp(name, "falloff_angle")) {
					readFloats(reader, &v, 1);
					// The document gives degrees and the light stores radians, so 90 becomes about
					// 1.571.
					light.OuterCone = v * core::DEGTORAD;
				} else if (!strcmp(name, "falloff_exponent")) {
					readFloats(reader, &light.Falloff, 1);
				}
			}
		}
	}
	// An empty element still gets a prefab, with default light data, so instances can refer to it.
	Prefabs.push_back(prefab);
}

void CColladaFileLoader::readCamera(ColladaReader* reader) {
	CCameraPrefab* prefab = new CCameraPrefab(readIdAttribute(reader));
	if (!reader->isEmptyElement()) {
		readParams(reader, "camera");
		// The flags make the first parameter of a name count, even when its type is not a single
		// float. In that case the prefab keeps its default, and a later parameter with the same
		// name is ignored.
		bool fov = false, znear = false, zfar = false;
		for (u32 i = 0; i < Params.size(); ++i) {
			const SColladaParam& q = Params[i];
			if (q.Name == ECPN_YFOV && !fov) {
				fov = true;
				if (q.Type == ECPT_FLOAT) prefab->YFov = q.Floats[0];
			} else if (q.Name == ECPN_ZNEAR && !znear) {
				znear = true;
				if (q.Type == ECPT_FLOAT) prefab->ZNear = q.Floats[0];
			} else if (q.Name == ECPN_ZFAR && !zfar) {
				zfar = true;
				if (q.Type == ECPT_FLOAT) prefab->ZFar = q.Floats[0];
			}
		}
	}
	Prefabs.push_back(prefab);
}
