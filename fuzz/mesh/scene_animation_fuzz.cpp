// The scene-animation file load over arbitrary bytes: a damaged file gives
// null; whatever loads animates a dummy node without reading outside its
// lists, and saves to bytes that load again.
#include <string>
#include <vector>

#include "fuzz/mesh/mesh_fuzz_device.h"
#include "qd2/mesh/BinarySceneAnimation.h"
#include "tests/support/qd2files/scene_animation_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  irr::scene::ISceneManager* smgr = FuzzDevice()->getSceneManager();
  irr::io::IReadFile* file = FuzzFile(data, size, "fuzz.ban");
  CColladaSceneAnimation* a = LoadBinarySceneAnimation(file);
  file->drop();
  if (!a) return 0;
  irr::scene::IDummyTransformationSceneNode* node = smgr->addDummyTransformationSceneNode();
  for (CColladaSceneAnimation::AnimatorMap::Iterator it = a->Animators.getIterator(); !it.atEnd(); it++) {
    if (!it->getValue()) continue;
    for (float t : {-1.f, 0.f, 0.5f, 2.f, 1e30f}) {
      a->TimeControl->Time = t;
      it->getValue()->animateNode(node, 0);
    }
  }
  CBinarySerializer s;
  s.Mode = ESM_WRITE;
  SerializeSceneAnimation(s, *a);
  irr::io::IReadFile* again = FuzzFile(s.Buffer, s.Length, "again.ban");
  CColladaSceneAnimation* b = LoadBinarySceneAnimation(again);
  again->drop();
  if (!b) __builtin_trap();
  b->drop();
  a->drop();
  node->remove();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  return {qdtest::SceneAnimationSample(), std::string(44, '\0')};
}
