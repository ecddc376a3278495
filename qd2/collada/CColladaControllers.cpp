// Skin and morph controllers.  A skin becomes a skinned mesh whose buffers are
// copies of its geometry's buffers with the bind shape applied (carrying the
// targets of a morph it is laid on), a controller prefab and a record of its
// joints and weights; at the end of every visual-scene library the records
// of instanced skins become joints and weights of their meshes.  A morph
// becomes a record only.  Every index taken from the document is checked
// against its list; what falls outside adds nothing.
#include <algorithm>

#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/collada/ColladaLog.h"
#include "qd2/collada/ColladaText.h"

using namespace irr;

namespace {

const char* const kWrongTag = "COLLADA loader warning: Wrong tag usage found in controller";

// The readers leave the reader on such a tag and do nothing more, so their loop walks on into its
// children. An unknown tag goes through skipElement instead.
bool IsPassThroughTag(const char* name) {
	return !strcmp(name, "technique_common") || !strcmp(name, "technique") || !strcmp(name, "extra");
}

// Exchanges rows and columns 1 and 2: a matrix of a Z_UP document in the
// loader's Y_UP axes.
core::matrix4 SwapYZ(const core::matrix4& m) {
	// The table is its own inverse, so swapping twice gives the matrix back. Example: out[7] is
	// taken from m[4 * 2 + 3] = m[11], which moves the Z translation into the Y place.
	static const u32 kAxis[4] = {0, 2, 1, 3};
	// The constructor leaves the elements unset; the loops below write all sixteen.
	core::matrix4 out(core::matrix4::EM4CONST_NOTHING);
	for (u32 r = 0; r < 4; ++r)
		for (u32 c = 0; c < 4; ++c) out[4 * r + c] = m[4 * kAxis[r] + kAxis[c]];
	return out;
}

// B (x, y, z, 1) and the upper-left 3x3 of B times the normal.
void BindShape(const core::matrix4& b, core::vector3df& pos, core::vector3df& normal) {
	const core::vector3df p = pos, n = normal;
	// The translation sits in elements 3, 7 and 11. A matrix that is the identity but for b[3] = 5
	// takes (1, 2, 3) to (6, 2, 3).
	pos.set(b[0] * p.X + b[1] * p.Y + b[2] * p.Z + b[3], b[4] * p.X + b[5] * p.Y + b[6] * p.Z + b[7],
	        b[8] * p.X + b[9] * p.Y + b[10] * p.Z + b[11]);
	// Elements 3, 7 and 11 are left out because a normal is a direction and must not move with the
	// translation.
	normal.set(b[0] * n.X + b[1] * n.Y + b[2] * n.Z, b[4] * n.X + b[5] * n.Y + b[6] * n.Z,
	           b[8] * n.X + b[9] * n.Y + b[10] * n.Z);
}

// V has to be the struct that belongs to the buffer's vertex type, as the cast below is unchecked;
// readSkinController picks it by a switch on getVertexType. The vertex is copied whole, so colours
// and texture coordinates come along, and then only Pos and Normal are changed in place.
template <class V>
void CopyVertices(const scene::IMeshBuffer* from, core::podarray<V>& to, const core::matrix4& bind) {
	const V* v = static_cast<const V*>(from->getVertices());
	const u32 n = from->getVertexCount();
	to.reallocate(n);
	for (u32 i = 0; i < n; ++i) {
		to.push_back(v[i]);
		BindShape(bind, to.getLast().Pos, to.getLast().Normal);
	}
}

// Calls fn(position, normal) for every vertex of the three plain vertex types.
template <class Fn>
void ForEachPlainVertex(const scene::IMeshBuffer* b, Fn fn) {
	const u32 n = b->getVertexCount();
	// The cast to the real type has to come before the indexing, because the three structs differ
	// in size. The callback can still take a plain S3DVertex, since the other two derive from it.
	switch (b->getVertexType()) {
	case video::EVT_STANDARD:
		for (u32 i = 0; i < n; ++i) fn(((const video::S3DVertex*)b->getVertices())[i]);
		break;
	case video::EVT_2TCOORDS:
		for (u32 i = 0; i < n; ++i) fn(((const video::S3DVertex2TCoords*)b->getVertices())[i]);
		break;
	case video::EVT_TANGENTS:
		for (u32 i = 0; i < n; ++i) fn(((const video::S3DVertexTangents*)b->getVertices())[i]);
		break;
	default:
		break;
	}
}

// Appends to the list, so text that arrives in several pieces adds up. The limit passed is the
// largest u32, which in effect means no limit.
void ReadNumberList(ColladaReader* reader, core::array<s32>& out) {
	ColladaForEachNumber(reader->getNodeData(), 0xFFFFFFFFu, [&](f32 v) {
		// Clamps instead of letting the cast wrap: 3000000000 becomes 2147483647 and stays a large
		// positive number, which the later index checks can refuse. A wrapped value could turn
		// into another index.
		const s64 i = ColladaToInt(v);
		out.push_back(i > 0x7fffffff ? 0x7fffffff : i < -0x7fffffff ? -0x7fffffff : (s32)i);
	});
}

}  // namespace

