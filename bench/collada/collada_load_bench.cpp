// Load time of the largest COLLADA sample documents (Debian's
// assimp-testmodels): our loader on the null device against Assimp's importer
// on the same bytes, both from memory.  Assimp triangulates and joins
// identical vertices (what our loader does while reading) and nothing more;
// neither side decodes images (ours finds no image files beside a document
// read from memory under a made-up folder).
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fstream>
#include <sstream>
#include <string>

#include <irrlicht.h>

#include "qd2/collada/CColladaFileLoader.h"

namespace {

const char* const kDocuments[] = {"COLLADA.dae", "anims_with_full_rotations_between_keys.DAE", "teapots.DAE",
                                  "duck_triangulate.dae"};

std::string ReadDocument(const char* name) {
	std::ifstream in(std::string("/usr/share/assimp/models/Collada/") + name, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class Quiet : public irr::IEventReceiver {
public:
	bool OnEvent(const irr::SEvent& e) override { return e.EventType == irr::EET_LOG_TEXT_EVENT; }
};

void BM_OurLoader(benchmark::State& state) {
	const char* name = kDocuments[state.range(0)];
	std::string doc = ReadDocument(name);
	if (doc.empty()) {
		state.SkipWithError("sample document missing: install assimp-testmodels");
		return;
	}
	static Quiet quiet;
	irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(8, 8));
	dev->setEventReceiver(&quiet);
	irr::scene::ISceneManager* smgr = dev->getSceneManager();
	irr::io::IFileSystem* fs = dev->getFileSystem();
	CColladaFileLoader* loader = new CColladaFileLoader(smgr, fs);
	const std::string path = std::string("no-such-folder/") + name;
	for (auto _ : state) {
		irr::io::IReadFile* file =
		    fs->createMemoryReadFile(const_cast<char*>(doc.data()), (irr::s32)doc.size(), path.c_str(), false);
		irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
		benchmark::DoNotOptimize(mesh);
		if (mesh) mesh->drop();
		file->drop();
		smgr->getMeshCache()->clear();
	}
	state.SetLabel(name);
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
	loader->drop();
	dev->drop();
}

void BM_AssimpImporter(benchmark::State& state) {
	const char* name = kDocuments[state.range(0)];
	std::string doc = ReadDocument(name);
	if (doc.empty()) {
		state.SkipWithError("sample document missing: install assimp-testmodels");
		return;
	}
	for (auto _ : state) {
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFileFromMemory(doc.data(), doc.size(),
		                                                   aiProcess_Triangulate | aiProcess_JoinIdenticalVertices,
		                                                   "dae");
		benchmark::DoNotOptimize(scene);
	}
	state.SetLabel(name);
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

BENCHMARK(BM_OurLoader)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpImporter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
