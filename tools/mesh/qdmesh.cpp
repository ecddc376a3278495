// qdmesh: writes binary mesh fixtures from programmatic meshes.
//
//   qdmesh ribbon JOINTS ROWS OUT.bsm   a skinned ribbon of JOINTS joints and
//                                       ROWS vertices a column, partitioned
//                                       for skinning on the graphics card
//   qdmesh quad OUT.bm                  a textured unit quad as a static mesh
//   qdmesh collada IN.dae OUT.bsm OUT.anim
//                                       a COLLADA document's first skinned
//                                       mesh (joints bound through its first
//                                       scene) and its scene animation
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <irrlicht.h>

#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/collada/CSkinnedMeshCollada.h"
#include "qd2/mesh/BinarySceneAnimation.h"
#include "qd2/mesh/CBinaryMeshWriter.h"
#include "tools/mesh/skinned_ribbon.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qdmesh ribbon JOINTS ROWS OUT.bsm | qdmesh quad OUT.bm | "
               "qdmesh collada IN.dae OUT.bsm OUT.anim\n");
  return 2;
}

bool Write(irr::IrrlichtDevice* device, irr::scene::IMeshWriter& writer, irr::scene::IMesh* mesh, const char* path) {
  irr::io::IWriteFile* file = device->getFileSystem()->createAndWriteFile(path);
  if (!file) return false;
  const bool ok = writer.writeMesh(file, mesh, 0);
  file->drop();
  return ok;
}

// The document's first skinned mesh and its scene animation.  A scene
// instance binds the joints to their nodes' names first, which the skinned
// mesh file keeps.
bool ConvertCollada(irr::IrrlichtDevice* device, const char* in, const char* bsm, const char* anim) {
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  CAnimatedMeshCollada* mesh = dynamic_cast<CAnimatedMeshCollada*>(smgr->getMesh(in));
  if (!mesh || mesh->SkinnedMeshes.empty() ||
      mesh->Animations.empty()) {
    std::fprintf(stderr, "qdmesh: %s has no skinned mesh\n", in);
    return false;
  }
  if (mesh->getSceneCount() > 0)
    if (irr::scene::ISceneNode* instance = mesh->createSceneInstance(smgr, 0)) instance->drop();
  CBinarySkinMeshWriter writer;
  if (!Write(device, writer, mesh->SkinnedMeshes[0], bsm)) return false;
  return SaveBinarySceneAnimation(mesh->Animations[0], anim, false, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  InstallColladaLoader();
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  device->getLogger()->setLogLevel(irr::ELL_NONE);
  bool ok = false;
  if (!std::strcmp(argv[1], "ribbon") && argc == 5) {
    const int joints = std::atoi(argv[2]), rows = std::atoi(argv[3]);
    if (joints < 1 || rows < 2 || (joints + 1) * rows > 65536) {
      device->drop();
      return Usage();
    }
    irr::scene::CSkinnedMeshCollada* mesh = new irr::scene::CSkinnedMeshCollada();
    qdmesh::BuildRibbon(mesh, irr::u32(joints), irr::u32(rows));
    mesh->finalize();
    mesh->setHardwareSkinning(true);
    CBinarySkinMeshWriter writer;
    ok = Write(device, writer, mesh, argv[4]);
    mesh->drop();
  } else if (!std::strcmp(argv[1], "quad") && argc == 3) {
    irr::scene::SMeshBuffer* mb = new irr::scene::SMeshBuffer();
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
      mb->Vertices.push_back(irr::video::S3DVertex(c[0], c[1], 0, 0, 0, -1, 0xFFFFFFFF, c[0], 1 - c[1]));
    for (irr::u16 i : {0, 1, 2, 0, 2, 3}) mb->Indices.push_back(i);
    irr::scene::SMesh* mesh = new irr::scene::SMesh();
    mesh->addMeshBuffer(mb);
    mb->drop();
    CBinaryMeshWriter writer;
    ok = Write(device, writer, mesh, argv[2]);
    mesh->drop();
  } else if (!std::strcmp(argv[1], "collada") && argc == 5) {
    ok = ConvertCollada(device, argv[2], argv[3], argv[4]);
  } else {
    device->drop();
    return Usage();
  }
  device->drop();
  if (!ok) std::fprintf(stderr, "qdmesh: could not write the file\n");
  return ok ? 0 : 1;
}
