// Sources, inputs and geometry: every "polygons", "polylist" or "triangles"
// element becomes one mesh buffer with welded vertices and 16-bit indices;
// the geometry becomes one static mesh, a geometry prefab, an entry in the
// mesh cache and a record that maps each COLLADA vertex to its buffer
// vertices.  Every read of source data stays inside the data: a missing
// coordinate reads 0 and a missing alpha 1.
#include <cstdio>
#include <map>
#include <vector>

#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/collada/ColladaLog.h"
#include "qd2/collada/ColladaText.h"

using namespace irr;

namespace {

// The position in this table is the ECIS_ value that SemanticOf returns, so the order has to match
// the enum. BuildBuffer also relies on it: the kinds it turns into vertex data are the first six,
// up to "UV", and it skips higher values with one comparison.
const char* const kSemantics[] = {"POSITION", "VERTEX", "NORMAL", "TEXCOORD", "COLOR", "UV", "TANGENT",
                                  "IMAGE", "TEXTURE", "JOINT", "INV_BIND_MATRIX", "WEIGHT", "INPUT", "OUTPUT",
                                  "INTERPOLATION", "IN_TANGENT", "OUT_TANGENT", "MORPH_TARGET", "MORPH_WEIGHT"};

u32 SemanticOf(const char* name) {
	if (!name) return ECIS_UNKNOWN;
	for (u32 i = 0; i < sizeof(kSemantics) / sizeof(kSemantics[0]); ++i)
		if (!strcmp(name, kSemantics[i])) return i;
	return ECIS_UNKNOWN;
}

// Component k of entry `index` of an input's data, or `missing` when the
// entry or the component lies outside the data (or is not a number).
f32 Component(const SColladaInput& in, s32 index, u32 k, f32 missing) {
	// Testing k against the stride keeps a short entry from borrowing numbers of the next one:
	// with three numbers per colour, k = 3 yields the missing value, not the red of the following
	// colour.
	if (!in.Data || index < 0 || k >= in.Stride) return missing;
	// The product is taken in 64 bits because the index comes straight from the document. In 32
	// bits, index 0x40000000 with stride 4 would wrap to 0 and pass the size test. Normally, index
	// 2, stride 3 and k 1 give position 7.
	const u64 at = (u64)(u32)index * in.Stride + k;
	if (at >= in.Data->size()) return missing;
	const f32 v = (*in.Data)[(u32)at];
	return v == v ? v : missing;  // a NaN would break the vertex order of the weld map
}

bool EndsWith(const core::stringc& s, const char* tail) {
	const u32 n = (u32)strlen(tail);
	// The length test has to come first, since the pointer arithmetic would otherwise start before
	// the string.
	return s.size() >= n && !strcmp(s.c_str() + s.size() - n, tail);
}

// The colour inputs of one primitive element: when one of them is a blend
// set it alone stays; otherwise sets named like occlusion ("oc", "ol") drop
// out one by one until one set is left.  Gives up after ten rounds.
void ApplyColorSetRule(core::array<SColladaInput>& inputs, const core::stringc& geometryId) {
	for (u32 round = 0; round < 10; ++round) {
		// Both lists are rebuilt in each round because the previous one may have retired an input.
		// Retiring means setting the semantic to ECIS_UNKNOWN: the input stays in the array, so
		// offsets and pointers to its neighbours remain valid.
		core::array<SColladaInput*> colors, blends;
		for (u32 i = 0; i < inputs.size(); ++i) {
			if (inputs[i].Semantic != ECIS_COLOR || !inputs[i].Data) continue;
			colors.push_back(&inputs[i]);
			const core::stringc id = ColladaWithoutHash(inputs[i].Source.c_str());
			if (id.find("blend") >= 0 || id.find("BLEND") >= 0) blends.push_back(&inputs[i]);
		}
		// Exactly one blend set decides the matter. With two or more, the blend sets get no
		// preference and the suffix rule below applies to all colour sets alike.
		if (blends.size() == 1) {
			for (u32 i = 0; i < colors.size(); ++i)
				if (colors[i] != blends[0]) colors[i]->Semantic = ECIS_UNKNOWN;
			return;
		}
		if (colors.size() < 2) return;
		for (u32 i = 0; i < colors.size(); ++i) {
			const core::stringc id = ColladaWithoutHash(colors[i]->Source.c_str());
			if (EndsWith(id, "oc") || EndsWith(id, "OC") || EndsWith(id, "ol") || EndsWith(id, "OL")) {
				colors[i]->Semantic = ECIS_UNKNOWN;
				// One set goes per round, so the count is tested again before the next goes. With
				// sets ending in "oc" and "ol", the first round retires one, and the second finds
				// a single set left and returns, so the vertices keep a colour.
				break;
			}
		}
	}
	// Reached when several sets are left and no name settles the choice. They all keep their
	// semantic, and BuildBuffer then lets the last one in input order set the vertex colour.
	printf("-----------------------------------------\n");
	printf("geometryId = %s\n", geometryId.c_str());
	printf("Error ColorSet\n");
	for (u32 i = 0; i < inputs.size(); ++i)
		if (inputs[i].Semantic == ECIS_COLOR) printf("color %s\n", ColladaWithoutHash(inputs[i].Source.c_str()).c_str());
}

// The empty overload lets BuildBuffer compile for the vertex type without a second coordinate
// pair; overload resolution picks the right one by vertex type.
void SetTCoords2(video::S3DVertex&, const core::vector2df&) {}
void SetTCoords2(video::S3DVertex2TCoords& v, const core::vector2df& t) { v.TCoords2 = t; }

// Builds one buffer of vertex type V from the index lists; null (with a
// warning) when it needs more vertices than 16-bit indices reach.
template <class V>
scene::CMeshBuffer<V>* BuildBuffer(const std::vector<std::vector<s32> >& lists, core::array<SColladaInput>& inputs,
                                   u32 stride, bool polygons, bool flipAxis, bool twoSets,
                                   const SColladaInput* secondTexcoord, u16 bufferNumber,
                                   std::vector<std::pair<s32, SColladaVertexPlace> >& places) {
	// The new buffer carries one reference, which passes to the caller on success and is dropped
	// here on failure.
	scene::CMeshBuffer<V>* buffer = new scene::CMeshBuffer<V>();
	// The map lives for the whole primitive element, so equal corners are welded across its
	// polygons too, not just within one list. Two corners match when the ordering of V ranks
	// neither before the other.
	std::map<V, u16> weld;
	std::vector<u16> t;
	for (size_t l = 0; l < lists.size(); ++l) {
		const std::vector<s32>& list = lists[l];
		// One group is the run of indices for one corner. The division discards an incomplete last
		// group: 11 numbers at stride 3 make 3 corners and the last 2 numbers are ignored.
		const u32 groups = (u32)(list.size() / stride);
		// A corner adds at most one vertex, so this bound suffices for the list; welding usually
		// needs fewer.
		buffer->Vertices.reallocate(core::min_(buffer->Vertices.size() + groups, COLLADA_MAX_BUFFER_VERTICES));
		t.clear();
		for (u32 g = 0; g < groups; ++g) {
			const s32* group = &list[g * stride];
			V v;
			v.Pos.set(0, 0, 0);
			v.Normal.set(0, 0, 0);
			v.Color = video::SColor(255, 255, 255, 255);
			v.TCoords.set(0, 0);
			SetTCoords2(v, core::vector2df(0, 0));
			// Stays -1 when the element has no position input, or takes a negative index from the
			// data; in both cases the corner is left out of the places.
			s32 positionIndex = -1;
			for (u32 k = 0; k < inputs.size(); ++k) {
				const SColladaInput& in = inputs[k];
				if (in.Semantic > ECIS_UV) continue;
				// The stride is the largest input offset plus one, so this stays within the group.
				const s32 idx = group[in.Offset];
				switch (in.Semantic) {
				case ECIS_POSITION:
				case ECIS_VERTEX:
				case ECIS_NORMAL: {
					const core::vector3df p(Component(in, idx, 0, 0.f), Component(in, idx, 1, 0.f),
					                        Component(in, idx, 2, 0.f));
					// Swapping Y and Z turns (1, 2, 3) into (1, 3, 2). The swap mirrors the model,
					// which reverses the facing of its triangles unless the index order changes as
					// well.
					const core::vector3df value = flipAxis ? core::vector3df(p.X, p.Z, p.Y) : p;
					if (in.Semantic == ECIS_NORMAL) {
						v.Normal = value;
					} else {
						v.Pos = value;
						positionIndex = idx;
					}
					break;
				}
				case ECIS_TEXCOORD:
				case ECIS_UV: {
					// V is turned over, so 0.25 in the document becomes 0.75 in the buffer.
					const core::vector2df tc(Component(in, idx, 0, 0.f), 1.f - Component(in, idx, 1, 0.f));
					// The second set is recognised by its address, so the inputs must not be
					// copied or the array resized between picking secondTexcoord and this call.
					if (twoSets && &in == secondTexcoord)
						SetTCoords2(v, tc);
					else
						v.TCoords = tc;
					break;
				}
				case ECIS_COLOR: {
					u32 rgb[3];
					for (u32 c = 0; c < 3; ++c) {
						// Stores half the square root of the component: 0.25 gives 0.25 and is
						// stored as 64, while 4 and above reach 255. Negative values are raised to
						// 0 first, as their root would be a NaN.
						const f32 x = core::clamp(sqrtf(core::max_(Component(in, idx, c, 0.f), 0.f)) * 0.5f, 0.f, 1.f);
						rgb[c] = (u32)ColladaRound(255.0 * x);
					}
					// Alpha is stored linearly, without the root and the halving, so a colour with
					// no fourth component comes out fully opaque.
					const f32 a = core::clamp(Component(in, idx, 3, 1.f), 0.f, 1.f);
					v.Color = video::SColor((u32)ColladaRound(255.0 * a), rgb[0], rgb[1], rgb[2]);
					break;
				}
				default:
					break;
				}
			}
			u16 index;
			typename std::map<V, u16>::iterator found = weld.find(v);
			if (found != weld.end()) {
				index = found->second;
			} else {
				// The limit is tested only when a new vertex is needed, so a full buffer still
				// accepts corners that weld to existing ones. Testing before the push keeps the
				// new index within 16 bits.
				if (buffer->Vertices.size() >= COLLADA_MAX_BUFFER_VERTICES) {
					buffer->drop();
					return 0;
				}
				buffer->Vertices.push_back(v);
				index = (u16)(buffer->Vertices.size() - 1);
				weld.insert(std::make_pair(v, index));
			}
			t.push_back(index);
			// Recorded for welded corners as well, so a position index can list the same buffer
			// vertex several times. The index is the raw one from the document, which is what the
			// vertex map is keyed by.
			if (positionIndex >= 0) {
				SColladaVertexPlace place = {bufferNumber, index};
				places.push_back(std::make_pair(positionIndex, place));
			}
		}
		const u32 n = (u32)t.size();
		// A "polygons" list holds the corners of one polygon and is split here as a fan around
		// corner 0, five corners giving three triangles. The lists of a "polylist" were already
		// cut into triangles by readPrimitives and take the other branch.
		if (polygons && n > 3) {
			if (!flipAxis) {
				for (u32 k = 1; k + 1 < n; ++k) {
					buffer->Indices.push_back(t[k + 1]);
					buffer->Indices.push_back(t[k]);
					buffer->Indices.push_back(t[0]);
				}
			} else {
				for (u32 k = n - 2; k >= 1; --k) {
					buffer->Indices.push_back(t[0]);
					buffer->Indices.push_back(t[k + 1]);
					buffer->Indices.push_back(t[k]);
				}
			}
		} else {
			// One or two corners left over at the end form no triangle and are dropped; an empty
			// list adds nothing.
			for (u32 k = 0; k + 2 < n; k += 3) {
				if (!flipAxis) {
					buffer->Indices.push_back(t[k]);
					buffer->Indices.push_back(t[k + 1]);
					buffer->Indices.push_back(t[k + 2]);
				} else {
					// Reversed order makes up for the mirroring by the axis swap, so the triangle
					// keeps its facing.
					buffer->Indices.push_back(t[k + 2]);
					buffer->Indices.push_back(t[k + 1]);
					buffer->Indices.push_back(t[k]);
				}
			}
		}
	}
	return buffer;
}

}  // namespace