// ---- source arrays shared by skins, morphs and animations ----

bool CColladaSourceArrays::readArray(CColladaFileLoader& loader, ColladaReader* reader,
                                     core::array<SColladaSource>& sources) {
	const char* name = reader->getNodeName();
	const bool plain = !strcmp(name, "array");
	// False means that the tag is no array, so the caller's else-if chain goes on to its next
	// case. True means that the tag was dealt with, even if nothing was stored. NamesTag is the
	// one name-list tag accepted: Name_array for skins, IDREF_array for morphs.
	if (!plain && strcmp(name, "float_array") && strcmp(name, "int_array") && strcmp(name, NamesTag)) return false;
	// An array outside any source has nowhere to go; the tag still counts as handled.
	if (sources.empty()) return true;
	SColladaSource& source = sources.getLast();
	source.ArrayId = CColladaFileLoader::readIdAttribute(reader);
	// A plain array says by its type attribute what it holds. With a missing or unknown type,
	// classified turns false and Inside stays off, so the text of the array is ignored.
	bool classified = true;
	if (plain) {
		const char* type = reader->getAttributeValue("type");
		if (type && (!strcmp(type, "float") || !strcmp(type, "int")))
			Names = false;
		else if (type && !strcmp(type, "Name"))
			Names = true;
		else
			classified = false;
	} else {
		Names = !strcmp(name, NamesTag);
	}
	// Tells readText that the next text node belongs to this array. An empty element has no text,
	// so without the second test the text of some later element would be taken for it.
	Inside = classified && !reader->isEmptyElement();
	const s32 count = reader->getAttributeValue("count") ? reader->getAttributeValueAsInt("count") : 0;
	// The count comes from the document and sizes the allocation, so it is checked first. A
	// refused count adds no slots, and readText fills only slots that exist.
	if (count > 0 && !loader.countFits(count, "array count")) return true;
	if (Names) {
		for (s32 i = 0; i < count; ++i) source.Names.push_back(core::stringc());
	} else {
		// The slots are made here and filled by readText. An array whose text never comes
		// therefore still has count zeros.
		source.Floats.clear();
		if (count > 0) {
			source.Floats.reallocate((u32)count);
			for (s32 i = 0; i < count; ++i) source.Floats.push_back(0.f);
		}
	}
	return true;
}

