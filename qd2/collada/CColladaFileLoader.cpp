// The loader object, the document walk, the shared readers and the
// per-document state with its reset.
#include "qd2/collada/CColladaFileLoader.h"

#include <cmath>

#include "qd2/collada/ColladaLog.h"
#include "qd2/collada/ColladaText.h"

using namespace irr;

namespace {

// library_visual_scenes is left out because readDocument sends it to a reader of its own.
// readLibrary uses the same table to recognise its closing tag.
const char* const kLibraryTags[] = {
    "library", "library_nodes", "library_geometries", "library_materials", "library_effects",
    "library_images", "library_cameras", "library_lights", "library_controllers", "library_animations"};

bool IsLibraryTag(const char* name) {
	for (const char* tag : kLibraryTags)
		if (!strcmp(name, tag)) return true;
	return false;
}

// CodeOf returns positions in this table, so the order must match E_COLLADA_PARAM_NAME:
// "SHININESS" is at index 4, which is ECPN_SHININESS.
const char* const kParamNames[] = {"COLOR", "AMBIENT", "DIFFUSE", "SPECULAR", "SHININESS", "YFOV",
                                   "ZNEAR", "ZFAR", "JOINT", "TRANSFORM", "WEIGHT"};
// The order carries meaning: readParams takes index plus one as the number of floats to read.
const char* const kParamTypes[] = {"float", "float2", "float3"};

// The array size N is deduced from the table, so a table can grow without a separate count. A null
// name, as from an absent attribute, gives `unknown`.
template <size_t N>
u32 CodeOf(const char* const (&table)[N], const char* name, u32 unknown) {
	if (!name) return unknown;
	for (u32 i = 0; i < N; ++i)
		if (!strcmp(name, table[i])) return i;
	return unknown;
}

// The transform elements a node or the scene may hold.
bool IsTransformTag(const char* name) {
	return !strcmp(name, "lookat") || !strcmp(name, "matrix") || !strcmp(name, "perspective") ||
	       !strcmp(name, "rotate") || !strcmp(name, "scale") || !strcmp(name, "skew") ||
	       !strcmp(name, "translate");
}

scene::IMeshLoader* CreateColladaLoader(scene::ISceneManager* smgr, io::IFileSystem* fs) {
	return new CColladaFileLoader(smgr, fs);
}

}  // namespace

void InstallColladaLoader() {
	scene::setColladaLoaderFactory(&CreateColladaLoader);
}

CColladaFileLoader::CColladaFileLoader(scene::ISceneManager* smgr, io::IFileSystem* fs)
    : SceneManager(smgr), FileSystem(fs), ResultMesh(0), FirstLoadedMesh(0), LoadedMeshCount(0), Version(0),
      FlipAxis(false), DocumentSize(0), Parameters(0), CreateInstances(false), MaterialsSorted(true),
      EffectsSorted(true) {
	// The attribute set is created once and reused by each load; clearDocumentData empties it and
	// the destructor drops it.
	Parameters = FileSystem->createEmptyAttributes(SceneManager ? SceneManager->getVideoDriver() : 0);
}

CColladaFileLoader::~CColladaFileLoader() {
	// This must come before the drop below, since it still clears Parameters.
	clearDocumentData();
	if (Parameters) Parameters->drop();
}

// The test is on the text after the last dot, ignoring case: "model.DAE" has its dot at 5, so
// three characters from 6 give "dae". A name without a dot is refused.
bool CColladaFileLoader::isALoadableFileExtension(const io::path& filename) const {
	const s32 dot = filename.findLast('.');
	if (dot < 0) return false;
	io::path ext = filename.subString(dot + 1, filename.size() - dot - 1);
	ext.make_lower();
	return ext == "xml" || ext == "dae";
}