void CColladaFileLoader::readInput(ColladaReader* reader) {
	SColladaInput input;
	input.Semantic = SemanticOf(reader->getAttributeValue("semantic"));
	input.Source = reader->getAttributeValueSafe("source");
	// "offset" takes precedence and "idx" is the fallback for documents that use that name.
	const s32 offset = reader->getAttributeValue("offset") ? reader->getAttributeValueAsInt("offset")
	                                                        : reader->getAttributeValueAsInt("idx");
	// A negative offset turns into a huge unsigned value here; readPrimitives casts it back to
	// detect it and then rejects the element.
	input.Offset = (u32)offset;
	input.Set = (u32)reader->getAttributeValueAsInt("set");
	Inputs.push_back(input);
}

// Must not be called on an empty element: that one has no end tag, so the loop would run on
// through the following elements. The inputs stay in the member until the next clear.
void CColladaFileLoader::readInputs(ColladaReader* reader, const char* parentTag) {
	Inputs.clear();
	while (reader->read()) {
		if (ColladaIsEnd(reader, parentTag)) return;
		if (ColladaIsElement(reader, "input")) readInput(reader);
	}
}

// Groups buffers by geometry and material symbol. The map gives a slot number in MeshesToBind, so
// primitive elements with the same key share one slot. The stored pointer takes no reference; the
// mesh that receives the buffer keeps it alive.
void CColladaFileLoader::addBufferToBind(const core::stringc& key, scene::IMeshBuffer* buffer) {
	core::map<core::stringc, u32>::Node* n = MaterialsToBind.find(key);
	u32 slot;
	if (n) {
		slot = n->getValue();
	} else {
		slot = MeshesToBind.size();
		MaterialsToBind.insert(key, slot);
		MeshesToBind.push_back(core::array<scene::IMeshBuffer*>());
	}
	MeshesToBind[slot].push_back(buffer);
}