// May be called for every text node, because it acts only when readArray has just opened an array.
// Inside is cleared on the way out in either case, so one array takes one text node.
void CColladaSourceArrays::readText(ColladaReader* reader, core::array<SColladaSource>& sources) {
	if (Inside && !sources.empty()) {
		SColladaSource& source = sources.getLast();
		const core::stringc text = ColladaTrim(reader->getNodeData());
		if (Names) {
			const char* p = text.c_str();
			// The number of slots, not the text, ends the loop. With three slots and the text "a
			// b", p rests on the terminator after "b" and the third name becomes empty; words
			// beyond the last slot are not read.
			for (u32 i = 0; i < source.Names.size(); ++i) {
				while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
				const char* b = p;
				while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
				source.Names[i] = core::stringc(b, (u32)(p - b));
			}
		} else {
			u32 k = 0;
			// The slot count is passed as the limit, which keeps k inside the list. Four slots and
			// the text "1 2" give 1, 2, 0, 0, the zeros coming from the loop below.
			ColladaForEachNumber(text.c_str(), source.Floats.size(), [&](f32 v) { source.Floats[k++] = v; });
			for (; k < source.Floats.size(); ++k) source.Floats[k] = 0.f;
		}
	}
	Inside = false;
}

// The first source with the id wins. The result points into the array and is valid only until the
// array grows, so callers copy what they need at once.
const SColladaSource* ColladaFindSource(core::array<SColladaSource>& sources, const core::stringc& id) {
	for (u32 i = 0; i < sources.size(); ++i)
		if (sources[i].Id == id) return &sources[i];
	return 0;
}

void CColladaFileLoader::readAccessor(ColladaReader* reader, core::array<SColladaSource>& sources) {
	SColladaAccessor accessor;
	accessor.Count = reader->getAttributeValueAsInt("count");
	accessor.Offset = reader->getAttributeValueAsInt("offset");
	accessor.Stride = reader->getAttributeValueAsInt("stride");
	// An absent stride reads as 0 and means 1, values lying one after another.
	if (accessor.Stride == 0) accessor.Stride = 1;
	// A refused accessor is still recorded, but with no elements and a stride of 1, so that
	// neither number can lead a later reader out of its list.
	if (!countFits(accessor.Count, "accessor count") || !countFits(accessor.Stride, "accessor stride")) {
		accessor.Count = 0;
		accessor.Stride = 1;
	}
	if (!reader->isEmptyElement())
		readParams(reader, "accessor");
	else
		Params.clear();
	// Params is a member that readParams fills for one accessor at a time, hence the clearing
	// above for an empty element: it would otherwise hand on the parameters of the accessor before
	// it.
	accessor.Params = Params;
	if (!sources.empty()) sources.getLast().Accessors.push_back(accessor);
}

// Returns a pointer into Skins, which a later push_back may move; do not keep it while controllers
// are still being read.
SColladaSkin* CColladaFileLoader::findSkin(const core::stringc& id) {
	for (u32 i = 0; i < Skins.size(); ++i)
		if (Skins[i].Id == id) return &Skins[i];
	return 0;
}

// Geometries holds pointers, so unlike the result of findSkin this one stays valid when the list
// grows.
SColladaGeometry* CColladaFileLoader::findGeometry(const core::stringc& id) {
	for (u32 i = 0; i < Geometries.size(); ++i)
		if (Geometries[i]->Id == id) return Geometries[i];
	return 0;
}

// ---- controller ----

void CColladaFileLoader::readController(ColladaReader* reader) {
	// Taken before the first read, which replaces the current node and its attributes.
	const core::stringc id = readIdAttribute(reader);
	if (reader->isEmptyElement()) return;
	while (reader->read()) {
		if (ColladaIsEnd(reader, "controller")) return;
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		if (ColladaIsElement(reader, "skin")) {
			// The skin and morph readers go on to the end tag of the controller themselves, so
			// this loop must not read any further after them.
			readSkinController(reader, id);
			return;
		}
		if (ColladaIsElement(reader, "morph")) {
			readMorphController(reader, id);
			return;
		}
	}
}

// ---- skin ----

