// The mesh loader for COLLADA documents ("dae" and "xml").  One load reads a
// whole document into per-document records (images, effects, materials,
// geometries, scene prefabs) and returns one CAnimatedMeshCollada carrying its
// scenes, meshes and prefabs.  The loader is idle between loads and must not
// serve two loads at once.
//
// The element readers live in one file per concern: the document walk and
// shared readers (CColladaFileLoader.cpp), effects, materials and images
// (CColladaEffects.cpp), nodes, transforms and instances (CColladaNodes.cpp),
// sources, inputs and geometry (CColladaGeometry.cpp).
//
// Every count and index taken from the document is bounded: a count larger
// than the document's size is refused with a warning, reads of source data
// stay inside the data, and nesting, instancing and parameter chains stop at
// fixed limits.
#ifndef QD2_COLLADA_CCOLLADAFILELOADER_H
#define QD2_COLLADA_CCOLLADAFILELOADER_H

#include <map>
#include <vector>

#include <IColladaLoaderFactory.h>
#include <irrlicht.h>

#include "qd2/collada/CAnimatedMeshCollada.h"
#include "qd2/collada/CColladaPrefabs.h"
#include "qd2/collada/CSkinnedMeshCollada.h"

typedef irr::io::IXMLReaderUTF8 ColladaReader;

// Deepest nesting of nodes, effects and instances the loader follows: a
// guard against runaway documents, far deeper than real ones (which reach
// past 64).  Nodes are read with an explicit stack; the effect reader
// recurses once a level, a few hundred bytes each, well inside a thread's
// stack at this depth.
const irr::u32 COLLADA_MAX_NESTING = 4096;
// Most parameter steps from an effect's texture reference to its image.
const irr::u32 COLLADA_MAX_PARAMETER_STEPS = 16;
// Most weights one skin adds to its mesh.
const irr::u32 COLLADA_MAX_SKIN_WEIGHTS = 1u << 22;
// Most distinct vertices one primitive element may have (16-bit indices).
const irr::u32 COLLADA_MAX_BUFFER_VERTICES = 65536;

// Parameter names of technique "param" elements, by code.
enum E_COLLADA_PARAM_NAME {
	ECPN_COLOR = 0, ECPN_AMBIENT, ECPN_DIFFUSE, ECPN_SPECULAR, ECPN_SHININESS, ECPN_YFOV, ECPN_ZNEAR,
	ECPN_ZFAR, ECPN_JOINT, ECPN_TRANSFORM, ECPN_WEIGHT, ECPN_COUNT = 12
};
enum E_COLLADA_PARAM_TYPE { ECPT_FLOAT = 0, ECPT_FLOAT2 = 1, ECPT_FLOAT3 = 2, ECPT_COUNT = 4 };

struct SColladaParam {
	SColladaParam() : Name(ECPN_COUNT), Type(ECPT_COUNT) { Floats[0] = Floats[1] = Floats[2] = Floats[3] = 0.f; }
	irr::u32 Name;
	irr::u32 Type;
	irr::f32 Floats[4];
};

struct SColladaImage {
	SColladaImage() : Width(0), Height(0), SourceIsFileName(false) {}
	irr::core::stringc Id;
	irr::core::stringc Source;   // a file name, or the text of an embedded "data" element
	irr::u32 Width;
	irr::u32 Height;
	bool SourceIsFileName;
};

struct SColladaTexture {   // COLLADA 1.3
	SColladaTexture() : Texture(0) {}
	irr::video::ITexture* Texture;
	irr::core::stringc Id;
};

struct SColladaMaterial {
	SColladaMaterial() : Transparency(1.f) {}
	bool operator<(const SColladaMaterial& o) const { return Id < o.Id; }
	irr::video::SMaterial Mat;
	irr::core::stringc Id;
	irr::core::stringc InstanceEffectId;   // emptied once the effect is copied in
	irr::f32 Transparency;
};

struct SColladaEffect {
	SColladaEffect() : Transparency(1.f) {}
	bool operator<(const SColladaEffect& o) const { return Id < o.Id; }
	irr::video::SMaterial Mat;
	irr::core::stringc Id;
	irr::f32 Transparency;
};

