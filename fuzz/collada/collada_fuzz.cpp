// The COLLADA loader over arbitrary documents on the null device, from
// memory: every count, index and reference stays bounded, and every scene
// of a loaded document can be instanced.  Seeds: the hand-written fixtures of
// the loader tests.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "qd2/collada/CColladaFileLoader.h"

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
			if (node) node->drop();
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
	for (const char* name : {"scene.dae", "legacy13.dae"}) {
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
	seeds.push_back("<COLLADA version=\"1.4.1\"><library_images><image id=\"i\" width=\"9999999\" height=\"2\">"
	                "<data>ff</data></image></library_images></COLLADA>");
	return seeds;
}