// Walks the document, moves what was gathered into a new mesh, then resets the per-document state.
// Returns null if no XML reader can be made or if Version is still 0 after the walk; otherwise the
// caller receives the loader's reference to the mesh.
scene::IAnimatedMesh* CColladaFileLoader::createMesh(io::IReadFile* file) {
	io::IXMLReaderUTF8* reader = FileSystem->createXMLReaderUTF8(file);
	if (!reader) return 0;

	// These values belong to one load and must be set before the walk: countFits, for one,
	// compares against DocumentSize.
	CurrentlyLoadingMesh = file->getFileName();
	CreateInstances = SceneManager->getParameters()->getAttributeAsBool("COLLADA_CreateSceneInstances");
	Version = 0;
	FlipAxis = false;
	DocumentSize = file->getSize();

	// The result has to exist before the walk because readScene adds scenes to it directly.
	ResultMesh = new CAnimatedMeshCollada(SceneManager);

	while (reader->read()) {
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		if (!strcmp(reader->getNodeName(), "COLLADA"))
			readDocument(reader);
		else
			skipElement(reader, true);
	}
	reader->drop();

	// Version stays 0 when there was no COLLADA element with content and a usable version.
	// Everything gathered so far is then released, the half-built result included.
	if (Version == 0) {
		clearDocumentData();
		if (FirstLoadedMesh) FirstLoadedMesh->drop();
		FirstLoadedMesh = 0;
		LoadedMeshCount = 0;
		CurrentlyLoadingMesh = "";
		ResultMesh->drop();
		ResultMesh = 0;
		return 0;
	}

	for (u32 i = 0; i < Prefabs.size(); ++i) {
		// The result needs its own reference, as clearDocumentData drops the one held by the
		// loader's list.
		Prefabs[i]->grab();
		ResultMesh->Prefabs.push_back(Prefabs[i]);
	}
	ResultMesh->ControllerInstances = ControllerInstances;
	// Must run before clearDocumentData, which empties the channels and the other records of the
	// load.
	buildAnimations();

	// A lone mesh is not added to the cache here. With two or more, the first joins the later
	// ones, which registerLoadedMesh has already put there.
	if (LoadedMeshCount > 1 && FirstLoadedMesh) {
		ColladaLog("Added COLLADA mesh", FirstLoadedMeshName.c_str(), ELL_INFORMATION);
		SceneManager->getMeshCache()->addMesh(FirstLoadedMeshName, FirstLoadedMesh);
	}

	clearDocumentData();
	// The cache takes its own reference in addMesh, so the loader gives up its own whether or not
	// the mesh was cached.
	if (FirstLoadedMesh) FirstLoadedMesh->drop();
	FirstLoadedMesh = 0;
	LoadedMeshCount = 0;
	CurrentlyLoadingMesh = "";

	CAnimatedMeshCollada* result = ResultMesh;
	ResultMesh = 0;
	return result;
}

void CColladaFileLoader::readDocument(ColladaReader* reader) {
	if (reader->isEmptyElement()) return;
	const char* text = reader->getAttributeValue("version");
	const double v = text ? core::fast_atof(text) : 0.0;
	// The upper bound keeps the product inside 32 bits: 399999 * 10000 is 3999990000, below
	// 4294967295. A NaN fails both comparisons and leaves Version alone.
	if (v >= 0.0 && v < 400000.0) {
		const double whole = std::floor(v);
		// Version "1.4.1" is parsed as 1.4, giving 1 * 10000 + 400 = 10400. Rounding matters
		// because 1.4 may be held as slightly less, and truncation would then give 399.
		Version = (u32)whole * 10000u + (u32)ColladaRound((v - whole) * 1000.0);
	}

	while (reader->read()) {
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		const char* name = reader->getNodeName();
		if (!strcmp(name, "asset"))
			readAsset(reader);
		else if (IsLibraryTag(name))
			readLibrary(reader);
		else if (!strcmp(name, "library_visual_scenes"))
			readVisualSceneLibrary(reader);
		else if (!strcmp(name, "scene"))
			readScene(reader);
		else {
			ColladaLog("COLLADA loader warning: Wrong tag usage found", name, ELL_WARNING);
			// Skipping the whole subtree keeps nested elements with familiar names from being
			// taken for top-level ones.
			skipElement(reader, true);
		}
	}
}

