// qd_flash: builds a timeline scene from its text form.
//   qd_flash SOURCE SCENE OUTDIR
// writes OUTDIR/bg/MiniGame/SCENE/action.fld and the scene's pictures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "flash/flash_builder.h"

// Returns 2 for a wrong number of arguments, 1 after an exception and 0 on success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qd_flash SOURCE SCENE OUTDIR\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    flashtool::SceneSource scene = flashtool::ParseFlashSource(text.str());
    // Drawings are looked up beside the source file. The folder is empty when the source is given
    // as a bare name.
    flashtool::ReadDrawings(scene, std::filesystem::path(argv[1]).parent_path().string());
    // The entries are complete in memory before the first one is written, so a mistake in the
    // source or a drawing leaves OUTDIR untouched.
    for (const auto& file : flashtool::FlashSceneFiles(scene, argv[2])) {
      const std::filesystem::path path = std::filesystem::path(argv[3]) / file.first;
      // Entry names contain folders, which must exist before the stream can create the file.
      std::filesystem::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary);
      out.write(file.second.data(), static_cast<std::streamsize>(file.second.size()));
      if (!out) throw std::runtime_error("cannot write " + path.string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