void CColladaFileLoader::readSkinController(ColladaReader* reader, const core::stringc& controllerId) {
	const core::stringc sourceId = ColladaWithoutHash(reader->getAttributeValueSafe("source"));
	// This method holds a reference of its own to the mesh, and both ways out drop it.
	scene::CSkinnedMeshCollada* mesh = ResultMesh->createSkinnedMesh();

	core::array<SColladaSource> sources;
	CColladaSourceArrays arrays("Name_array");
	// Starts as the identity, so a skin without a bind_shape_matrix keeps the vertices of its
	// geometry as they are.
	core::matrix4 bindShape;
	core::stringc jointSource, inverseBindSource, weightSource;
	core::array<s32> vcount, v;
	bool vcountNext = false, vNext = false;

	if (!reader->isEmptyElement()) {
		while (reader->read()) {
			const io::EXML_NODE type = reader->getNodeType();
			if (type == io::EXN_ELEMENT_END) {
				// An end tag before any text means that vcount or v had none. Without the reset,
				// the next text in the document would be read as its numbers.
				vcountNext = vNext = false;
				// The loop runs to the end of the controller, not of the skin, so elements that
				// follow the skin are consumed here too.
				if (!strcmp(reader->getNodeName(), "controller")) break;
				continue;
			}
			if (type == io::EXN_TEXT) {
				arrays.readText(reader, sources);
				if (vcountNext) ReadNumberList(reader, vcount);
				if (vNext) ReadNumberList(reader, v);
				vcountNext = vNext = false;
				continue;
			}
			if (type != io::EXN_ELEMENT) continue;
			const char* name = reader->getNodeName();
			if (!strcmp(name, "bind_shape_matrix")) {
				f32 m[16];
				readFloats(reader, m, 16);
				bindShape.setM(m);
			} else if (!strcmp(name, "source")) {
				sources.push_back(SColladaSource());
				sources.getLast().Id = readIdAttribute(reader);
			} else if (arrays.readArray(*this, reader, sources)) {
			} else if (!strcmp(name, "accessor")) {
				readAccessor(reader, sources);
			} else if (!strcmp(name, "joints")) {
				// An empty element has no end tag, so readInputs would run on into the elements
				// after it.
				if (reader->isEmptyElement()) continue;
				readInputs(reader, "joints");
				// Only the ids are kept here. They are resolved after the whole controller has
				// been read, so the sources may stand in any order.
				if (SColladaInput* in = findInput(ECIS_JOINT)) jointSource = ColladaWithoutHash(in->Source.c_str());
				if (SColladaInput* in = findInput(ECIS_INV_BIND_MATRIX)) inverseBindSource = ColladaWithoutHash(in->Source.c_str());
			} else if (!strcmp(name, "vertex_weights")) {
				if (reader->isEmptyElement()) continue;
				// At most two inputs are read; the run ends early at the first
				// other element (vcount and v still count) or at the end of
				// vertex_weights, never beyond it.
				u32 inputs = 0;
				while (inputs < 2 && reader->read()) {
					if (ColladaIsEnd(reader, "vertex_weights")) break;
					if (reader->getNodeType() != io::EXN_ELEMENT) continue;
					if (ColladaIsElement(reader, "input")) {
						readInput(reader);
						++inputs;
						continue;
					}
					// The start tag has been consumed by this inner loop and the outer one will
					// not see it again, so the flag for its text has to be set here.
					if (ColladaIsElement(reader, "vcount"))
						vcountNext = !reader->isEmptyElement();
					else if (ColladaIsElement(reader, "v"))
						vNext = !reader->isEmptyElement();
					else
						skipElement(reader, false);
					break;
				}
				if (SColladaInput* in = findInput(ECIS_WEIGHT)) weightSource = ColladaWithoutHash(in->Source.c_str());
			} else if (!strcmp(name, "vcount")) {
				vcountNext = !reader->isEmptyElement();
			} else if (!strcmp(name, "v")) {
				vNext = !reader->isEmptyElement();
			} else if (IsPassThroughTag(name)) {
			} else {
				ColladaLog(kWrongTag, name, ELL_WARNING);
				skipElement(reader, true);
			}
		}
	}

	// The geometry: the source itself, or the first target of a morph of that id.
	core::stringc geometryId = sourceId;
	// The lookup happens now, so the geometry, or the morph and its first target, must already be
	// in the lists when the skin is read.
	SColladaGeometry* geometry = findGeometry(geometryId);
	SColladaMorph* morph = 0;
	for (u32 i = 0; !geometry && i < Morphs.size(); ++i) {
		if (Morphs[i].Id != sourceId || Morphs[i].Targets.empty()) continue;
		geometryId = Morphs[i].Targets[0];
		geometry = findGeometry(geometryId);
		if (geometry) morph = &Morphs[i];
	}
	// A skin over nothing ends quietly: its empty mesh stays listed, with no
	// buffers, prefab, skin record or cache entry.
	if (!geometry) {
		mesh->drop();
		return;
	}
	// The matrix comes in the axes of the document and has to be turned before it is used on the
	// vertices below. The identity is not changed by the swap.
	if (FlipAxis) bindShape = SwapYZ(bindShape);

	for (u32 b = 0; b < geometry->Buffers.size(); ++b) {
		const scene::IMeshBuffer* from = geometry->Buffers[b];
		scene::SSkinMeshBuffer* to = mesh->addMeshBuffer();
		to->Material = from->getMaterial();
		to->VertexType = from->getVertexType();
		to->Indices.clear();
		to->Indices.reallocate(from->getIndexCount());
		if (from->getIndexType() == video::EIT_16BIT) {
			const u16* idx = from->getIndices();
			for (u32 i = 0; i < from->getIndexCount(); ++i) to->Indices.push_back(idx[i]);
		} else {
			const u32* idx = (const u32*)from->getIndices();
			for (u32 i = 0; i < from->getIndexCount(); ++i) to->Indices.push_back((u16)idx[i]);
		}
		switch (from->getVertexType()) {
		case video::EVT_STANDARD:
			CopyVertices(from, to->Vertices_Standard, bindShape);
			break;
		case video::EVT_2TCOORDS:
			CopyVertices(from, to->Vertices_2TCoords, bindShape);
			break;
		case video::EVT_TANGENTS:
			CopyVertices(from, to->Vertices_Tangents, bindShape);
			break;
		default:
			break;
		}
		// The bind shape has moved the positions, so the box has to be computed from the copies.
		to->recalculateBoundingBox();

		// readBindMaterial asks with the same kind of key, the url of the instance, a slash and
		// the symbol. Controller "arm" with symbol "cloth" gives "arm/cloth". BufferSymbols runs
		// parallel to Buffers.
		addBufferToBind(controllerId + "/" + geometry->BufferSymbols[b], to);
	}

	if (morph) {
		morph->SkinId = controllerId;
		bool warned = false;
		// Starts at 0, so the base geometry is itself added as the first morph target.
		for (u32 t = 0; t < morph->Targets.size(); ++t) {
			SColladaGeometry* target = findGeometry(morph->Targets[t]);
			if (!target) continue;
			mesh->addMorphTarget(morph->Targets[t].c_str());
			for (u32 b = 0; b < target->Buffers.size(); ++b) {
				mesh->addMorphBuffer();
				const scene::IMeshBuffer* from = target->Buffers[b];
				// A target with other vertex counts than the base cannot line up.
				const u32 base = b < geometry->Buffers.size() ? geometry->Buffers[b]->getVertexCount() : 0;
				if (from->getVertexCount() != base && !warned) {
					ColladaLog("COLLADA loader warning: morph target vertex count differs from its base, extra vertices skipped",
					           morph->Targets[t].c_str(), ELL_WARNING);
					warned = true;
				}
				// Counts every vertex seen but stores only the first `base` of them. With 4 in the
				// base and 6 in the target, the last two are skipped; a buffer that the base lacks
				// has base 0 and stores none.
				u32 added = 0;
				ForEachPlainVertex(from, [&](const video::S3DVertex& vertex) {
					if (added++ >= base) return;
					core::vector3df pos = vertex.Pos, normal = vertex.Normal;
					// The targets get the same bind shape as the base copies, otherwise base and
					// target would lie in different spaces.
					BindShape(bindShape, pos, normal);
					mesh->addMorphVertex(pos, normal);
				});
			}
		}
	}

	CControllerPrefab* prefab = new CControllerPrefab(controllerId);
	prefab->Mesh = mesh;
	Prefabs.push_back(prefab);

	SColladaSkin skin;
	skin.Mesh = mesh;
	skin.Id = controllerId;
	// The id of the geometry really used, which for a skin on a morph is the first target and not
	// the morph. bindSkinsToSkeletons finds the VertexMap through it.
	skin.Source = geometryId;
	// A source that is not found leaves its list empty, and the range checks at binding time then
	// refuse the pairs that point into it.
	if (const SColladaSource* s = ColladaFindSource(sources, jointSource)) skin.JointNames = s->Names;
	if (const SColladaSource* s = ColladaFindSource(sources, weightSource)) skin.Weights = s->Floats;
	if (const SColladaSource* s = ColladaFindSource(sources, inverseBindSource)) {
		// Takes whole matrices only: 35 floats give two, and the last three are ignored.
		for (u32 i = 0; i + 16 <= s->Floats.size(); i += 16) {
			core::matrix4 m;
			m.setM(&s->Floats[i]);
			skin.InverseBindMatrices.push_back(FlipAxis ? SwapYZ(m) : m);
		}
	}
	// A negative count becomes 0 and is not left out, because the place in this list is the number
	// of the COLLADA vertex.
	for (u32 i = 0; i < vcount.size(); ++i) skin.VertexInfluenceCounts.push_back(vcount[i] < 0 ? 0u : (u32)vcount[i]);
	// The numbers are taken in twos, joint first and weight second: "0 1 1 2" gives joints 0, 1
	// and weights 1, 2. An odd number at the end is dropped.
	for (u32 i = 0; i + 1 < v.size(); i += 2) {
		skin.JointIndices.push_back(v[i]);
		skin.WeightIndices.push_back(v[i + 1]);
	}
	Skins.push_back(skin);

	registerLoadedMesh(mesh, controllerId);
	mesh->drop();
}

