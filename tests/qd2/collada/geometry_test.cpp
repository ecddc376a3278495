// Sources, inputs and geometry: triangulation with and without the Z-up
// exchange, polylist and polygon fans, texture-coordinate sets, colour
// conversion and the colour-set rule, welding and the vertex map, and
// normals recalculated when the document has none.
#include <map>
#include <vector>

#include "collada_fixture.h"

// Runs the loader's geometry reader by hand, so that a geometry's vertex map can be copied out
// before the loader's per-document data is cleared.
class CColladaLoaderTestAccess {
public:
	// Reads only the geometries of `doc` and returns the first one's vertex
	// map (COLLADA position index -> buffer vertices).
	static std::map<irr::s32, std::vector<SColladaVertexPlace> > VertexMap(CColladaFileLoader* l,
	                                                                       irr::io::IFileSystem* fs,
	                                                                       const std::string& doc) {
		// The file reads straight from the bytes of doc. The last argument, false, leaves
		// ownership with the string, so doc must outlive the file. The const_cast is there because
		// the call takes a non-const pointer.
		irr::io::IReadFile* file =
		    fs->createMemoryReadFile(const_cast<char*>(doc.data()), (irr::s32)doc.size(), "vm.dae", false);
		irr::io::IXMLReaderUTF8* reader = fs->createXMLReaderUTF8(file);
		// createMesh() is not called here, so the state for one document is set by hand. 10400 is
		// the code that 1.4 documents get, so doc is read by the 1.4 rules whatever its own
		// version attribute says.
		l->ResultMesh = new CAnimatedMeshCollada(l->SceneManager);
		l->Version = 10400;
		l->DocumentSize = (irr::s64)doc.size();
		// Geometry elements are picked out wherever they stand in the document, and the elements
		// around them are passed over.
		while (reader->read())
			if (reader->getNodeType() == irr::io::EXN_ELEMENT && !strcmp(reader->getNodeName(), "geometry"))
				l->readGeometry(reader);
		std::map<irr::s32, std::vector<SColladaVertexPlace> > result;
		// The map is copied by value before clearDocumentData() runs, so the result does not
		// depend on the loader's own data. A document without geometry gives an empty map.
		if (!l->Geometries.empty()) result = l->Geometries[0]->VertexMap;
		l->clearDocumentData();
		// Puts the loader back to idle. Without the null pointer and the zero count, a later load
		// on the same loader would start with a dropped mesh and a wrong count.
		if (l->FirstLoadedMesh) l->FirstLoadedMesh->drop();
		l->FirstLoadedMesh = 0;
		l->LoadedMeshCount = 0;
		// Gives back the reference that new created above. The pointer is cleared so that the
		// loader does not keep a dropped mesh.
		l->ResultMesh->drop();
		l->ResultMesh = 0;
		reader->drop();
		file->drop();
		return result;
	}
};

