/*
 * Builds small COLLADA documents as text, loads them on a null device and keeps what comes out
 * until tear-down. A test joins Geometry and its own elements, wraps them with Doc and passes the
 * text to Load, which sets last; Prefab, ScenePrefab and Buffer then look things up in last. The
 * log catcher is the device's event receiver, so loader messages end up in its lines. Each mesh in
 * results carries one reference, which TearDown gives back.
 */
#include "collada_fixture.h"

namespace colladatest {

std::string Doc(const std::string& body, const std::string& version, const std::string& upAxis) {
	std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA version=\"" + version + "\">\n";
	if (!upAxis.empty()) doc += "<asset><up_axis>" + upAxis + "</up_axis></asset>\n";
	return doc + body + "\n</COLLADA>\n";
}

std::string Geometry(const std::string& id, const std::string& positions, const std::string& primitives,
                     const std::string& extraSources) {
	return "<library_geometries><geometry id=\"" + id + "\"><mesh>"
	       "<source id=\"" + id + "-pos\"><float_array id=\"" + id + "-pos-array\" count=\"" +
	       std::to_string([&] {
		       // Counts the numbers by their first characters, so runs of blanks do not matter: "0
		       // 0 0 1 0 0 0 1 0" gives 9.
		       size_t n = 0;
		       bool in = false;
		       for (char c : positions) {
			       const bool ws = c == ' ' || c == '\n' || c == '\t';
			       if (!ws && !in) ++n;
			       in = !ws;
		       }
		       return n;
	       }()) +
	       "\">" + positions +
	       "</float_array><technique_common><accessor source=\"#" + id +
	       "-pos-array\" count=\"0\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
	       "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>" +
	       extraSources + "<vertices id=\"" + id + "-vtx\"><input semantic=\"POSITION\" source=\"#" + id +
	       "-pos\"/></vertices>" + primitives + "</mesh></geometry></library_geometries>";
}

bool LogCatcher::OnEvent(const irr::SEvent& e) {
	if (e.EventType == irr::EET_LOG_TEXT_EVENT) Lines.push_back(e.LogEvent.Text);
	return true;  // handled: keeps the test output quiet
}

bool LogCatcher::Contains(const std::string& text) const {
	for (const std::string& l : Lines)
		if (l == text) return true;
	return false;
}

void ColladaTest::SetUp() {
	InstallColladaLoader();
	dev = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 64));
	ASSERT_NE(dev, nullptr);
	dev->setEventReceiver(&log);
	smgr = dev->getSceneManager();
	driver = dev->getVideoDriver();
	fs = dev->getFileSystem();
	loader = new CColladaFileLoader(smgr, fs);
	// Lines logged while the fixture was being set up are not the test's.
	log.Lines.clear();
}

void ColladaTest::TearDown() {
	// Meshes and loader go first, while the device they were made with still exists.
	for (irr::scene::IAnimatedMesh* m : results) m->drop();
	if (loader) loader->drop();
	if (dev) {
		smgr->getMeshCache()->clear();
		dev->setEventReceiver(nullptr);
		dev->drop();
	}
}

CAnimatedMeshCollada* ColladaTest::Load(const std::string& doc, const std::string& name) {
	irr::io::IReadFile* file =
	    fs->createMemoryReadFile(const_cast<char*>(doc.data()), (irr::s32)doc.size(), name.c_str(), false);
	irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
	file->drop();
	last = static_cast<CAnimatedMeshCollada*>(mesh);
	if (mesh) results.push_back(mesh);
	return last;
}

irr::scene::IAnimatedMesh* ColladaTest::LoadFile(const std::string& path) {
	irr::scene::IAnimatedMesh* mesh = smgr->getMesh(path.c_str());
	if (mesh) {
		// getMesh hands out the cache's mesh without a reference for the caller, so one is taken
		// to match the drop in TearDown.
		mesh->grab();
		results.push_back(mesh);
	}
	return mesh;
}

IColladaPrefab* ColladaTest::Prefab(const char* id) {
	if (!last) return nullptr;
	for (irr::u32 i = 0; i < last->Prefabs.size(); ++i)
		if (last->Prefabs[i]->getId() == id) return last->Prefabs[i];
	return nullptr;
}

CScenePrefab* ColladaTest::ScenePrefab(const char* id) {
	IColladaPrefab* p = Prefab(id);
	return p && p->isScene() ? static_cast<CScenePrefab*>(p) : nullptr;
}

irr::scene::IMeshBuffer* ColladaTest::Buffer(irr::u32 i) {
	if (!last || last->Meshes.empty() || i >= last->Meshes[0]->getMeshBufferCount()) return nullptr;
	return last->Meshes[0]->getMeshBuffer(i);
}

}  // namespace colladatest