// ---- morph ----

void CColladaFileLoader::readMorphController(ColladaReader* reader, const core::stringc& controllerId) {
	core::array<SColladaSource> sources;
	// The name list of a morph holds ids of geometries, which readSkinController looks up with
	// findGeometry.
	CColladaSourceArrays arrays("IDREF_array");
	core::stringc targetSource, weightSource;
	if (!reader->isEmptyElement()) {
		while (reader->read()) {
			const io::EXML_NODE type = reader->getNodeType();
			if (type == io::EXN_ELEMENT_END) {
				if (!strcmp(reader->getNodeName(), "controller")) break;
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
				ColladaLog("Reading source", sources.getLast().Id.c_str(), ELL_INFORMATION);
			} else if (arrays.readArray(*this, reader, sources)) {
			} else if (!strcmp(name, "accessor")) {
				readAccessor(reader, sources);
			} else if (!strcmp(name, "targets")) {
				if (reader->isEmptyElement()) continue;
				readInputs(reader, "targets");
				if (SColladaInput* in = findInput(ECIS_MORPH_TARGET)) targetSource = ColladaWithoutHash(in->Source.c_str());
				if (SColladaInput* in = findInput(ECIS_MORPH_WEIGHT)) weightSource = ColladaWithoutHash(in->Source.c_str());
			} else if (IsPassThroughTag(name)) {
			} else {
				ColladaLog(kWrongTag, name, ELL_WARNING);
				skipElement(reader, true);
			}
		}
	}
	// Recorded even when the targets were not found. readSkinController passes over a morph with
	// an empty target list.
	SColladaMorph morph;
	morph.Id = controllerId;
	morph.WeightSourceId = weightSource;
	if (const SColladaSource* s = ColladaFindSource(sources, targetSource)) morph.Targets = s->Names;
	if (const SColladaSource* s = ColladaFindSource(sources, weightSource)) morph.Weights = s->Floats;
	Morphs.push_back(morph);
}

