// A null device with the COLLADA loader installed, a log catcher, and small
// helpers that wrap document bodies into COLLADA documents and load them from
// memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <irrlicht.h>

#include "qd2/collada/CColladaFileLoader.h"

namespace colladatest {

// Wraps `body` into a COLLADA document of the given version; an up axis
// other than "" adds an asset with it.
std::string Doc(const std::string& body, const std::string& version = "1.4.1", const std::string& upAxis = "");

// A geometry with positions (x y z triples), optional normals, and one
// primitive element `primitive` (its inner inputs and p written by caller).
std::string Geometry(const std::string& id, const std::string& positions, const std::string& primitives,
                     const std::string& extraSources = "");

class LogCatcher : public irr::IEventReceiver {
public:
	bool OnEvent(const irr::SEvent& e) override;
	bool Contains(const std::string& text) const;
	std::vector<std::string> Lines;
};

class ColladaTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Loads `doc` as a memory file named `name` through a loader of our own;
	// the result (or null) is kept and dropped at tear-down.
	CAnimatedMeshCollada* Load(const std::string& doc, const std::string& name = "doc.dae");
	// Loads a file from disk through the scene manager's loaders.
	irr::scene::IAnimatedMesh* LoadFile(const std::string& path);

	// The first prefab of the last result with that id.
	IColladaPrefab* Prefab(const char* id);
	CScenePrefab* ScenePrefab(const char* id);
	// Buffer `i` of the first mesh of the last result.
	irr::scene::IMeshBuffer* Buffer(irr::u32 i = 0);
	// The material of buffer 0.
	const irr::video::SMaterial& Material() { return Buffer(0)->getMaterial(); }

	irr::IrrlichtDevice* dev = nullptr;
	irr::scene::ISceneManager* smgr = nullptr;
	irr::video::IVideoDriver* driver = nullptr;
	irr::io::IFileSystem* fs = nullptr;
	CColladaFileLoader* loader = nullptr;
	LogCatcher log;
	std::vector<irr::scene::IAnimatedMesh*> results;
	CAnimatedMeshCollada* last = nullptr;
};

}  // namespace colladatest