// Input semantics, by position in the name table; 19 for anything else.
enum ECOLLADA_INPUT_SEMANTIC {
	ECIS_POSITION = 0, ECIS_VERTEX, ECIS_NORMAL, ECIS_TEXCOORD, ECIS_COLOR, ECIS_UV, ECIS_TANGENT, ECIS_IMAGE,
	ECIS_TEXTURE, ECIS_JOINT, ECIS_INV_BIND_MATRIX, ECIS_WEIGHT, ECIS_INPUT, ECIS_OUTPUT, ECIS_INTERPOLATION,
	ECIS_IN_TANGENT, ECIS_OUT_TANGENT, ECIS_MORPH_TARGET, ECIS_MORPH_WEIGHT, ECIS_UNKNOWN
};

struct SColladaAccessor {
	SColladaAccessor() : Count(0), Offset(0), Stride(1) {}
	irr::s32 Count;
	irr::s32 Offset;
	irr::s32 Stride;
	irr::core::array<SColladaParam> Params;
};

struct SColladaSource {
	irr::core::stringc Id;
	irr::core::stringc ArrayId;
	irr::core::array<irr::f32> Floats;
	irr::core::array<irr::core::stringc> Names;
	irr::core::array<SColladaAccessor> Accessors;
};

struct SColladaInput {
	SColladaInput() : Semantic(ECIS_UNKNOWN), Data(0), Offset(0), Set(0), Stride(1) {}
	irr::u32 Semantic;
	irr::core::stringc Source;                 // as written, '#' included
	const irr::core::array<irr::f32>* Data;    // the resolved source's numbers
	irr::u32 Offset;
	irr::u32 Set;
	irr::u32 Stride;
};

// Where one COLLADA vertex went: a buffer of the geometry's mesh and a vertex.
struct SColladaVertexPlace {
	irr::u16 Buffer;
	irr::u32 Vertex;
};

struct SColladaGeometry {
	SColladaGeometry() : Mesh(0) {}
	irr::scene::SMesh* Mesh;   // not grabbed
	irr::core::stringc Id;
	// (material symbol, buffer) per primitive element, in document order.
	irr::core::array<irr::core::stringc> BufferSymbols;
	irr::core::array<irr::scene::IMeshBuffer*> Buffers;
	// COLLADA position index -> every buffer vertex made from it.
	std::map<irr::s32, std::vector<SColladaVertexPlace> > VertexMap;
};

// One skin controller as read: its mesh, the joints' names and inverse bind
// matrices, and the vertex weights as pairs of joint and weight indices.
struct SColladaSkin {
	SColladaSkin() : Mesh(0), Bound(false) {}
	bool operator<(const SColladaSkin& o) const { return Id < o.Id; }
	irr::scene::CSkinnedMeshCollada* Mesh;   // not grabbed
	irr::core::stringc Id;
	irr::core::stringc Source;               // the geometry whose buffers were copied
	irr::core::array<irr::core::stringc> JointNames;
	irr::core::array<irr::core::matrix4> InverseBindMatrices;
	irr::core::array<irr::f32> Weights;
	irr::core::array<irr::u32> VertexInfluenceCounts;
	irr::core::array<irr::s32> JointIndices;
	irr::core::array<irr::s32> WeightIndices;
	bool Bound;   // joints and weights were added to Mesh
};

// One morph controller: its target geometries and their default weights.
struct SColladaMorph {
	irr::core::stringc Id;
	irr::core::stringc SkinId;           // the skin laid on this morph, if any
	irr::core::stringc WeightSourceId;   // what animation channels address
	irr::core::array<irr::core::stringc> Targets;
	irr::core::array<irr::f32> Weights;
};

// One animation channel: its target path and its sampler's key lists.
struct SColladaChannel {
	SColladaChannel() : Stride(1) {}
	irr::core::stringc Target;
	irr::core::array<irr::f32> Times;
	irr::core::array<irr::f32> Values;
	irr::core::array<irr::f32> InTangents;
	irr::core::array<irr::f32> OutTangents;
	irr::core::array<irr::core::stringc> Interpolations;
	irr::u32 Stride;
};

