// An engine scene file loaded into a scene object on the null device (in a
// folder of its own: loading writes diagnostic copies), its nodes prepared
// as scripts do after a load, and a pick through a camera of its own.
#include <irrlicht.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/CScene.h"
#include "support/qd2game/null_engine.h"

namespace {

// One World, built on first use, holds the null engine and a temporary working folder for the
// whole process. Each input overwrites input.irr there and goes through a new CScene: load, node
// registration, camera, animation, render, two picks, then Clear and drop. Later steps work on
// what the earlier ones built, so their order matters.
struct World {
  World() {
    char pattern[] = "/tmp/qd_irrscene_XXXXXX";
    if (const char* dir = mkdtemp(pattern)) {
      folder = dir;
      // The names used later, such as input.irr, are relative, so a failed change of directory
      // ends the process before anything is written elsewhere.
      if (chdir(dir) != 0) std::abort();
    }
  }
  ~World() {
    if (folder.empty()) return;
    // rmdir removes just an empty directory, so the files go first; a name that was not written
    // makes remove fail, which is ignored.
    for (const char* f : {"input.irr", "out.bsn", "0.txt", "1.txt"}) std::remove((folder + "/" + f).c_str());
    rmdir(folder.c_str());
  }
  qdtest::NullEngine engine;
  // Members are initialised in declaration order, so engine has to stay above this copy of its
  // pointer.
  irr::IrrlichtDevice* device = engine.device;
  std::string folder;
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  const std::string node =
      "<attributes><vector3d name=\"Scale\" value=\"1, 1, 1\" /><bool name=\"Visible\" value=\"true\" />";
  return {
      "<?xml version=\"1.0\"?>\n<irr_scene>\n<node type=\"empty\">" + node +
          "<string name=\"Name\" value=\"group\" /></attributes>\n<node type=\"cube\">" + node +
          "<string name=\"Name\" value=\"box\" /><float name=\"Size\" value=\"2\" /></attributes></node>\n"
          "</node>\n<node type=\"camera\">" + node +
          "<string name=\"Name\" value=\"cam_a\" /><vector3d name=\"Rotation\" value=\"1, 2, 3\" /></attributes>"
          "</node>\n<node type=\"light\">" + node + "<string name=\"Name\" value=\"Light\" /></attributes></node>\n"
          "</irr_scene>\n",
      "<irr_scene><node type=\"sphere\">" + node +
          "<string name=\"Name\" value=\"ball\" /></attributes><materials><attributes>"
          "<enum name=\"Type\" value=\"solid\" /></attributes></materials></node>"
          "<node type=\"mesh\">" + node + "<string name=\"Mesh\" value=\"missing.bsm\" /></attributes></node>"
          "<node type=\"octTree\">" + node + "<string name=\"Name\" value=\"table\" /></attributes></node>"
          "</irr_scene>",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 15) return 0;
  World& world = TheWorld();
  if (!world.device) return 0;
  if (FILE* f = std::fopen("input.irr", "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  CScene* scene = new CScene;
  scene->LoadScene("input.irr");
  // The parity of the size picks the flag without spending an input byte: 120 bytes pass true, 121
  // pass false.
  scene->RegisterNode(size % 2 == 0);
  irr::scene::ICameraSceneNode* camera = scene->CreateCamera();
  if (camera) {
    // Animating from the root updates absolute positions, which the camera's render then uses.
    scene->GetRootNode()->OnAnimate(0);
    camera->render();
  }
  scene->Check(480.0f, 272.0f);
  scene->Check(-5.0f, 1e9f);
  scene->Clear();
  scene->drop();
  return 0;
}
