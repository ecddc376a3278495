// Loading the skinned, animated sample cube (library_animation_clips.dae of
// assimp-testmodels) from its COLLADA document against loading its
// skinned-mesh file (written once from the loaded document), both from
// memory on the null device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <irrlicht.h>

#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/mesh/CBinaryMeshLoader.h"
#include "qd2/mesh/CBinaryMeshWriter.h"

namespace {

const char* const kCube = "/usr/share/assimp/models/Collada/library_animation_clips.dae";

// Returning true marks a log event as handled, so Irrlicht's logger does not print it and console
// output stays out of the timings. Other events are passed on.
class Quiet : public irr::IEventReceiver {
public:
	bool OnEvent(const irr::SEvent& e) override { return e.EventType == irr::EET_LOG_TEXT_EVENT; }
};

// A file that cannot be opened gives an empty string, which Load takes as the sign to skip.
std::string ReadAll(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Prepares both inputs once: dae is the document's text, bsm the binary file made from it. If a
// step fails, bsm stays empty and Load skips that benchmark.
struct Cube {
	Cube() {
		// Static because the device keeps a pointer to it. Its construction finishes before that
		// of the static Cube, so it is destroyed after the Cube has dropped the device.
		static Quiet quiet;
		InstallColladaLoader();
		dev = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(8, 8));
		dev->setEventReceiver(&quiet);
		dae = ReadAll(kCube);
		// The file of the loaded mesh, its joints bound through a scene instance.
		irr::scene::ISceneManager* smgr = dev->getSceneManager();
		CAnimatedMeshCollada* mesh = dynamic_cast<CAnimatedMeshCollada*>(smgr->getMesh(kCube));
		if (!mesh || mesh->SkinnedMeshes.empty()) return;
		if (irr::scene::ISceneNode* instance = mesh->createSceneInstance(smgr, 0)) instance->drop();
		const std::string path = "/tmp/qd_skinned_load_bench.bsm";
		irr::io::IWriteFile* file = dev->getFileSystem()->createAndWriteFile(path.c_str());
		CBinarySkinMeshWriter writer;
		if (file && writer.writeMesh(file, mesh->SkinnedMeshes[0], 0)) {
			// Dropping the file closes it, so the data is on disk before ReadAll opens the same
			// path.
			file->drop();
			bsm = ReadAll(path);
		} else if (file) {
			file->drop();
		}
		std::remove(path.c_str());
		// The mesh came from getMesh and belongs to the cache, so the pointer must not be used
		// past this point.
		smgr->getMeshCache()->clear();
	}
	~Cube() { dev->drop(); }
	irr::IrrlichtDevice* dev;
	std::string dae, bsm;
};

Cube& TheCube() {
	static Cube cube;
	return cube;
}

// Loader needs a (scene manager, file system) constructor and a createMesh that takes a file;
// SkinLoader exists to fit this shape.
template <class Loader>
void Load(benchmark::State& state, const std::string& bytes, const char* name) {
	Cube& cube = TheCube();
	if (bytes.empty()) {
		state.SkipWithError("sample document missing: install assimp-testmodels");
		return;
	}
	irr::scene::ISceneManager* smgr = cube.dev->getSceneManager();
	irr::io::IFileSystem* fs = cube.dev->getFileSystem();
	Loader* loader = new Loader(smgr, fs);
	for (auto _ : state) {
		// The final false leaves the memory with the string, which must outlive the file because
		// the next iteration reads it again.
		irr::io::IReadFile* file =
		    fs->createMemoryReadFile(const_cast<char*>(bytes.data()), (irr::s32)bytes.size(), name, false);
		irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
		benchmark::DoNotOptimize(mesh);
		if (mesh) mesh->drop();
		file->drop();
		// Emptied in each pass so that no mesh cached by one load is there for the next.
		smgr->getMeshCache()->clear();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
	loader->drop();
}

// The skinned-mesh loader takes the scene manager only.
struct SkinLoader : CBinarySkinMeshLoader {
	SkinLoader(irr::scene::ISceneManager* smgr, irr::io::IFileSystem*) : CBinarySkinMeshLoader(smgr) {}
};

// TheCube() is evaluated as an argument, so the first call builds the samples before Load starts
// timing.
void BM_SkinnedCubeFromDae(benchmark::State& state) { Load<CColladaFileLoader>(state, TheCube().dae, "cube.dae"); }
void BM_SkinnedCubeFromBsm(benchmark::State& state) { Load<SkinLoader>(state, TheCube().bsm, "cube.bsm"); }

}  // namespace

BENCHMARK(BM_SkinnedCubeFromDae)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinnedCubeFromBsm)->Unit(benchmark::kMicrosecond);