void CColladaFileLoader::readAsset(ColladaReader* reader) {
	if (reader->isEmptyElement()) return;
	while (reader->read()) {
		if (ColladaIsEnd(reader, "asset")) return;
		// An empty up_axis has no text to read, so it leaves the flag as it was.
		if (ColladaIsElement(reader, "up_axis") && !reader->isEmptyElement()) {
			if (!reader->read()) return;
			FlipAxis = reader->getNodeType() == io::EXN_TEXT && ColladaTrim(reader->getNodeData()) == "Z_UP";
		}
	}
}

void CColladaFileLoader::readLibrary(ColladaReader* reader) {
	if (reader->isEmptyElement()) return;
	while (reader->read()) {
		if (reader->getNodeType() == io::EXN_ELEMENT_END) {
			// The closing tag of any library kind ends the walk; other closing tags are passed
			// over.
			if (IsLibraryTag(reader->getNodeName())) return;
			continue;
		}
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		const char* name = reader->getNodeName();
		if (!strcmp(name, "animation")) {
			readAnimation(reader);
		} else if (!strcmp(name, "camera")) {
			readCamera(reader);
		} else if (!strcmp(name, "controller")) {
			readController(reader);
		} else if (!strcmp(name, "geometry")) {
			readGeometry(reader);
		} else if (!strcmp(name, "image")) {
			readImage(reader);
		} else if (!strcmp(name, "light")) {
			readLight(reader);
		} else if (!strcmp(name, "material")) {
			readMaterial(reader);
		} else if (!strcmp(name, "node")) {
			// A library node belongs to no visual scene, so a nameless prefab stands in as the
			// parent that readNode expects.
			CScenePrefab* temp = new CScenePrefab("", "", 0);
			readNode(reader, SceneManager->getRootSceneNode(), temp);
			// The node prefabs stay in Prefabs; none may point at the
			// temporary parent once it is gone.
			for (u32 i = 0; i < temp->Children.size(); ++i)
				if (temp->Children[i]->isScene() && static_cast<CScenePrefab*>(temp->Children[i])->Parent == temp)
					static_cast<CScenePrefab*>(temp->Children[i])->Parent = 0;
			// The drop comes after the loop because the children are reached through `temp`.
			temp->drop();
		} else if (!strcmp(name, "effect")) {
			readEffect(reader, 0);
		} else if (!strcmp(name, "texture")) {
			readTexture(reader);
		} else {
			skipElement(reader, true);
		}
	}
}

void CColladaFileLoader::readVisualSceneLibrary(ColladaReader* reader) {
	if (reader->isEmptyElement()) return;
	// The scenes are held here until the library ends, because start_time and end_time may follow
	// them. The last times read are given to all scenes of the library.
	core::array<CScenePrefab*> scenes;   // one reference each
	CScenePrefab* current = 0;
	f32 startTime = 0.f, endTime = 0.f;
	while (reader->read()) {
		const io::EXML_NODE type = reader->getNodeType();
		const char* name = reader->getNodeName();
		if (type == io::EXN_ELEMENT) {
			if (!strcmp(name, "visual_scene")) {
				current = new CScenePrefab(readIdAttribute(reader), readSidAttribute(reader), 0);
				scenes.push_back(current);
				// An empty element produces no closing tag, so `current` is reset here; otherwise
				// later nodes would attach to this scene.
				if (reader->isEmptyElement()) current = 0;
			} else if (!strcmp(name, "node") && current) {
				readNode(reader, SceneManager->getRootSceneNode(), current);
			} else if (!strcmp(name, "asset")) {
				readAsset(reader);
			} else if (!strcmp(name, "extra")) {
			} else if (!strcmp(name, "technique")) {
				// The "extra" branch above does nothing, so the walk enters its children and
				// arrives here. Only the FCOLLADA profile is entered, which lets the time elements
				// inside it be read.
				const char* profile = reader->getAttributeValue("profile");
				if (!profile || strcmp(profile, "FCOLLADA")) skipElement(reader, false);
			} else if (!strcmp(name, "start_time")) {
				readFloats(reader, &startTime, 1);
			} else if (!strcmp(name, "end_time")) {
				readFloats(reader, &endTime, 1);
			} else {
				ColladaLog("COLLADA loader warning: Wrong tag usage found", name, ELL_WARNING);
				skipElement(reader, true);
			}
		} else if (type == io::EXN_ELEMENT_END) {
			if (!strcmp(name, "visual_scene")) {
				if (current) {
					// This second reference belongs to Prefabs; the first is dropped with the
					// local list after the loop.
					current->grab();
					Prefabs.push_back(current);
				}
				current = 0;
			} else if (!strcmp(name, "library_visual_scenes")) {
				break;
			}
		}
	}
	for (u32 i = 0; i < scenes.size(); ++i) {
		scenes[i]->StartTime = startTime;
		scenes[i]->EndTime = endTime;
		scenes[i]->drop();
	}
	// Runs once the library's scenes are in Prefabs.
	bindSkinsToSkeletons();
}

