// Effects, materials, images and sampler parameters: the parameter chain to
// an image file, the retry in the document's folder, transparency, the first
// sampler winning, ambient from diffuse, double_sided and embedded images.
#include "collada_fixture.h"
#include "qd2/collada/ColladaText.h"
#include "support/test_env.h"

namespace colladatest {
namespace {

using irr::u32;

// A geometry whose one buffer takes the material "mat" (the symbol names the
// material directly), and the material instancing effect "fx".
std::string Textured(const std::string& effects, const std::string& images = "") {
	// Images come before effects, effects before the material and the material before the
	// geometry, so each reference points back to something already read. The effects passed in
	// must include one with the id "fx"; others may stand before or after it, which the sampler
	// test relies on.
	return "<library_images>" + images + "</library_images><library_effects>" + effects +
	       "</library_effects><library_materials><material id=\"mat\"><instance_effect url=\"#fx\"/></material>"
	       "</library_materials>" +
	       Geometry("g", "0 0 0 1 0 0 0 1 0",
	                "<triangles material=\"mat\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                "<p>0 1 2</p></triangles>");
}

// The parameters go ahead of the technique, so they have been read by the time a texture in the
// body names one of them.
std::string Effect(const std::string& id, const std::string& body, const std::string& params = "") {
	return "<effect id=\"" + id + "\"><profile_COMMON>" + params + "<technique sid=\"common\"><phong>" + body +
	       "</phong></technique></profile_COMMON></effect>";
}

// Builds both links of the chain: "samp" refers to "surf", and "surf" names the image. A texture
// must name "samp" to walk the two steps. The sids are fixed, so one effect can take this block
// once. The settings, such as wrap and filter elements, land inside the sampler.
std::string Sampler(const std::string& image, const std::string& settings = "") {
	return "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>" + image +
	       "</init_from></surface></newparam><newparam sid=\"samp\"><sampler2D><source>surf</source>" + settings +
	       "</sampler2D></newparam>";
}

class ColladaEffects : public ColladaTest {
protected:
	// The base class has to be set up first, because the inherited driver is used right below to
	// create and write the image.
	void SetUp() override {
		ColladaTest::SetUp();
		dir = qdtest::MakeTempDir("collada_images");
		irr::video::IImage* img = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(4, 4));
		img->fill(irr::video::SColor(255, 10, 20, 30));
		ASSERT_TRUE(driver->writeImageToFile(img, (dir + "/tex.png").c_str()));
		// The image came from a create call, so this reference is the test's to release once the
		// file is written.
		img->drop();
	}
	// Writes the document next to the image and loads it from disk.
	CAnimatedMeshCollada* LoadBeside(const std::string& doc) {
		// The name is the same on every call and the file is overwritten, so a test may load
		// several documents in a row from one folder.
		const std::string path = dir + "/doc.dae";
		qdtest::WriteFile(path, doc);
		irr::io::IReadFile* file = fs->createAndOpenFile(path.c_str());
		EXPECT_NE(file, nullptr);
		// A fatal assertion cannot be used in a function that returns a value, so the failure is
		// recorded above and null is returned for the caller's own assertion to stop at.
		if (!file) return nullptr;
		irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
		file->drop();
		// Sets the same member that the tests read after a plain load. The cast is unchecked, so
		// the loader has to be the COLLADA one; a null mesh stays null through it and is kept out
		// of the results.
		last = static_cast<CAnimatedMeshCollada*>(mesh);
		if (mesh) results.push_back(mesh);
		return last;
	}
	std::string dir;
};

TEST_F(ColladaEffects, TwoParameterStepsToAnImageTriedAgainInTheDocumentFolder) {
	// The names resolve as samp, surf, img and then tex.png. That file was written to the
	// temporary folder, so the bare name is not expected to open from the working directory.
	ASSERT_NE(LoadBeside(Doc(Textured(Effect("fx", "<diffuse><texture texture=\"samp\" texcoord=\"uv\"/></diffuse>",
	                                         Sampler("img")),
	                                  "<image id=\"img\"><init_from>tex.png</init_from></image>"))),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	irr::video::ITexture* texture = Material().getTexture(0);
	ASSERT_NE(texture, nullptr);
	// The texture carries the path with the folder in front and not the bare tex.png, which shows
	// that the second attempt was the one that found it.
	EXPECT_EQ(texture->getName().getPath(), (dir + "/tex.png").c_str());
}

TEST_F(ColladaEffects, UnresolvedAndCyclicReferencesGiveNoTexture) {
	const char* effects[] = {
	    // names nothing
	    "<diffuse><texture texture=\"nothing\"/></diffuse>",
	    // a chain that comes back to itself
	    "<diffuse><texture texture=\"a\"/></diffuse>",
	    // an image whose file exists nowhere (the name is used as written)
	    "<diffuse><texture texture=\"far\"/></diffuse>",
	};
	// Parameter a leads to b and b back to a. Both are present in all three cases, but just the
	// second one enters the loop, and there the lookup has to end by itself.
	const std::string params = "<newparam sid=\"a\"><surface><init_from>b</init_from></surface></newparam>"
	                           "<newparam sid=\"b\"><surface><init_from>a</init_from></surface></newparam>";
	for (const char* e : effects) {
		ASSERT_NE(LoadBeside(Doc(Textured(Effect("fx", e, params),
		                                  "<image id=\"far\"><init_from>file:///no%20such.png</init_from></image>"))),
		          nullptr);
		ASSERT_NE(Buffer(), nullptr);
		// A reference that leads nowhere leaves the first layer empty; the buffer and its material
		// must still be there.
		EXPECT_EQ(Material().getTexture(0), nullptr) << e;
	}
}

TEST_F(ColladaTest, TransparencyTable) {
	// An alpha strictly between 0 and 1 makes the material translucent; exactly 0 and exactly 1
	// both stay solid. The order of the elements counts: a transparency of 0.5 after an opaque
	// transparent colour makes it translucent, but the same value placed before it has no effect.
	// A texture selects the alpha channel type even though "none" resolves to no image.
	struct {
		const char* Body;
		irr::video::E_MATERIAL_TYPE Type;
		// Depth writing goes off for vertex alpha alone; the alpha channel type keeps it on, as
		// solid does.
		bool ZWrite;
	} cases[] = {
	    {"<transparent><color>0 0 0 0.5</color></transparent>", irr::video::EMT_TRANSPARENT_VERTEX_ALPHA, false},
	    {"<transparent><color>0 0 0 1</color></transparent>", irr::video::EMT_SOLID, true},
	    {"<transparent><color>0 0 0 0</color></transparent>", irr::video::EMT_SOLID, true},
	    {"<transparent><color>0 0 0 1</color></transparent><transparency><float>0.5</float></transparency>",
	     irr::video::EMT_TRANSPARENT_VERTEX_ALPHA, false},
	    {"<transparency><float>0.5</float></transparency><transparent><color>0 0 0 1</color></transparent>",
	     irr::video::EMT_SOLID, true},
	    {"<transparent><texture texture=\"none\"/></transparent>", irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL, true},
	};
	// Pins the numbers behind the two names, so a material type inserted ahead of them in the
	// enumeration fails here.
	EXPECT_EQ((int)irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL, 13);
	EXPECT_EQ((int)irr::video::EMT_TRANSPARENT_VERTEX_ALPHA, 16);
	for (const auto& c : cases) {
		ASSERT_NE(Load(Doc(Textured(Effect("fx", c.Body)))), nullptr);
		ASSERT_NE(Buffer(), nullptr);
		EXPECT_EQ(Material().MaterialType, c.Type) << c.Body;
		EXPECT_EQ(Material().ZWriteEnable, c.ZWrite) << c.Body;
	}
}

TEST_F(ColladaTest, FirstSamplerOfTheDocumentWins) {
	// This effect has no sampler and must not count as the first one; the settings have to come
	// from "tri", which follows it.
	const std::string first = Effect("early", "<diffuse><color>1 1 1 1</color></diffuse>");
	const std::string trilinear =
	    Effect("tri", "<diffuse><color>1 1 1 1</color></diffuse>",
	           Sampler("i", "<wrap_s>WRAP</wrap_s><minfilter>LINEAR_MIPMAP_LINEAR</minfilter>"));
	// The material uses this effect, whose own sampler asks for clamping and nearest filtering.
	// The expectations below are nevertheless those of "tri", because its sampler was read earlier
	// in the document.
	const std::string other = Effect("fx", "<diffuse><color>1 1 1 1</color></diffuse>",
	                                 Sampler("i", "<wrap_s>CLAMP</wrap_s><minfilter>NEAREST</minfilter>"));
	ASSERT_NE(Load(Doc(Textured(first + trilinear + other))), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	const irr::video::SMaterialLayer& layer = Material().TextureLayer[0];
	EXPECT_TRUE(layer.TrilinearFilter);
	EXPECT_FALSE(layer.BilinearFilter);
	EXPECT_EQ(layer.TextureWrapU, irr::video::ETC_REPEAT);
	// Neither sampler gives wrap_t, and V is still expected to repeat.
	EXPECT_EQ(layer.TextureWrapV, irr::video::ETC_REPEAT);

	// An effect that ends before any sampler: clamp and no filtering.
	ASSERT_NE(Load(Doc(Textured(Effect("fx", "<diffuse><color>1 1 1 1</color></diffuse>") + trilinear))), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	// Here "fx" is finished before the sampler of "tri" is read, and a later sampler does not
	// reach back to it. The result also shows that nothing found in the previous load is carried
	// over into this one.
	EXPECT_FALSE(Material().TextureLayer[0].TrilinearFilter);
	EXPECT_EQ(Material().TextureLayer[0].TextureWrapU, irr::video::ETC_CLAMP);
}

TEST_F(ColladaTest, ColoursAmbientFromDiffuseAndDoubleSided) {
	ASSERT_NE(Load(Doc(Textured(
	              "<effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><phong><ambient><color>0 0 0 0</color>"
	              "</ambient><diffuse><color>1 0.5 0 1</color></diffuse><shininess><float>12</float></shininess>"
	              "<specular><color>2 0 0 1</color></specular></phong><extra><technique profile=\"X\">"
	              "<double_sided>1</double_sided></technique></extra></technique></profile_COMMON></effect>"))),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	const irr::video::SMaterial& m = Material();
	// The channels are scaled by 255 and rounded: 0.5 gives 127.5, which becomes 128.
	EXPECT_EQ(m.DiffuseColor, irr::video::SColor(255, 255, 128, 0));
	// The document gives an ambient colour of 0 0 0 0, yet the material is expected to hold the
	// diffuse colour in its place.
	EXPECT_EQ(m.AmbientColor, m.DiffuseColor);
	EXPECT_FLOAT_EQ(m.Shininess, 12.f);
	// Channels are not clamped: 510 keeps its low 8 bits.
	EXPECT_EQ(m.SpecularColor.getRed(), 510u & 0xff);
	// The double_sided element sits in an extra block outside the phong element, so the reader has
	// to pick it up there and turn culling off.
	EXPECT_FALSE(m.BackfaceCulling);
	EXPECT_TRUE(m.Lighting);
	EXPECT_TRUE(m.NormalizeNormals);
	EXPECT_TRUE(m.GouraudShading);
}

TEST_F(ColladaTest, MaterialWithoutEffectAndBindMaterial) {
	// "bare" is a material without an effect, and the first buffer uses it directly. "sym" is no
	// material id; it gets its meaning from the binding in the scene node. The binding of
	// "unregistered" names a symbol that no triangles use and must do no harm.
	ASSERT_NE(Load(Doc("<library_effects>" + Effect("fx", "<diffuse><color>0 1 0 1</color></diffuse>") +
	                   "</library_effects><library_materials><material id=\"bare\"/>"
	                   "<material id=\"green\"><instance_effect url=\"#fx\"/></material></library_materials>" +
	                   Geometry("g", "0 0 0 1 0 0 0 1 0",
	                            "<triangles material=\"bare\"><input semantic=\"VERTEX\" source=\"#g-vtx\" "
	                            "offset=\"0\"/><p>0 1 2</p></triangles><triangles material=\"sym\"><input "
	                            "semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p></triangles>") +
	                   "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"n\"><instance_geometry url=\"#g\">"
	                   "<bind_material><technique_common><instance_material symbol=\"sym\" target=\"#green\"/>"
	                   "<instance_material symbol=\"unregistered\" target=\"#green\"/></technique_common>"
	                   "</bind_material></instance_geometry></node></visual_scene></library_visual_scenes>")),
	          nullptr);
	ASSERT_NE(Buffer(1), nullptr);
	EXPECT_EQ(Buffer(0)->getMaterial().MaterialType, irr::video::EMT_SOLID);
	EXPECT_EQ(Buffer(1)->getMaterial().MaterialType, irr::video::EMT_SOLID);
	// Without an effect the material keeps the engine's defaults, so the test compares with a
	// freshly made one and not with fixed numbers.
	EXPECT_EQ(Buffer(0)->getMaterial().DiffuseColor, irr::video::SMaterial().DiffuseColor);
	// The binding is found in the mesh's own buffer, not just in a scene node made from it. The
	// colour 0 1 0 1 becomes opaque green.
	EXPECT_EQ(Buffer(1)->getMaterial().DiffuseColor, irr::video::SColor(255, 0, 255, 0));
}

TEST_F(ColladaTest, BoundTranslucentMaterialTurnsVertexAlpha) {
	// The geometry is read before the node that binds "sym", so the material type and depth
	// writing have to be changed when the binding is met. The node stands in library_nodes here,
	// so bindings must be honoured outside a visual scene as well.
	ASSERT_NE(Load(Doc("<library_effects>" +
	                   Effect("fx", "<transparent><color>0 0 0 1</color></transparent>"
	                                "<transparency><float>0.25</float></transparency>") +
	                   "</library_effects><library_materials><material id=\"glass\"><instance_effect url=\"#fx\"/>"
	                   "</material></library_materials>" +
	                   Geometry("g", "0 0 0 1 0 0 0 1 0",
	                            "<triangles material=\"sym\"><input semantic=\"VERTEX\" source=\"#g-vtx\" "
	                            "offset=\"0\"/><p>0 1 2</p></triangles>") +
	                   "<library_nodes><node id=\"n\"><instance_geometry url=\"#g\"><bind_material>"
	                   "<technique_common><instance_material symbol=\"sym\" target=\"#glass\"/>"
	                   "</technique_common></bind_material></instance_geometry></node></library_nodes>")),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	EXPECT_EQ(Material().MaterialType, irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
	EXPECT_FALSE(Material().ZWriteEnable);
}

TEST_F(ColladaTest, EmbeddedImageNamedAfterTheDocument) {
	// The texture names the image id itself, with no parameters between. The data holds 16
	// hexadecimal digits for 2 x 2 pixels, which is four digits a pixel.
	ASSERT_NE(Load(Doc(Textured(Effect("fx", "<diffuse><texture texture=\"pix\"/></diffuse>"),
	                            "<image id=\"pix\" width=\"2\" height=\"2\"><data>ff0000ff00ff00ff</data></image>")),
	               "mem.dae"),
	          nullptr);
	ASSERT_NE(Buffer(), nullptr);
	irr::video::ITexture* t = Material().getTexture(0);
	ASSERT_NE(t, nullptr);
	// There is no file to name the texture after. With the document's name in front, images that
	// share an id in two documents get different texture names.
	EXPECT_EQ(t->getName().getPath(), "mem.dae#pix");
}

TEST(ColladaEmbeddedImage, PixelsReadAsHexadecimalEveryFourCharacters) {
	irr::u32 pixels[4];
	// The arguments are the text, its length, the number of pixels and the output. Pixel i starts
	// at character 4 * i, so the four pixels start at 0, 4, 8 and 12, and the last two lie past
	// the 8 characters.
	ColladaHexPixels("1234abcd", 8, 4, pixels);
	// Each pixel reads on to the end of the hexadecimal run, as "%x" does;
	// pixels starting past the end are 0.
	EXPECT_EQ(pixels[0], 0x1234abcdu);
	EXPECT_EQ(pixels[1], 0xabcdu);
	EXPECT_EQ(pixels[2], 0u);
	EXPECT_EQ(pixels[3], 0u);
	// A run longer than 32 bits keeps its low 32 bits.
	ColladaHexPixels("ff0000ff00ff00ff", 16, 1, pixels);
	// Of the 16 digits the last eight, 00ff00ff, remain. One pixel was asked for, so the rest of
	// the array is not looked at.
	EXPECT_EQ(pixels[0], 0x00ff00ffu);
	ColladaHexPixels("12 zz", 5, 2, pixels);
	// The space ends the run after "12". Pixel 1 starts at character 4, a "z", which is no
	// hexadecimal digit, so it reads as 0.
	EXPECT_EQ(pixels[0], 0x12u);
	EXPECT_EQ(pixels[1], 0u);
}

}  // namespace
}  // namespace colladatest