// The arrays of "source" elements inside a skin, morph or animation: which
// array elements hold names, the count each array announces, and its text.
class CColladaSourceArrays {
public:
	// `namesTag` is the one name-array element this reader accepts
	// ("Name_array" or "IDREF_array").
	explicit CColladaSourceArrays(const char* namesTag) : NamesTag(namesTag), Inside(false), Names(false) {}
	// True when the element at the reader is an array element of this
	// reader (handled, the source's list sized), false for any other.
	bool readArray(class CColladaFileLoader& loader, ColladaReader* reader,
	               irr::core::array<SColladaSource>& sources);
	// Reads an array's text into the last source; clears the inside flag.
	void readText(ColladaReader* reader, irr::core::array<SColladaSource>& sources);

private:
	const char* NamesTag;
	bool Inside;
	bool Names;
};

// The numbers or names of the source `id` among `sources` (sorted here by
// id), or null.
const SColladaSource* ColladaFindSource(irr::core::array<SColladaSource>& sources, const irr::core::stringc& id);

class CColladaFileLoader : public irr::scene::IMeshLoader {
public:
	CColladaFileLoader(irr::scene::ISceneManager* smgr, irr::io::IFileSystem* fs);
	~CColladaFileLoader() override;

	bool isALoadableFileExtension(const irr::io::path& filename) const override;
	irr::scene::IAnimatedMesh* createMesh(irr::io::IReadFile* file) override;

	// What the last load found; kept for inspection until the next load.
	irr::u32 getVersion() const { return Version; }

private:
	friend class CColladaLoaderTestAccess;
	friend class CColladaSourceArrays;

	// document walk (CColladaFileLoader.cpp)
	void readDocument(ColladaReader* reader);
	void readAsset(ColladaReader* reader);
	void readLibrary(ColladaReader* reader);
	void readController(ColladaReader* reader);
	void readVisualSceneLibrary(ColladaReader* reader);
	void readScene(ColladaReader* reader);
	void clearDocumentData();

	// shared readers
	static irr::core::stringc readIdAttribute(ColladaReader* reader);
	static irr::core::stringc readSidAttribute(ColladaReader* reader);
	void readFloats(ColladaReader* reader, irr::f32* out, irr::u32 n);
	void readInt(ColladaReader* reader, irr::s32& out);
	irr::video::SColorf readColor(ColladaReader* reader);
	irr::f32 readFloat(ColladaReader* reader);
	void readParams(ColladaReader* reader, const char* parentTag);
	void skipElement(ColladaReader* reader, bool report);
	// Refuses a count taken from the document when it exceeds the document's
	// size (with a warning); true when the count may be used.
	bool countFits(irr::s64 count, const char* what);

	// effects, materials, images (CColladaEffects.cpp)
	void readImage(ColladaReader* reader);
	void readTexture(ColladaReader* reader);
	void readMaterial(ColladaReader* reader);
	void readEffect(ColladaReader* reader, SColladaEffect* effect, irr::u32 depth = 0);
	void readNewParam(ColladaReader* reader);
	irr::video::ITexture* loadTextureForImage(irr::core::stringc reference);
	irr::video::ITexture* makeEmbeddedTexture(const SColladaImage& image);
	SColladaMaterial* findMaterial(const irr::core::stringc& id);
	void readBindMaterial(ColladaReader* reader, const irr::core::stringc& url);

	// nodes, transforms, instances (CColladaNodes.cpp)
	void readNode(ColladaReader* reader, irr::scene::ISceneNode* parent, CScenePrefab* p, irr::u32 depth = 0);
	// Reads a transform element (lookat, matrix, rotate, scale, skew,
	// translate, perspective) into `out`; appends its record to `list` when
	// given.  False when the element is no transform.
	bool readTransform(ColladaReader* reader, irr::core::array<SColladaTransform>* list,
	                   irr::core::matrix4& out);
	irr::core::aabbox3df readBoundingBox(ColladaReader* reader);
	void readInstance(ColladaReader* reader, irr::scene::ISceneNode* parent, irr::scene::ISceneNode** out,
	                  CScenePrefab* p);
	void instantiatePrefab(irr::scene::ISceneNode* parent, irr::scene::ISceneNode** out, CScenePrefab* p,
	                       const irr::core::stringc& url);
	// Records a skeleton root of an instance_controller; `recorded` tells
	// whether this instance already has its controller-instance record.
	void readSkeleton(ColladaReader* reader, const irr::core::stringc& url, bool& recorded);
	void readLight(ColladaReader* reader);
	void readCamera(ColladaReader* reader);