void CColladaFileLoader::readScene(ColladaReader* reader) {
	if (reader->isEmptyElement()) return;
	core::matrix4 sceneTransform;
	core::array<SColladaTransform> scratch;
	scene::ISceneNode* node = 0;
	while (reader->read()) {
		if (ColladaIsEnd(reader, "scene")) break;
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		const char* name = reader->getNodeName();
		core::matrix4 m;
		if (IsTransformTag(name)) {
			readTransform(reader, &scratch, m);
			// Matrices are multiplied in document order, so the last transform written acts on a
			// point first: translate followed by rotate turns the point, then moves it.
			sceneTransform = sceneTransform * m;
		} else if (!strcmp(name, "boundingbox")) {
			readBoundingBox(reader);
		} else if (!strcmp(name, "node")) {
			// The parent is made on the first node and shared by the rest, so a scene without
			// direct nodes adds nothing to the scene manager.
			if (!node) node = SceneManager->addDummyTransformationSceneNode(SceneManager->getRootSceneNode(), -1);
			readNode(reader, node, 0);
		} else if (!strcmp(name, "instance_visual_scene")) {
			const core::stringc sceneName = readIdAttribute(reader);
			core::stringc url = reader->getAttributeValueSafe("url");
			url = ColladaWithoutHash(url.c_str());
			for (u32 i = 0; i < Prefabs.size(); ++i) {
				// An empty url takes the first prefab; "#Main" is looked up as "Main" and the
				// first match wins. The lookup happens at once, so the scene's library must come
				// earlier in the document.
				if (url.empty() || Prefabs[i]->getId() == url) {
					ResultMesh->addScene(sceneName, Prefabs[i]);
					break;
				}
			}
		} else if (!strcmp(name, "extra")) {
			skipElement(reader, false);
		} else {
			ColladaLog("COLLADA loader warning: Wrong tag usage found", name, ELL_WARNING);
			skipElement(reader, true);
		}
	}
	// Set after the loop so that transforms written after a node still count.
	if (node) static_cast<scene::IDummyTransformationSceneNode*>(node)->getRelativeTransformationMatrix() =
	    sceneTransform;
}

// Used at both ends of createMesh and by the destructor. Prefabs are dropped because the list
// holds a reference to each, while geometries are plain owned objects and are deleted.
// FirstLoadedMesh is not touched, so createMesh releases it separately.
void CColladaFileLoader::clearDocumentData() {
	for (u32 i = 0; i < Prefabs.size(); ++i) Prefabs[i]->drop();
	Prefabs.clear();
	Params.clear();
	Images.clear();
	Textures.clear();
	Materials.clear();
	Inputs.clear();
	Effects.clear();
	for (u32 i = 0; i < Geometries.size(); ++i) delete Geometries[i];
	Geometries.clear();
	ControllerInstances.clear();
	Skins.clear();
	Morphs.clear();
	Channels.clear();
	MaterialsToBind.clear();
	MeshesToBind.clear();
	if (Parameters) Parameters->clear();
	// Empty lists count as sorted.
	MaterialsSorted = EffectsSorted = true;
}

// ---- shared readers ----

core::stringc CColladaFileLoader::readIdAttribute(ColladaReader* reader) {
	core::stringc id = reader->getAttributeValueSafe("id");
	if (id.empty()) id = reader->getAttributeValueSafe("name");
	return id;
}

