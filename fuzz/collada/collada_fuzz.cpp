// The COLLADA loader over arbitrary documents on the null device, from
// memory: every count, index and reference stays bounded, every scene of a
// loaded document can be instanced, and its scene animation can be played on
// the instance with its skinned meshes skinned.  Seeds: the hand-written
// fixtures of the loader tests and the stress documents of tools/mesh.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "qd2/animation/IColladaSceneAnimation.h"
#include "qd2/collada/CColladaFileLoader.h"
#include "tools/mesh/collada_stress.h"

namespace {

class Quiet : public irr::IEventReceiver {
public:
	bool OnEvent(const irr::SEvent& e) override { return e.EventType == irr::EET_LOG_TEXT_EVENT; }
};

irr::IrrlichtDevice* Device() {
	static Quiet quiet;
	static irr::IrrlichtDevice* dev = [] {
		InstallColladaLoader();
		irr::IrrlichtDevice* d = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(8, 8));
		d->setEventReceiver(&quiet);
		return d;
	}();
	return dev;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	irr::IrrlichtDevice* dev = Device();
	irr::scene::ISceneManager* smgr = dev->getSceneManager();
	irr::io::IFileSystem* fs = dev->getFileSystem();
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	irr::io::IReadFile* file =
	    fs->createMemoryReadFile(const_cast<char*>(bytes.data()), (irr::s32)bytes.size(), "fuzz.dae", false);
	CColladaFileLoader* loader = new CColladaFileLoader(smgr, fs);
	irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
	if (mesh) {
		CAnimatedMeshCollada* collada = static_cast<CAnimatedMeshCollada*>(mesh);
		for (irr::u32 i = 0; i < collada->getSceneCount(); ++i) {
			irr::scene::ISceneNode* node = collada->createSceneInstance(smgr, i);
			if (!node) continue;
			smgr->getRootSceneNode()->addChild(node);
			IColladaSceneAnimation* animation = collada->getAnimation(0);
			if (animation) {
				animation->setTimeRange(0.f, 1.f);
				animation->attachSceneNode(node);
				for (float t : {0.f, 0.5f, 1.f}) {
					animation->controlSetTimePos(t);
					smgr->getRootSceneNode()->OnAnimate(0);
				}
				animation->detachSceneNode();
				animation->drop();
			}
			node->remove();
			node->drop();
		}
		mesh->getMeshBufferCount();
		mesh->drop();
	}
	loader->drop();
	file->drop();
	smgr->getMeshCache()->clear();
	smgr->clear();
	dev->getVideoDriver()->removeAllTextures();
	return 0;
}

std::vector<std::string> QdFuzzSeeds() {
	std::vector<std::string> seeds;
	for (const char* name : {"scene.dae", "legacy13.dae", "skinned_quad.dae", "morph_face.dae"}) {
		std::ifstream in(std::string(QD_COLLADA_FIXTURES) + "/" + name, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		seeds.push_back(text.str());
	}
	// Small documents that reach the bounds directly.
	seeds.push_back(
	    "<COLLADA version=\"1.4.1\"><library_geometries><geometry id=\"g\"><mesh><source id=\"s\">"
	    "<float_array count=\"3\">1 2 3</float_array><technique_common><accessor stride=\"1\"/></technique_common>"
	    "</source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#s\"/></vertices><polylist>"
	    "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input semantic=\"COLOR\" source=\"#s\" "
	    "offset=\"1\"/><vcount>3 4</vcount><p>0 9 -1 2 2 1 0 0 1 1 2 2 3 3</p></polylist></mesh></geometry>"
	    "</library_geometries><library_nodes><node id=\"a\"><instance_node url=\"#a\"/><node id=\"b\">"
	    "<instance_node url=\"#a\"/></node></node></library_nodes></COLLADA>");
	// A skin whose joints repeat, whose weights point outside their lists,
	// and channels beyond their targets.
	seeds.push_back(
	    "<COLLADA version=\"1.4.1\"><library_geometries><geometry id=\"g\"><mesh><source id=\"s\"><float_array "
	    "count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor stride=\"3\"/></technique_common>"
	    "</source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#s\"/></vertices><triangles><input "
	    "semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
	    "</library_geometries><library_controllers><controller id=\"k\"><skin source=\"#g\"><source id=\"j\">"
	    "<Name_array count=\"3\">a b a</Name_array></source><source id=\"w\"><float_array count=\"1\">1"
	    "</float_array></source><joints><input semantic=\"JOINT\" source=\"#j\"/></joints><vertex_weights>"
	    "<input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"WEIGHT\" source=\"#w\"/><vcount>9 -1 2"
	    "</vcount><v>0 0 5 9 -1 0 2 7</v></vertex_weights></skin></controller></library_controllers>"
	    "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"r\" sid=\"a\"><node id=\"c\" sid=\"b\">"
	    "<matrix sid=\"m\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix><node id=\"d\" sid=\"a\"/></node></node>"
	    "<node id=\"h\"><instance_controller url=\"#k\"><skeleton>#r</skeleton></instance_controller></node>"
	    "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene>"
	    "<library_animations><animation><source id=\"i\"><float_array count=\"2\">0 1</float_array></source>"
	    "<source id=\"o\"><float_array count=\"2\">0 1</float_array><technique_common><accessor stride=\"40\"/>"
	    "</technique_common></source><sampler id=\"x\"><input semantic=\"INPUT\" source=\"#i\"/><input "
	    "semantic=\"OUTPUT\" source=\"#o\"/></sampler><channel source=\"#x\" target=\"c/m(3)(3)\"/><channel "
	    "source=\"#x\" target=\"c/m(9)\"/><channel source=\"#x\" target=\"c/m\"/></animation>"
	    "</library_animations></COLLADA>");
	// Nodes that instance the next one twice (a search that follows every
	// path doubles per level; the scene does not instance them, which would
	// build a node budget's worth each run) and a deep node tree.
	seeds.push_back(qdmesh::ColladaInstanceChain(24, 2, true, false));
	seeds.push_back(qdmesh::ColladaNestedNodes(200));
	seeds.push_back("<COLLADA version=\"1.4.1\"><library_images><image id=\"i\" width=\"9999999\" height=\"2\">"
	                "<data>ff</data></image></library_images></COLLADA>");
	return seeds;
}