	// skin and morph controllers (CColladaControllers.cpp)
	void readSkinController(ColladaReader* reader, const irr::core::stringc& controllerId);
	void readMorphController(ColladaReader* reader, const irr::core::stringc& controllerId);
	void bindSkinsToSkeletons();
	SColladaSkin* findSkin(const irr::core::stringc& id);
	SColladaGeometry* findGeometry(const irr::core::stringc& id);
	void readAccessor(ColladaReader* reader, irr::core::array<SColladaSource>& sources);

	// animation channels (CColladaAnimations.cpp)
	void readAnimation(ColladaReader* reader);
	bool parseChannelTarget(const irr::core::stringc& target, irr::core::stringc& nodeId,
	                        irr::core::array<irr::core::stringc>& segments, irr::u32& member);
	bool findTransformTarget(const irr::core::stringc& nodeId, const irr::core::array<irr::core::stringc>& segments,
	                         CScenePrefab*& node, irr::u32& transform);
	void buildAnimations();

	// sources, inputs, geometry (CColladaGeometry.cpp)
	void readInput(ColladaReader* reader);
	void readInputs(ColladaReader* reader, const char* parentTag);
	SColladaInput* findInput(irr::u32 semantic);
	// Files `buffer` under its material key for readBindMaterial.
	void addBufferToBind(const irr::core::stringc& key, irr::scene::IMeshBuffer* buffer);
	// Names a loaded mesh after the file and `id`: the first is kept for the
	// end of the load, later ones go to the mesh cache.
	void registerLoadedMesh(irr::scene::IAnimatedMesh* mesh, const irr::core::stringc& id);
	void readGeometry(ColladaReader* reader);
	void readPrimitives(ColladaReader* reader, const irr::core::stringc& vertexPositionSource,
	                    irr::core::array<SColladaSource>& sources, irr::scene::SMesh* mesh,
	                    const irr::core::stringc& geometryId, SColladaGeometry& geometry);

	irr::scene::ISceneManager* SceneManager;
	irr::io::IFileSystem* FileSystem;

	CAnimatedMeshCollada* ResultMesh;
	irr::core::stringc CurrentlyLoadingMesh;
	irr::scene::IAnimatedMesh* FirstLoadedMesh;
	irr::core::stringc FirstLoadedMeshName;
	irr::s32 LoadedMeshCount;
	irr::u32 Version;
	bool FlipAxis;
	irr::s64 DocumentSize;

	irr::core::array<IColladaPrefab*> Prefabs;
	irr::core::array<SColladaParam> Params;
	irr::core::array<SColladaImage> Images;
	irr::core::array<SColladaTexture> Textures;
	irr::core::array<SColladaMaterial> Materials;
	irr::core::array<SColladaInput> Inputs;
	irr::core::array<SColladaEffect> Effects;
	irr::core::array<SColladaGeometry*> Geometries;   // owned
	irr::core::array<SColladaControllerInstance> ControllerInstances;
	irr::core::array<SColladaSkin> Skins;
	irr::core::array<SColladaMorph> Morphs;
	irr::core::array<SColladaChannel> Channels;
	irr::core::map<irr::core::stringc, irr::u32> MaterialsToBind;
	irr::core::array<irr::core::array<irr::scene::IMeshBuffer*> > MeshesToBind;
	irr::io::IAttributes* Parameters;
	bool CreateInstances;
	bool MaterialsSorted;
	bool EffectsSorted;
};

// Makes every scene manager created from now on register the COLLADA loader
// (the engine library calls the factory this installs).
void InstallColladaLoader();

#endif