// ---- binding ----

void CColladaFileLoader::bindSkinsToSkeletons() {
	for (u32 r = 0; r < ControllerInstances.size(); ++r) {
		const SColladaControllerInstance& R = ControllerInstances[r];
		SColladaSkin* S = findSkin(R.ControllerId);
		// This method can run several times and a skin can be instanced more than once. Bound
		// makes sure that its joints and weights are added once, from the first instance whose
		// geometry is found.
		if (!S || S->Bound) continue;
		SColladaGeometry* geometry = findGeometry(S->Source);
		if (!geometry) continue;
		S->Bound = true;
		scene::CSkinnedMeshCollada* mesh = S->Mesh;

		core::array<IColladaPrefab*> skeletons;
		for (u32 k = 0; k < R.Skeletons.size(); ++k)
			for (u32 i = 0; i < Prefabs.size(); ++i)
				if (Prefabs[i]->getId() == R.Skeletons[k]) skeletons.push_back(Prefabs[i]);

		// Joint i of this skin is at first + i in the joint list of the mesh; the links and
		// weights below depend on that offset.
		const u32 first = mesh->getAllJoints().size();
		const u32 count = S->JointNames.size();
		core::array<core::matrix4> inverses;   // the inverse bind matrices inverted
		for (u32 i = 0; i < count; ++i) {
			scene::ISkinnedMesh::SJoint* J = mesh->addJoint(0);
			J->Name = S->JointNames[i];
			core::matrix4 m;
			// A matrix without an inverse is used as it stands, and a joint beyond the end of the
			// list gets the identity.
			if (i < S->InverseBindMatrices.size() && !S->InverseBindMatrices[i].getInverse(m))
				m = S->InverseBindMatrices[i];
			// This stays the matrix of a joint without a parent. Once a joint is linked below, it
			// is replaced by one relative to the parent.
			J->LocalMatrix = m;
			inverses.push_back(m);
		}
		core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh->getAllJoints();

		// The hierarchy from the node tree; a joint gets one parent, and a
		// link that would close a loop is dropped.
		core::array<s32> parent;
		for (u32 i = 0; i < count; ++i) parent.push_back(-1);
		bool looped = false;
		for (u32 i = 0; i < count; ++i) {
			const core::stringc& name = S->JointNames[i];
			IColladaPrefab* node = 0;
			for (u32 p = 0; p < skeletons.size() && !node; ++p) node = skeletons[p]->findChild(name, true);
			// The first pass searches below the skeletons; this one lets a skeleton's own root
			// node be the joint.
			for (u32 p = 0; p < skeletons.size() && !node; ++p)
				if (skeletons[p]->getName() == name) node = skeletons[p];
			// The cast below is valid only for scene prefabs, the kind that has Children.
			if (!node || !node->isScene()) continue;
			const core::array<IColladaPrefab*>& children = static_cast<CScenePrefab*>(node)->Children;
			for (u32 c = 0; c < children.size(); ++c) {
				if (!children[c]->isScene()) continue;
				u32 j = 0;
				while (j < count && S->JointNames[j] != children[c]->getName()) ++j;
				// A child node that is no joint of this skin is passed over, and its own children
				// are not linked to joint i.
				if (j == count) continue;
				bool loop = parent[j] >= 0;
				// Climbs from i through its parents looking for j; starting at i itself also
				// catches a joint that is its own child. Example: with 0 already the parent of 1,
				// the link from 1 to 0 climbs from 1 to 0, meets j and is dropped.
				for (s32 a = (s32)i; a >= 0 && !loop; a = parent[a]) loop = (u32)a == j;
				if (loop) {
					looped = true;
					continue;
				}
				parent[j] = (s32)i;
				joints[first + i]->Children.push_back(joints[first + j]);
				core::matrix4 ibm;
				if (j < S->InverseBindMatrices.size()) ibm = S->InverseBindMatrices[j];
				// The child's inverse bind matrix times the parent's inverted one; inverting the
				// product gives the child relative to its parent. With the parent at x = 2 and the
				// child at x = 5, that is -5 + 2 = -3, and the inverse is 3.
				const core::matrix4 product = ibm * inverses[i];
				core::matrix4 local;
				if (!product.getInverse(local)) local = product;
				joints[first + j]->LocalMatrix = local;
			}
		}
		if (looped)
			ColladaLog("COLLADA loader warning: joint hierarchy loops or repeats a joint, link dropped", S->Id.c_str(),
			           ELL_WARNING);

		// Weights: c pairs per COLLADA vertex, each to every buffer vertex made
		// from it.  A buffer vertex made several times from one COLLADA vertex
		// takes each pair once (the mesh normalises a vertex's weights, so the
		// result is the same), and a skin adds at most
		// COLLADA_MAX_SKIN_WEIGHTS weights.
		const u32 pairs = core::min_(S->JointIndices.size(), S->WeightIndices.size());
		// k runs on through the pairs of all vertices. With counts 2 and 1, vertex 0 takes pairs 0
		// and 1 and vertex 1 takes pair 2.
		u32 k = 0, added = 0;
		bool full = false;
		for (u32 vertex = 0; vertex < S->VertexInfluenceCounts.size() && k < pairs && !full; ++vertex) {
			std::map<s32, std::vector<SColladaVertexPlace> >::const_iterator found = geometry->VertexMap.find((s32)vertex);
			std::vector<SColladaVertexPlace> places;
			if (found != geometry->VertexMap.end()) {
				places = found->second;
				// Sorted because std::unique removes only neighbours that are equal: (0,7), (0,3),
				// (0,7) becomes (0,3), (0,7). The work is done on a copy, so the map of the
				// geometry is left alone.
				std::sort(places.begin(), places.end(), [](const SColladaVertexPlace& a, const SColladaVertexPlace& b) {
					return a.Buffer != b.Buffer ? a.Buffer < b.Buffer : a.Vertex < b.Vertex;
				});
				places.erase(std::unique(places.begin(), places.end(),
				                         [](const SColladaVertexPlace& a, const SColladaVertexPlace& b) {
					                         return a.Buffer == b.Buffer && a.Vertex == b.Vertex;
				                         }),
				             places.end());
			}
			// The loop runs even for a vertex without places, because k has to move past its pairs
			// or every later vertex would get the wrong ones.
			for (u32 c = S->VertexInfluenceCounts[vertex]; c > 0 && k < pairs && !full; --c, ++k) {
				const s32 joint = S->JointIndices[k], weight = S->WeightIndices[k];
				// The continue still passes through --c and ++k, so a refused pair uses up its
				// turn.
				if (joint < 0 || (u32)joint >= count || weight < 0 || (u32)weight >= S->Weights.size()) continue;
				for (size_t p = 0; p < places.size(); ++p) {
					if (added++ >= COLLADA_MAX_SKIN_WEIGHTS) {
						full = true;
						ColladaLog("COLLADA loader warning: too many skin weights, the rest dropped", S->Id.c_str(),
						           ELL_WARNING);
						break;
					}
					scene::ISkinnedMesh::SWeight* w = mesh->addWeight(joints[first + (u32)joint]);
					// The numbers fit this mesh because readSkinController copied the buffers and
					// their vertices in the order of the geometry.
					w->buffer_id = places[p].Buffer;
					w->vertex_id = places[p].Vertex;
					w->strength = S->Weights[(u32)weight];
				}
			}
		}
		// Comes after the last joint and weight, since it prepares the mesh from what has been
		// added.
		mesh->finalize();
		mesh->setHardwareSkinning(true);
	}
}
