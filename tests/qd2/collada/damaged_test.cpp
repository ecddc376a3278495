// Damaged documents: counts beyond the document, reads beyond the source
// data, too many vertices for 16-bit indices, cycles and runaway nesting,
// and readers that must stop at the end of their own element.
#include "collada_fixture.h"

namespace colladatest {
namespace {

using irr::u32;
using irr::core::vector3df;

// Declared count, numbers and accessor are passed in separately so that a case can make them
// contradict each other. The count is text, so values such as "-5" or "2000000000" reach the
// document as written. An empty accessor leaves out technique_common, and with it the stride.
std::string Src(const std::string& id, const std::string& numbers, const std::string& count,
                const std::string& accessor) {
	return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\" count=\"" + count + "\">" + numbers +
	       "</float_array>" + accessor + "</source>";
}

std::string Stride(int n) {
	return "<technique_common><accessor stride=\"" + std::to_string(n) + "\"/></technique_common>";
}

// One triangle over the source "p" (positions) and an optional colour source.
std::string Tri(const std::string& positions, const std::string& p, const std::string& colours = "") {
	// Both inputs share offset 0, so one number in the p element picks a position and a colour
	// together. The references are fixed: the position source must have the id "p" and the colour
	// source the id "c".
	std::string inputs = "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>";
	if (!colours.empty()) inputs += "<input semantic=\"COLOR\" source=\"#c\" offset=\"0\"/>";
	return Doc("<library_geometries><geometry id=\"g\"><mesh>" + positions + colours +
	           "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles>" + inputs +
	           "<p>" + p + "</p></triangles></mesh></geometry></library_geometries>");
}

TEST_F(ColladaTest, SourceReadsStayInsideTheData) {
	// How the second corner comes about: with stride 3, index 1 reads the values 4 5 6; index -1
	// reads nothing and gives zeros. With stride 2 it reads 3 4 and z stays 0. Without an accessor
	// the stride acts as 1, so index 1 gives x = 2. With a declared count of 4 just the values 1 2
	// 3 4 are kept, which leaves 4 0 0. The text 0e99999 counts as 0.
	struct {
		const char* Name;
		std::string Doc;
		vector3df Second;  // position of the triangle's second corner
		// Alpha of the buffer's first vertex. It is 255 without a colour source and with three
		// values per colour, but an alpha of 0 written as the fourth value must be kept as 0 and
		// not be taken for a missing one.
		u32 Alpha;
	} cases[] = {
	    {"index beyond the data", Tri(Src("p", "1 2 3 4 5 6", "6", Stride(3)), "0 1 99"), vector3df(4, 5, 6), 255},
	    {"negative index", Tri(Src("p", "1 2 3 4 5 6", "6", Stride(3)), "0 -1 1"), vector3df(0, 0, 0), 255},
	    {"source without accessor", Tri(Src("p", "1 2 3 4 5 6", "6", ""), "0 1 2"), vector3df(2, 0, 0), 255},
	    {"not a number", Tri(Src("p", "1 2 3 0e99999 5 6", "6", Stride(3)), "0 1 0"), vector3df(0, 5, 6), 255},
	    {"position stride 2", Tri(Src("p", "1 2 3 4 5 6", "6", Stride(2)), "0 1 2"), vector3df(3, 4, 0), 255},
	    {"array shorter than its text", Tri(Src("p", "1 2 3 4 5 6", "4", Stride(3)), "0 1 0"), vector3df(4, 0, 0),
	     255},
	    {"colour with three values", Tri(Src("p", "1 2 3 4 5 6 7 8 9", "9", Stride(3)), "0 1 2",
	                                     Src("c", "0 0 0 0 0 0 0 0 0", "9", Stride(3))),
	     vector3df(4, 5, 6), 255},
	    {"colour with an alpha of 0", Tri(Src("p", "1 2 3 4 5 6 7 8 9", "9", Stride(3)), "0 1 2",
	                                      Src("c", "0 0 0 0 0 0 0 0 0 0 0 0", "12", Stride(4))),
	     vector3df(4, 5, 6), 0},
	};
	for (const auto& c : cases) {
		ASSERT_NE(Load(c.Doc), nullptr) << c.Name;
		ASSERT_NE(Buffer(), nullptr) << c.Name;
		irr::scene::IMeshBuffer* b = Buffer();
		// The triangle stays whole even when one of its indices, such as 99, points past the
		// source; a bad index must not drop the corner.
		ASSERT_EQ(b->getIndexCount(), 3u) << c.Name;
		// The corner is looked up through the index list and not as vertex 1, so the check does
		// not depend on how the loader orders vertices or merges equal corners, as in the cases
		// whose indices are 0 1 0.
		EXPECT_EQ(b->getPosition(b->getIndices()[1]), c.Second) << c.Name;
		EXPECT_EQ(static_cast<const irr::video::S3DVertex*>(b->getVertices())[0].Color.getAlpha(), c.Alpha)
		    << c.Name;
	}
}

TEST_F(ColladaTest, CountsLargerThanTheDocumentAreRefused) {
	struct {
		const char* Name;
		std::string Doc;
		const char* Warning;
		// Tells two outcomes apart. A refused count inside a source still leaves the triangles
		// their buffer (1), while a refused polygon size or input offset costs the primitive
		// element its buffer (0).
		u32 Buffers;
	} cases[] = {
	    {"array count", Tri(Src("p", "1 2 3", "2000000000", Stride(3)), "0 0 0"),
	     "COLLADA loader warning: count larger than the document refused: array count", 1},
	    {"negative array count", Tri(Src("p", "1 2 3", "-5", Stride(3)), "0 0 0"),
	     "COLLADA loader warning: count larger than the document refused: array count", 1},
	    {"accessor stride", Tri(Src("p", "1 2 3", "3", Stride(999999999)), "0 0 0"),
	     "COLLADA loader warning: count larger than the document refused: accessor stride", 1},
	    {"polygon size",
	     Doc("<library_geometries><geometry id=\"g\"><mesh>" + Src("p", "1 2 3", "3", Stride(3)) +
	         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><polylist>"
	         "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>2000000000</vcount><p>0 0 0</p>"
	         "</polylist></mesh></geometry></library_geometries>"),
	     "COLLADA loader warning: count larger than the document refused: polygon size", 0},
	    {"input offset",
	     Doc("<library_geometries><geometry id=\"g\"><mesh>" + Src("p", "1 2 3", "3", Stride(3)) +
	         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles>"
	         "<input semantic=\"VERTEX\" source=\"#v\" offset=\"-1\"/><p>0 0 0</p>"
	         "</triangles></mesh></geometry></library_geometries>"),
	     "COLLADA loader warning: damaged primitive element, no buffer: g", 0},
	};
	for (const auto& c : cases) {
		// The first two cases expect the same warning text, so a line left over from the first
		// would let the second pass without any warning of its own.
		log.Lines.clear();
		ASSERT_NE(Load(c.Doc), nullptr) << c.Name;
		EXPECT_TRUE(log.Contains(c.Warning)) << c.Name;
		// Meshes[0] is read in the cases with 0 buffers too: the geometry must still yield its
		// mesh, just an empty one.
		EXPECT_EQ(last->Meshes[0]->getMeshBufferCount(), c.Buffers) << c.Name;
	}
}

TEST_F(ColladaTest, EmbeddedImagesBeyondTheLimitsAreRefused) {
	// The chain under test runs from the triangles' material "mat" over effect "fx" to the texture
	// "big", which names the image by its id with no sampler parameter in between.
	const std::string effect =
	    "<library_effects><effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><phong><diffuse>"
	    "<texture texture=\"big\"/></diffuse></phong></technique></profile_COMMON></effect></library_effects>"
	    "<library_materials><material id=\"mat\"><instance_effect url=\"#fx\"/></material></library_materials>" +
	    Geometry("g", "0 0 0 1 0 0 0 1 0",
	             "<triangles material=\"mat\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	             "<p>0 1 2</p></triangles>");
	// Wider than the null driver's largest texture (65536), in a document
	// long enough that the size alone is not the reason.
	const std::string padding = "<!--" + std::string(140000, 'x') + "-->";
	// The first size breaks the limit on one side alone. The second keeps both sides below 65536
	// but comes to 3,600,000,000 pixels, so it has to be refused for its area, which is also far
	// more than the roughly 140,000 characters of the document could describe.
	for (const char* size : {"width=\"70000\" height=\"1\"", "width=\"60000\" height=\"60000\""}) {
		log.Lines.clear();
		ASSERT_NE(Load(Doc(padding + "<library_images><image id=\"big\" " + std::string(size) +
		                   "><data>ff</data></image></library_images>" + effect)),
		          nullptr);
		ASSERT_NE(Buffer(), nullptr);
		// Refusing the image costs the material its texture and nothing more; the buffer asserted
		// above must still exist.
		EXPECT_EQ(Material().getTexture(0), nullptr) << size;
		EXPECT_TRUE(log.Contains("COLLADA loader warning: embedded image too large, refused: big")) << size;
	}
}

TEST_F(ColladaTest, MoreVerticesThan16BitIndicesReachYieldNoBuffer) {
	// 16-bit indices run from 0 to 65535 and so reach 65536 vertices; this count lies just above
	// that.
	const u32 n = 65536 + 2;  // distinct vertices, whole triangles
	std::string positions, indices;
	// Each position has its own x, so merging equal corners cannot bring the vertex count back
	// under the limit.
	for (u32 i = 0; i < n + 1; ++i) positions += std::to_string(i) + " 0 0 ";
	for (u32 i = 0; i < n + 1; ++i) indices += std::to_string(i) + " ";
	const std::string big = "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>" + indices +
	                        "</p></triangles>";
	const std::string small = "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p>"
	                          "</triangles>";
	// The oversized element stands between two small ones. Two buffers therefore show that
	// refusing it neither discards the buffer made before it nor stops the reader from going on to
	// the next element.
	ASSERT_NE(Load(Doc(Geometry("g", positions, small + big + small))), nullptr);
	EXPECT_EQ(last->Meshes[0]->getMeshBufferCount(), 2u);
	EXPECT_TRUE(log.Contains(
	    "COLLADA loader warning: more than 65536 vertices in one primitive element, no buffer: g"));
}

TEST_F(ColladaTest, InstanceCyclesAndDeepNestingAreCut) {
	// The nodes are named d0, d1 and so on by depth and go 36 levels past the limit, so the cut
	// falls well inside the chain and not at its last node.
	const u32 levels = COLLADA_MAX_NESTING + 36;
	std::string deep;
	for (u32 i = 0; i < levels; ++i) deep += "<node id=\"d" + std::to_string(i) + "\"><translate>0 0 1</translate>";
	// Closes as many nodes as were opened, so the document stays well formed and the nesting limit
	// is the one thing that can stop the reader.
	for (u32 i = 0; i < levels; ++i) deep += "</node>";
	// Node b lies inside a and refers both to a, its ancestor, and to itself; top refers to itself
	// too. The reference from top to a is no cycle, so the same url is legal in one place and cut
	// in another.
	ASSERT_NE(Load(Doc("<library_nodes><node id=\"a\"><node id=\"b\"><instance_node url=\"#a\"/>"
	                   "<instance_node url=\"#b\"/></node></node></library_nodes>"
	                   "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"top\"><instance_node url=\"#a\"/>"
	                   "<instance_node url=\"#top\"/></node>" +
	                   deep + "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/>"
	                          "</scene>")),
	          nullptr);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: node instances itself, skipped: a"));
	EXPECT_TRUE(log.Contains("COLLADA loader warning: node instances itself, skipped: b"));
	EXPECT_TRUE(log.Contains("COLLADA loader warning: node instances itself, skipped: top"));
	// Depth counts from 0, so the names d0 to d(limit - 1) are kept and d(limit) is the first one
	// refused. With a limit of 10, d9 would stay and d10 would go.
	const std::string cut = "d" + std::to_string(COLLADA_MAX_NESTING);
	const std::string kept = "d" + std::to_string(COLLADA_MAX_NESTING - 1);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: node nesting too deep, skipped: " + cut));
	EXPECT_EQ(ScenePrefab(cut.c_str()), nullptr);
	ASSERT_NE(ScenePrefab(kept.c_str()), nullptr);
	// Building the scene follows the instance references, so a cycle that had survived loading
	// would keep this call from ending.
	irr::scene::ISceneNode* root = last->createSceneInstance(smgr, 0);
	ASSERT_NE(root, nullptr);
	// Node b must still be there: its references to a and to itself are cut, not the node that
	// holds them.
	EXPECT_NE(smgr->getSceneNodeFromName("b", root), nullptr);
	// A create call hands its reference to the caller, by the engine's convention, so the test has
	// to give it back.
	root->drop();
}

TEST_F(ColladaTest, DeepEffectNestingIsCut) {
	std::string open, close;
	// Opening and closing tags grow together, which keeps the document well formed; double_sided
	// ends up at the innermost level, past the limit.
	for (u32 i = 0; i < COLLADA_MAX_NESTING + 36; ++i) {
		open += "<extra>";
		close += "</extra>";
	}
	ASSERT_NE(Load(Doc("<library_effects><effect id=\"fx\">" + open + "<double_sided>1</double_sided>" + close +
	                   "</effect><effect id=\"next\"/></library_effects>")),
	          nullptr);
	// The warning names the element at which the reader gave up, not the id of the effect around
	// it.
	EXPECT_TRUE(log.Contains("COLLADA loader warning: effect nesting too deep, skipped: extra"));
}

TEST_F(ColladaTest, ReadersStopAtTheEndOfTheirOwnElement) {
	// Image "none", light "untyped" and controller "c" lack the child that their readers look for.
	// A reader that went on searching past its own end tag would swallow what follows: "none"
	// would run into the data of "pix", and "untyped" into the spot light.
	ASSERT_NE(Load(Doc("<library_images><image id=\"none\"><extra/></image>"
	                   "<image id=\"pix\" width=\"1\" height=\"1\"><data>ff</data></image></library_images>"
	                   "<library_lights><light id=\"untyped\"><technique_common/></light>"
	                   "<light id=\"spot\"><technique_common><spot/></technique_common></light></library_lights>"
	                   "<library_controllers><controller id=\"c\"><extra/></controller></library_controllers>"
	                   "<library_effects><effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><phong><diffuse>"
	                   "<texture texture=\"pix\"/></diffuse></phong></technique></profile_COMMON></effect>"
	                   "</library_effects><library_materials><material id=\"m\"><instance_effect url=\"#fx\"/>"
	                   "</material></library_materials>" +
	                   Geometry("g", "0 0 0 1 0 0 0 1 0",
	                            "<triangles material=\"m\"><input semantic=\"VERTEX\" source=\"#g-vtx\" "
	                            "offset=\"0\"/><p>0 1 2</p></triangles>")),
	               "stop.dae"),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	ASSERT_NE(Material().getTexture(0), nullptr);
	// An embedded image is named after the document, a # and its own id, so this path proves that
	// the data was credited to "pix" and not to "none" before it.
	EXPECT_EQ(Material().getTexture(0)->getName().getPath(), "stop.dae#pix");
	ASSERT_NE(Prefab("spot"), nullptr);
	// The cast is unchecked. It holds because the id "spot" belongs to a light in this document,
	// and the assertion above rules out null.
	EXPECT_EQ(static_cast<CLightPrefab*>(Prefab("spot"))->LightData.Type, irr::video::ELT_SPOT);
	// A light without a type still gives a prefab; it is not dropped for the missing element.
	EXPECT_NE(Prefab("untyped"), nullptr);
}

}  // namespace
}  // namespace colladatest
