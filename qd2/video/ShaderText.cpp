#include "ShaderText.h"

#include "os.h"

namespace qd2video {

irr::c8* ReadShaderText(irr::io::IReadFile* file, const irr::io::path& path, irr::u32* length) {
  if (length) *length = 0;
  if (!file) {
    irr::os::Printer::log("Could not open shader file :", path, irr::ELL_ERROR);
    return 0;
  }
  const long size = file->getSize();
  if (size <= 0) {
    irr::os::Printer::log(path.c_str(), "shader file is empty", irr::ELL_ERROR);
    return 0;
  }
  irr::c8* text = new irr::c8[size + 1];
  file->seek(0);
  const irr::s32 got = file->read(text, (irr::u32)size);
  // A short read ends the text where the data ends.
  text[got > 0 ? got : 0] = 0;
  if (length) *length = got > 0 ? (irr::u32)got : 0;
  return text;
}

}  // namespace qd2video
