/*
 * Loads a shader into a new NUL-terminated buffer that the caller owns.
 */
#include "ShaderText.h"

#include "os.h"

namespace qd2video {

irr::c8* ReadShaderText(irr::io::IReadFile* file, const irr::io::path& path, irr::u32* length) {
  // Cleared first, so the failure returns also leave 0.
  if (length) *length = 0;
  if (!file) {
    const irr::core::stringc text = irr::core::stringc("Could not open shader file : ") + path.c_str();
    irr::os::Printer::log(text.c_str(), irr::ELL_ERROR);
    return 0;
  }
  const long size = file->getSize();
  if (size <= 0) {
    const irr::core::stringc text = irr::core::stringc(path.c_str()) + " shader file is empty";
    irr::os::Printer::log(text.c_str(), irr::ELL_ERROR);
    return 0;
  }
  // One byte more for the terminator: a 100-byte file takes 101.
  irr::c8* text = new irr::c8[size + 1];
  // The file may arrive with its position already moved.
  file->seek(0);
  const irr::s32 got = file->read(text, (irr::u32)size);
  // A short read ends the text where the data ends.
  text[got > 0 ? got : 0] = 0;
  if (length) *length = got > 0 ? (irr::u32)got : 0;
  return text;
}

}  // namespace qd2video