namespace colladatest {
namespace {

using irr::u16;
using irr::u32;
using irr::core::vector3df;

// Builds a source element whose accessor groups the numbers by stride. The array id is the source
// id plus "-a", and the accessor refers to it by that name.
std::string Source(const std::string& id, const std::string& numbers, int stride) {
	// Counts the changes from blank to non-blank, so the double blanks between tuples do no harm:
	// "0 0 1  0 1 0" counts as 6. Only the space character separates; a tab or line break would
	// join two numbers into one.
	size_t count = 0;
	bool in = false;
	for (char c : numbers) {
		const bool ws = c == ' ';
		if (!ws && !in) ++count;
		in = !ws;
	}
	return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\" count=\"" + std::to_string(count) + "\">" +
	       numbers + "</float_array><technique_common><accessor source=\"#" + id + "-a\" stride=\"" +
	       std::to_string(stride) + "\"/></technique_common></source>";
}

// Copies the 16-bit indices into a vector, so that a whole index list can be compared and printed
// in one expectation.
std::vector<u16> Indices(irr::scene::IMeshBuffer* b) {
	return std::vector<u16>(b->getIndices(), b->getIndices() + b->getIndexCount());
}

const char* kTri = "0 0 0  1 0 0  0 1 0";
// The quad lies in the plane z = 0, and the normals test below relies on that.
const char* kQuadPositions = "0 0 0  1 0 0  1 1 0  0 1 0";

// Two offsets mean that each corner takes two numbers from the index list: (0,0), (1,1), (2,2).
// The nine position values all differ, so a wrong exchange of axes shows up.
std::string NormalTriangles() {
	return Geometry("g", "1 2 3  4 5 6  7 8 9",
	                "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                "<input semantic=\"NORMAL\" source=\"#g-n\" offset=\"1\"/><p>0 0 1 1 2 2</p></triangles>",
	                Source("g-n", "0 0 1  0 1 0  1 0 0", 3));
}

TEST_F(ColladaTest, TrianglesWithAndWithoutZUp) {
	ASSERT_NE(Load(Doc(NormalTriangles())), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	EXPECT_EQ(Buffer()->getVertexCount(), 3u);
	EXPECT_EQ(Indices(Buffer()), (std::vector<u16>{0, 1, 2}));
	EXPECT_EQ(Buffer()->getPosition(1), vector3df(4, 5, 6));
	EXPECT_EQ(Buffer()->getNormal(0), vector3df(0, 0, 1));

	// Exchanging Y and Z mirrors space and would turn the triangle inside out, so the winding is
	// reversed to 2 1 0. The vertices keep their places: position 1 goes from (4,5,6) to (4,6,5),
	// and normal 0 from (0,0,1) to (0,1,0).
	ASSERT_NE(Load(Doc(NormalTriangles(), "1.4.1", "Z_UP")), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	EXPECT_EQ(Indices(Buffer()), (std::vector<u16>{2, 1, 0}));
	EXPECT_EQ(Buffer()->getPosition(1), vector3df(4, 6, 5));
	EXPECT_EQ(Buffer()->getNormal(0), vector3df(0, 1, 0));
}

TEST_F(ColladaTest, PolylistAndPolygonFans) {
	struct {
		const char* Primitive;
		const char* UpAxis;
		// The full index list pins both the fan's pivot and its winding. Corners 0 1 2 3 give
		// (0,1,2) and (0,2,3) as a polylist, but (2,1,0) and (3,2,0) as polygons.
		std::vector<u16> Expected;
	} cases[] = {
	    {"<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><vcount>4</vcount>"
	     "<p>0 1 2 3</p></polylist>",
	     "", {0, 1, 2, 0, 2, 3}},
	    // A polylist polygon of two vertices writes nothing; the next one still reads its own numbers.
	    {"<polylist count=\"2\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><vcount>2 3</vcount>"
	     "<p>3 2 0 1 2</p></polylist>",
	     "", {0, 1, 2}},
	    {"<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2 3</p>"
	     "</polygons>",
	     "", {2, 1, 0, 3, 2, 0}},
	    {"<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2 3</p>"
	     "</polygons>",
	     "Z_UP", {0, 3, 2, 0, 2, 1}},
	    {"<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p>"
	     "</polygons>",
	     "", {0, 1, 2}},
	    {"<polygons count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p>"
	     "</polygons>",
	     "Z_UP", {2, 1, 0}},
	    // An incomplete trailing group of three writes nothing.
	    {"<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2 3</p>"
	     "</triangles>",
	     "", {0, 1, 2}},
	};
	for (const auto& c : cases) {
		ASSERT_NE(Load(Doc(Geometry("g", kQuadPositions, c.Primitive), "1.4.1", c.UpAxis)), nullptr);
		ASSERT_NE(Buffer(), nullptr) << c.Primitive;
		// The axis is printed too, because the same primitive text appears in the table with
		// different axes.
		EXPECT_EQ(Indices(Buffer()), c.Expected) << c.Primitive << " " << c.UpAxis;
	}
}

// Both sets share offset 1, so one number in the index list picks a coordinate from each source.
TEST_F(ColladaTest, TwoTextureSetsUseTwoCoordinateVertices) {
	ASSERT_NE(Load(Doc(Geometry("g", kTri,
	                            "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                            "<input semantic=\"TEXCOORD\" source=\"#t0\" offset=\"1\" set=\"0\"/>"
	                            "<input semantic=\"TEXCOORD\" source=\"#t1\" offset=\"1\" set=\"1\"/>"
	                            "<p>0 0 1 1 2 2</p></triangles>",
	                            Source("t0", "0.5 0.25  1 1  0 0", 2) + Source("t1", "0.125 0  0 0  0 0", 2)))),
	          nullptr);
	irr::scene::IMeshBuffer* b = Buffer();
	ASSERT_NE(b, nullptr);
	// This has to stop the test on failure, since the cast below is valid only for this vertex
	// type.
	ASSERT_EQ(b->getVertexType(), irr::video::EVT_2TCOORDS);
	// 12 bytes of position, 12 of normal, 4 of colour and two coordinate pairs of 8 make 44.
	EXPECT_EQ(sizeof(irr::video::S3DVertex2TCoords), 44u);
	const irr::video::S3DVertex2TCoords* v = static_cast<const irr::video::S3DVertex2TCoords*>(b->getVertices());
	// V is turned over on reading: 1 - 0.25 = 0.75 in the first set and 1 - 0 = 1 in the second.
	EXPECT_EQ(v[0].TCoords, irr::core::vector2df(0.5f, 0.75f));
	EXPECT_EQ(v[0].TCoords2, irr::core::vector2df(0.125f, 1.f));

	// One set: 36-byte vertices.
	ASSERT_NE(Load(Doc(Geometry("g", kTri,
	                            "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                            "<input semantic=\"UV\" source=\"#t0\" offset=\"0\"/><p>0 1 2</p></triangles>",
	                            Source("t0", "0.5 0.25  1 1  0 0", 2)))),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	// The UV input shares offset 0 with the positions and counts as an ordinary texture set.
	EXPECT_EQ(Buffer()->getVertexType(), irr::video::EVT_STANDARD);
	EXPECT_EQ(Buffer()->getTCoords(0), irr::core::vector2df(0.5f, 0.75f));
}

// Reading element 0 works for the larger vertex types as well, because their stride only matters
// from element 1 on.
irr::video::SColor FirstColor(irr::scene::IMeshBuffer* b) {
	return static_cast<const irr::video::S3DVertex*>(b->getVertices())[0].Color;
}

// The index list holds one number per corner, so the inputs passed in must use offset 0.
std::string ColorGeometry(const std::string& id, const std::string& sources, const std::string& inputs) {
	return Geometry(id, kTri,
	                "<triangles><input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/>" + inputs +
	                    "<p>0 1 2</p></triangles>",
	                sources);
}

TEST_F(ColladaTest, ColourConversion) {
	struct {
		const char* Values;
		// SColor takes alpha first, while the document writes it last. The expected red, green and
		// blue fit half the square root: 0.25 gives 0.25 * 255, about 64, 1 gives 128 and 4 gives
		// 255. Alpha is linear, so 0.5 gives 128. Negative values end at 0.
		irr::video::SColor Expected;
	} cases[] = {
	    {"1 1 1 1", irr::video::SColor(255, 128, 128, 128)},
	    {"4 4 4 0.5", irr::video::SColor(128, 255, 255, 255)},
	    {"-1 0 0.25 -3", irr::video::SColor(0, 0, 0, 64)},
	};
	for (const auto& c : cases) {
		// The source holds a single colour although the corners use indices 0 to 2, so just the
		// first vertex is compared.
		ASSERT_NE(Load(Doc(ColorGeometry("g", Source("c", c.Values, 4),
		                                 "<input semantic=\"COLOR\" source=\"#c\" offset=\"0\"/>"))),
		          nullptr);
		ASSERT_NE(Buffer(), nullptr);
		EXPECT_EQ(FirstColor(Buffer()).color, c.Expected.color) << c.Values;
	}
}

TEST_F(ColladaTest, ColourSetRule) {
	// Set "a" gives red 255, set "b" gives red 128: which one stays shows in the vertex.
	struct {
		const char* GeometryId;
		const char* IdA;
		const char* IdB;
		// Follows from the colour conversion: a written 4 becomes 255 and a written 1 becomes 128.
		// The first and last cases use the same two sets and differ only in the geometry id, which
		// alone changes the result.
		u32 Red;
	} cases[] = {
	    {"g", "c-blend", "c-oc", 255},     // the blend set alone stays
	    {"g", "c-oc", "c-other", 128},     // the occlusion set drops out
	    {"g", "c-ol", "c-OC", 128},        // the first occlusion-named set drops out
	    {"g__x", "c-blend", "c-oc", 128},  // "__": every set stays, the last one wins
	};
	for (const auto& c : cases) {
		ASSERT_NE(Load(Doc(ColorGeometry(c.GeometryId, Source(c.IdA, "4 0 0 1  4 0 0 1  4 0 0 1", 4) +
		                                                   Source(c.IdB, "1 0 0 1  1 0 0 1  1 0 0 1", 4),
		                                 std::string("<input semantic=\"COLOR\" source=\"#") + c.IdA +
		                                     "\" offset=\"0\"/><input semantic=\"COLOR\" source=\"#" + c.IdB +
		                                     "\" offset=\"0\"/>"))),
		          nullptr);
		ASSERT_NE(Buffer(), nullptr);
		EXPECT_EQ(FirstColor(Buffer()).getRed(), c.Red) << c.GeometryId << " " << c.IdA << " " << c.IdB;
	}
}

TEST_F(ColladaTest, WeldedVertexIsListedOncePerUse) {
	// Groups 0 and 3 are equal, group 1 differs from 4 only in its normal.
	const std::string doc = Doc(Geometry("g", kTri,
	                                     "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                                     "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>"
	                                     "<p>0 0 1 0 2 0  0 0 1 1 2 0</p></triangles>",
	                                     Source("n", "0 0 1  0 1 0", 3)));
	ASSERT_NE(Load(doc), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	// Six corners give four vertices: the repeated pairs (0,0) and (2,0) weld, while (1,0) and
	// (1,1) stay apart.
	EXPECT_EQ(Buffer()->getVertexCount(), 4u);
	EXPECT_EQ(Indices(Buffer()), (std::vector<u16>{0, 1, 2, 0, 3, 2}));

	const auto map = CColladaLoaderTestAccess::VertexMap(loader, fs, doc);
	ASSERT_EQ(map.size(), 3u);
	// Position 0 is used by two corners that share one vertex, and the map still lists both uses.
	ASSERT_EQ(map.at(0).size(), 2u);
	EXPECT_EQ(map.at(0)[0].Vertex, 0u);
	EXPECT_EQ(map.at(0)[1].Vertex, 0u);
	ASSERT_EQ(map.at(1).size(), 2u);
	EXPECT_EQ(map.at(1)[0].Vertex, 1u);
	// The second use of position 1 has another normal and so leads to its own vertex, number 3.
	EXPECT_EQ(map.at(1)[1].Vertex, 3u);
	EXPECT_EQ(map.at(2).size(), 2u);
	EXPECT_EQ(map.at(0)[0].Buffer, 0u);
}

TEST_F(ColladaTest, NormalsAreRecalculatedWithoutNormalInput) {
	ASSERT_NE(Load(Doc(Geometry("g", kQuadPositions,
	                            "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                            "<p>0 1 2 0 2 3</p></triangles>"))),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	for (u32 i = 0; i < Buffer()->getVertexCount(); ++i) {
		const vector3df n = Buffer()->getNormal(i);
		// The absolute value accepts either direction, so the test checks that the normals stand
		// upright on the quad's plane and have unit length, not which way they face.
		EXPECT_NEAR(std::fabs(n.Z), 1.f, 1e-5f) << i;
	}
}

TEST_F(ColladaTest, PrimitiveWithMissingSourceYieldsNoBufferButTheOthersStay) {
	ASSERT_NE(Load(Doc(Geometry("g", kTri,
	                            "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p>"
	                            "</triangles><triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                            "<input semantic=\"NORMAL\" source=\"#nowhere\" offset=\"0\"/><p>0 1 2</p>"
	                            "</triangles><triangles/>"))),
	          nullptr);
	// The list holds a good primitive, one whose normal source does not exist and an empty one.
	// Just the first may leave a buffer.
	EXPECT_EQ(last->Meshes[0]->getMeshBufferCount(), 1u);
	// The message names the id without the leading "#".
	EXPECT_TRUE(log.Contains("COLLADA Warning, polygon input source not found: nowhere"));
}

}  // namespace
}  // namespace colladatest