core::stringc CColladaFileLoader::readSidAttribute(ColladaReader* reader) {
	core::stringc sid = reader->getAttributeValueSafe("sid");
	if (sid.empty()) sid = reader->getAttributeValueSafe("name");
	return sid;
}

// Fills all `n` values, with zeros for missing numbers: "1 2" with n = 4 gives 1, 2, 0, 0. Unless
// the element is empty, reading stops at the next closing tag.
void CColladaFileLoader::readFloats(ColladaReader* reader, f32* out, u32 n) {
	for (u32 i = 0; i < n; ++i) out[i] = 0.f;
	if (reader->isEmptyElement()) return;
	while (reader->read()) {
		if (reader->getNodeType() == io::EXN_ELEMENT_END) return;
		if (reader->getNodeType() != io::EXN_TEXT) continue;
		// Each text node starts afresh, so the last one decides the result.
		for (u32 i = 0; i < n; ++i) out[i] = 0.f;
		u32 k = 0;
		ColladaForEachNumber(reader->getNodeData(), n, [&](f32 v) { out[k++] = v; });
	}
}

void CColladaFileLoader::readInt(ColladaReader* reader, s32& out) {
	f32 v = 0.f;
	readFloats(reader, &v, 1);
	const s64 i = ColladaToInt(v);
	// Clamping in 64 bits comes before the narrowing: 3000000000 becomes 2147483647. The lower
	// limit is -2147483647, so the result can be negated without overflow.
	out = i > 0x7fffffff ? 0x7fffffff : i < -0x7fffffff ? -0x7fffffff : (s32)i;
}

// The reader must already stand on the "color" element. On anything else nothing is consumed and
// opaque black is returned.
video::SColorf CColladaFileLoader::readColor(ColladaReader* reader) {
	if (ColladaIsElement(reader, "color")) {
		f32 c[4];
		readFloats(reader, c, 4);
		return video::SColorf(c[0], c[1], c[2], c[3]);
	}
	return video::SColorf(0.f, 0.f, 0.f, 1.f);
}

f32 CColladaFileLoader::readFloat(ColladaReader* reader) {
	f32 v = 0.f;
	if (ColladaIsElement(reader, "float")) readFloats(reader, &v, 1);
	return v;
}

// Params holds only the latest parent's entries. The parent must not be an empty element, since it
// would have no closing tag to stop this loop.
void CColladaFileLoader::readParams(ColladaReader* reader, const char* parentTag) {
	Params.clear();
	while (reader->read()) {
		if (ColladaIsEnd(reader, parentTag)) return;
		if (!ColladaIsElement(reader, "param")) continue;
		SColladaParam p;
		p.Type = CodeOf(kParamTypes, reader->getAttributeValue("type"), ECPT_COUNT);
		p.Name = CodeOf(kParamNames, reader->getAttributeValue("name"), ECPN_COUNT);
		// A "float3" has code 2 and reads 3 values. An unknown type has code 4, fails the test and
		// keeps its zeros, but is still recorded.
		if (p.Type <= ECPT_FLOAT3) readFloats(reader, p.Floats, p.Type + 1);
		Params.push_back(p);
	}
}

// Leaves the reader on the element's closing tag, so the caller's next read gives what follows it.
void CColladaFileLoader::skipElement(ColladaReader* reader, bool report) {
	if (report) ColladaLog("COLLADA skipping section", reader->getNodeName(), ELL_INFORMATION);
	if (reader->isEmptyElement()) return;
	s32 depth = 1;
	while (depth > 0 && reader->read()) {
		// Empty elements have no closing tag and must not be counted. For a holding an empty b and
		// a c with text, depth goes 1, 2, 1, 0.
		if (reader->getNodeType() == io::EXN_ELEMENT && !reader->isEmptyElement())
			++depth;
		else if (reader->getNodeType() == io::EXN_ELEMENT_END)
			--depth;
	}
}

bool CColladaFileLoader::countFits(s64 count, const char* what) {
	// Each listed value takes at least one byte of text, so a count above the file size cannot be
	// genuine. Zero is accepted and negative counts are refused.
	if (count >= 0 && count <= DocumentSize) return true;
	ColladaLog("COLLADA loader warning: count larger than the document refused", what, ELL_WARNING);
	return false;
}
