// The loader's walks of its node graph on documents whose library nodes each
// instance the next one twice (2^levels paths through `levels` nodes): the
// load, whose animation channel searches the whole graph for a node that is
// not there, and one scene instance, which stops at the node budget.  Both
// stay linear in the document; the counters give the document's size and the
// process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include <irrlicht.h>

#include "qd2/collada/CColladaFileLoader.h"
#include "tools/mesh/collada_stress.h"

namespace {

class Quiet : public irr::IEventReceiver {
public:
	bool OnEvent(const irr::SEvent& e) override { return e.EventType == irr::EET_LOG_TEXT_EVENT; }
};

struct SNullDevice {
	SNullDevice() {
		dev = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(8, 8));
		dev->setEventReceiver(&quiet);
		smgr = dev->getSceneManager();
		fs = dev->getFileSystem();
		loader = new CColladaFileLoader(smgr, fs);
	}
	~SNullDevice() {
		loader->drop();
		dev->drop();
	}
	CAnimatedMeshCollada* load(const std::string& doc) {
		irr::io::IReadFile* file =
		    fs->createMemoryReadFile(const_cast<char*>(doc.data()), (irr::s32)doc.size(), "chain.dae", false);
		irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
		file->drop();
		return static_cast<CAnimatedMeshCollada*>(mesh);
	}
	Quiet quiet;
	irr::IrrlichtDevice* dev;
	irr::scene::ISceneManager* smgr;
	irr::io::IFileSystem* fs;
	CColladaFileLoader* loader;
};

void Report(benchmark::State& state, const std::string& doc) {
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	state.counters["doc_KB"] = doc.size() / 1024.0;
	state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
}

void BM_LoadInstanceChain(benchmark::State& state) {
	const std::string doc = qdmesh::ColladaInstanceChain((unsigned)state.range(0), 2, true);
	SNullDevice d;
	for (auto _ : state) {
		CAnimatedMeshCollada* mesh = d.load(doc);
		if (!mesh) {
			state.SkipWithError("the document did not load");
			return;
		}
		mesh->drop();
	}
	Report(state, doc);
}

void BM_InstanceChain(benchmark::State& state) {
	const std::string doc = qdmesh::ColladaInstanceChain((unsigned)state.range(0), 2, false);
	SNullDevice d;
	CAnimatedMeshCollada* mesh = d.load(doc);
	if (!mesh) {
		state.SkipWithError("the document did not load");
		return;
	}
	for (auto _ : state) {
		irr::scene::ISceneNode* node = mesh->createSceneInstance(d.smgr, 0);
		benchmark::DoNotOptimize(node);
		if (node) node->drop();
	}
	mesh->drop();
	Report(state, doc);
}

BENCHMARK(BM_LoadInstanceChain)->Arg(20)->Arg(24)->Arg(28)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceChain)->Arg(20)->Arg(24)->Arg(28)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
