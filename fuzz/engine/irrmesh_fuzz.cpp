// .irrmesh files through the scene manager's mesh loading, as an .irr scene
// or a script naming one reaches it; every buffer's indices are walked
// against its vertices, as drawing would.
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fuzz.h"

// Loads the input as a mesh, then checks each index of the first two frames at most before using
// it to read a vertex. A refused input ends the run early without a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  irr::scene::ISceneManager* sm = qdfuzz::EngineDevice()->getSceneManager();
  irr::io::IReadFile* file = qdfuzz::InputFile(data, size, "x.irrmesh");
  if (!file) return 0;
  // The mesh belongs to the scene manager's cache, so it is not dropped here but removed from the
  // cache at the end.
  irr::scene::IAnimatedMesh* mesh = sm->getMesh(file);
  file->drop();
  if (!mesh) return 0;
  unsigned sum = 0;
  for (irr::u32 f = 0; f < mesh->getFrameCount() && f < 2; ++f) {
    irr::scene::IMesh* m = mesh->getMesh(static_cast<irr::s32>(f));
    if (!m) continue;
    for (irr::u32 b = 0; b < m->getMeshBufferCount(); ++b) {
      irr::scene::IMeshBuffer* buffer = m->getMeshBuffer(b);
      const irr::u32 vertices = buffer->getVertexCount();
      for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i) {
        // The engine hands out indices as 16-bit values whatever their type, so 32-bit ones need
        // the cast to be stepped through correctly.
        const irr::u32 index = buffer->getIndexType() == irr::video::EIT_16BIT
                                   ? buffer->getIndices()[i]
                                   : reinterpret_cast<const irr::u32*>(buffer->getIndices())[i];
        if (index >= vertices) __builtin_trap();  // the loader must refuse such a buffer
        // Reads the vertex's first byte: with a 36-byte standard vertex, index 2 reads byte 72.
        sum += static_cast<const irr::u8*>(buffer->getVertices())[index * irr::video::getVertexPitchFromType(buffer->getVertexType())];
      }
    }
  }
  // The cache finds meshes by file name and each input is named "x.irrmesh"; a mesh left in it
  // would be returned for the next input instead of that input being parsed.
  sm->getMeshCache()->removeMesh(mesh);
  static volatile unsigned sink;
  sink = sum;
  (void)sink;
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  irr::scene::ISceneManager* sm = qdfuzz::EngineDevice()->getSceneManager();
  irr::scene::IMeshWriter* writer = sm->createMeshWriter(irr::scene::EMWT_IRR_MESH);
  std::vector<std::string> seeds;
  if (!writer) return seeds;
  irr::scene::IMesh* cube = sm->getGeometryCreator()->createCubeMesh(irr::core::vector3df(2, 1, 1));
  cube->getMeshBuffer(0)->getMaterial().Lighting = false;
  cube->getMeshBuffer(0)->getMaterial().DiffuseColor = irr::video::SColor(255, 10, 20, 30);
  irr::scene::IMesh* tangents = sm->getMeshManipulator()->createMeshWithTangents(cube);
  irr::scene::IMesh* two = sm->getMeshManipulator()->createMeshWith2TCoords(cube);
  // One seed for each vertex layout: standard, tangents and two texture coordinates. The two
  // converted meshes are separate copies, so each of the three is dropped.
  for (irr::scene::IMesh* m : {cube, tangents, two}) {
    seeds.push_back(qdfuzz::WrittenBytes([&](irr::io::IWriteFile* file) { writer->writeMesh(file, m); }));
    m->drop();
  }
  writer->drop();
  return seeds;
}