// The first mesh of a load is held back in FirstLoadedMesh instead of entering the cache; later
// ones are cached under a name such as "file#id".
void CColladaFileLoader::registerLoadedMesh(scene::IAnimatedMesh* mesh, const core::stringc& id) {
	const core::stringc name = CurrentlyLoadingMesh + "#" + id;
	if (LoadedMeshCount != 0) {
		SceneManager->getMeshCache()->addMesh(name, mesh);
		ColladaLog("Added COLLADA mesh", name.c_str(), ELL_INFORMATION);
	} else {
		FirstLoadedMeshName = name;
		FirstLoadedMesh = mesh;
		// The caller drops its own reference right after registering, so without this grab the
		// first mesh could be freed while the field still points to it.
		FirstLoadedMesh->grab();
	}
	++LoadedMeshCount;
}

SColladaInput* CColladaFileLoader::findInput(u32 semantic) {
	for (u32 i = 0; i < Inputs.size(); ++i)
		if (Inputs[i].Semantic == semantic) return &Inputs[i];
	return 0;
}

void CColladaFileLoader::readGeometry(ColladaReader* reader) {
	const core::stringc id = readIdAttribute(reader);
	core::stringc vertexPositionSource;
	core::array<SColladaSource> sources;

	scene::SAnimatedMesh* staticMesh = ResultMesh->createStaticMesh();
	scene::SMesh* mesh = new scene::SMesh();
	staticMesh->addMesh(mesh);

	SColladaGeometry* geometry = new SColladaGeometry();
	geometry->Mesh = mesh;
	geometry->Id = id;
	// The record is listed before its content is read, so a geometry with no elements inside still
	// has one. readPrimitives fills it through the reference.
	Geometries.push_back(geometry);

	if (!reader->isEmptyElement()) {
		bool expectNumbers = false;
		while (reader->read()) {
			const io::EXML_NODE type = reader->getNodeType();
			if (type == io::EXN_ELEMENT_END) {
				if (!strcmp(reader->getNodeName(), "geometry")) break;
				continue;
			}
			if (type == io::EXN_TEXT) {
				if (expectNumbers && !sources.empty()) {
					core::array<f32>& floats = sources.getLast().Floats;
					u32 k = 0;
					// The size of the array is handed over as the limit on the numbers. If the
					// text holds fewer than the declared count, the rest stay 0.
					ColladaForEachNumber(reader->getNodeData(), floats.size(), [&](f32 v) { floats[k++] = v; });
				}
				expectNumbers = false;
				continue;
			}
			if (type != io::EXN_ELEMENT) continue;
			const char* name = reader->getNodeName();
			// Containers need this empty branch: their children are handled by the same loop,
			// whereas the last branch would skip them with all their content.
			if (!strcmp(name, "mesh") || !strcmp(name, "technique_common") || !strcmp(name, "technique") ||
			    !strcmp(name, "extra")) {
			} else if (!strcmp(name, "source")) {
				sources.push_back(SColladaSource());
				sources.getLast().Id = readIdAttribute(reader);
			} else if (!strcmp(name, "array") || !strcmp(name, "float_array") || !strcmp(name, "int_array")) {
				if (sources.empty()) continue;
				SColladaSource& source = sources.getLast();
				source.ArrayId = readIdAttribute(reader);
				const s32 count = reader->getAttributeValueAsInt("count");
				source.Floats.clear();
				// A count that is refused leaves the array empty, so later lookups fall back to
				// their missing values.
				if (countFits(count, "array count")) {
					source.Floats.reallocate((u32)count);
					source.Floats.set_used((u32)count);
					// set_used changes the length without giving the new elements a value, so they
					// are cleared here.
					for (u32 i = 0; i < (u32)count; ++i) source.Floats[i] = 0.f;
				}
				const char* arrayType = reader->getAttributeValue("type");
				// An explicit type decides whether the text is numeric. Without one, "float_array"
				// and "int_array" are taken as numbers and a plain "array" is not.
				if (arrayType)
					expectNumbers = !strcmp(arrayType, "float") || !strcmp(arrayType, "int");
				else
					expectNumbers = strcmp(name, "array") != 0;
				if (reader->isEmptyElement()) expectNumbers = false;
			} else if (!strcmp(name, "accessor")) {
				SColladaAccessor accessor;
				accessor.Count = reader->getAttributeValueAsInt("count");
				accessor.Offset = reader->getAttributeValueAsInt("offset");
				accessor.Stride = reader->getAttributeValueAsInt("stride");
				if (accessor.Stride == 0) accessor.Stride = 1;
				const bool fits = countFits(accessor.Count, "accessor count") && countFits(accessor.Stride, "accessor stride");
				// The parameters are read even when the counts were refused, because that moves
				// the reader past the accessor. Params is cleared for an empty accessor so that it
				// does not inherit those of the previous one.
				if (!reader->isEmptyElement()) readParams(reader, "accessor");
				else Params.clear();
				if (!fits) {
					accessor.Count = 0;
					accessor.Stride = 1;
				}
				accessor.Params = Params;
				if (!sources.empty()) sources.getLast().Accessors.push_back(accessor);
			} else if (!strcmp(name, "vertices")) {
				if (reader->isEmptyElement()) continue;
				readInputs(reader, "vertices");
				// Kept for the VERTEX inputs of the primitive elements, which refer to "vertices"
				// and not to a source. The "vertices" element therefore has to precede them.
				if (SColladaInput* position = findInput(ECIS_POSITION)) vertexPositionSource = position->Source;
			} else if (!strcmp(name, "polygons") || !strcmp(name, "polylist") || !strcmp(name, "triangles")) {
				readPrimitives(reader, vertexPositionSource, sources, mesh, id, *geometry);
			} else if (!strcmp(name, "double_sided")) {
				s32 v = 0;
				readInt(reader, v);
				if (v != 0)
					for (u32 m = 0; m < staticMesh->getMeshBufferCount(); ++m)
						staticMesh->getMeshBuffer(m)->getMaterial().BackfaceCulling = false;
			} else {
				ColladaLog("COLLADA loader warning: Wrong tag usage found in geometry", name, ELL_WARNING);
				skipElement(reader, true);
			}
		}
	}

	// The inner mesh goes first, as the animated mesh takes its box from it.
	mesh->recalculateBoundingBox();
	staticMesh->recalculateBoundingBox();

	registerLoadedMesh(staticMesh, id);

	CGeometryPrefab* prefab = new CGeometryPrefab(id);
	prefab->Mesh = mesh;
	Prefabs.push_back(prefab);

	// These release the references from creation. The static mesh holds the inner mesh, and the
	// cache or FirstLoadedMesh holds the static mesh.
	mesh->drop();
	staticMesh->drop();
}

void CColladaFileLoader::readPrimitives(ColladaReader* reader, const core::stringc& vertexPositionSource,
                                        core::array<SColladaSource>& sources, scene::SMesh* mesh,
                                        const core::stringc& geometryId, SColladaGeometry& geometry) {
	const core::stringc symbol = reader->getAttributeValueSafe("material");
	const core::stringc kind = reader->getNodeName();
	// Without this, the inputs of "vertices" or of the previous primitive element would count as
	// inputs of this one.
	Inputs.clear();
	std::vector<std::vector<s32> > lists;
	std::vector<s32> polygonSizes;
	u32 maxOffset = 0;
	u32 inputCount = 0;
	bool sourceMissing = false;
	bool damaged = false;
	enum { NONE, P, VCOUNT } expect = NONE;

	if (!reader->isEmptyElement()) {
		while (reader->read()) {
			const io::EXML_NODE type = reader->getNodeType();
			if (type == io::EXN_ELEMENT_END) {
				if (!strcmp(reader->getNodeName(), kind.c_str())) break;
				expect = NONE;
				continue;
			}
			if (type == io::EXN_ELEMENT) {
				expect = NONE;
				const char* name = reader->getNodeName();
				if (!strcmp(name, "input")) {
					readInput(reader);
					SColladaInput& input = Inputs.getLast();
					core::stringc id = input.Semantic == ECIS_VERTEX ? vertexPositionSource : input.Source;
					id = ColladaWithoutHash(id.c_str());
					SColladaSource* source = 0;
					for (u32 i = 0; i < sources.size() && !source; ++i)
						if (sources[i].Id == id) source = &sources[i];
					if (source) {
						// Points into the caller's source list, which must not grow while the
						// inputs are in use; the pointers are cleared at the end of this method.
						input.Data = &source->Floats;
						const s32 stride = source->Accessors.empty() ? 1 : source->Accessors[0].Stride;
						input.Stride = stride > 0 ? (u32)stride : 1;
					} else {
						ColladaLog("COLLADA Warning, polygon input source not found", id.c_str(), ELL_INFORMATION);
						sourceMissing = true;
					}
					// One bad offset rules out the whole element, since the length of a corner's
					// index group could no longer be relied on.
					if ((s32)input.Offset < 0 || !countFits(input.Offset, "input offset")) damaged = true;
					else maxOffset = core::max_(maxOffset, input.Offset);
					++inputCount;
				} else if (!strcmp(name, "p")) {
					lists.push_back(std::vector<s32>());
					if (!reader->isEmptyElement()) expect = P;
				} else if (!strcmp(name, "vcount")) {
					if (!reader->isEmptyElement()) expect = VCOUNT;
				}
				continue;
			}
			if (type != io::EXN_TEXT) continue;
			if (expect == VCOUNT) {
				ColladaForEachInt(reader->getNodeData(), [&](s32 v) {
					if (v < 0 || !countFits(v, "polygon size")) damaged = true;
					else polygonSizes.push_back(v);
				});
			} else if (expect == P && !damaged) {
				std::vector<s32>& list = lists.back();
				// The stride and the polygon sizes are taken as known at this point, so the inputs
				// and "vcount" must come before "p".
				const u32 stride = maxOffset + 1;
				if (polygonSizes.empty()) {
					ColladaForEachInt(reader->getNodeData(), [&](s32 v) { list.push_back(v); });
				} else {
					std::vector<s32> numbers;
					ColladaForEachInt(reader->getNodeData(), [&](s32 v) { numbers.push_back(v); });
					size_t at = 0;
					for (size_t k = 0; k < polygonSizes.size(); ++k) {
						const size_t n = (size_t)polygonSizes[k];
						if (at + n * stride > numbers.size()) break;
						// Cuts the polygon into a fan. A quad at stride 2 uses 8 numbers and gives
						// corners 0 1 2 and 0 2 3, which is 12 numbers in the list. Polygons of
						// fewer than three corners add nothing, but their indices are still
						// stepped over.
						for (size_t tri = 1; n >= 3 && tri + 1 < n; ++tri) {
							const size_t corners[3] = {0, tri, tri + 1};
							for (size_t c : corners) {
								const size_t from = at + c * stride;
								list.insert(list.end(), numbers.begin() + from, numbers.begin() + from + stride);
							}
						}
						at += n * stride;
					}
				}
			}
			expect = NONE;
		}
	}

	if (damaged) {
		ColladaLog("COLLADA loader warning: damaged primitive element, no buffer", geometryId.c_str(), ELL_WARNING);
	} else if (inputCount > 0 && !sourceMissing && !lists.empty()) {
		u32 texcoordCount = 0;
		const SColladaInput* secondTexcoord = 0;
		bool hasNormals = false;
		for (u32 i = 0; i < Inputs.size(); ++i) {
			if (Inputs[i].Semantic == ECIS_TEXCOORD || Inputs[i].Semantic == ECIS_UV) {
				if (++texcoordCount == 2) secondTexcoord = &Inputs[i];
			}
			if (Inputs[i].Semantic == ECIS_NORMAL) hasNormals = true;
		}
		if (geometryId.find("__") < 0) ApplyColorSetRule(Inputs, geometryId);

		const u32 stride = maxOffset + 1;
		const bool polygons = kind == "polygons";
		// The buffer will be appended to the mesh, so the present count is the number it will have
		// there.
		const u16 bufferNumber = (u16)core::min_(mesh->getMeshBufferCount(), 0xffffu);
		std::vector<std::pair<s32, SColladaVertexPlace> > places;
		scene::IMeshBuffer* buffer;
		if (texcoordCount >= 2)
			buffer = BuildBuffer<video::S3DVertex2TCoords>(lists, Inputs, stride, polygons, FlipAxis, true,
			                                                secondTexcoord, bufferNumber, places);
		else
			buffer = BuildBuffer<video::S3DVertex>(lists, Inputs, stride, polygons, FlipAxis, false, 0,
			                                        bufferNumber, places);
		if (!buffer) {
			ColladaLog("COLLADA loader warning: more than 65536 vertices in one primitive element, no buffer",
			           geometryId.c_str(), ELL_WARNING);
		} else {
			// The places are merged only after the buffer was built, so a failed one leaves no
			// entries for a buffer that does not exist.
			for (size_t i = 0; i < places.size(); ++i) geometry.VertexMap[places[i].first].push_back(places[i].second);
			if (SColladaMaterial* material = findMaterial(symbol)) buffer->getMaterial() = material->Mat;
			const core::stringc key = geometryId + "/" + symbol;
			addBufferToBind(key, buffer);
			// BufferSymbols and Buffers run in parallel: the same position in both describes one
			// buffer.
			geometry.BufferSymbols.push_back(symbol);
			geometry.Buffers.push_back(buffer);
			if (!hasNormals) SceneManager->getMeshManipulator()->recalculateNormals(buffer, true, false);
			buffer->recalculateBoundingBox();
			mesh->addMeshBuffer(buffer);
			buffer->drop();
		}
	}
	// The sources belong to readGeometry and end with it, while Inputs is a member that outlives
	// them.
	for (u32 i = 0; i < Inputs.size(); ++i) Inputs[i].Data = 0;
}
