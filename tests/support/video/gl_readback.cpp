/*
 * Copies a rectangle of the current OpenGL read buffer into a Picture and writes Pictures as PNG
 * files through libpng. Between the two, a pixel is one 0xAARRGGBB word: ReadGLPixels packs the
 * RGBA bytes into it and WritePng splits it again. DumpPng passes on to WritePng and reports a
 * failed write in its returned text.
 */
#include "gl_readback.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>

#include "support/test_env.h"

namespace qdtest {

Picture ReadGLPixels(int x, int y, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // The row offsets below assume no padding; an alignment of 8 would pad rows of odd width by 4
  // bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  p.argb.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    // OpenGL returns the bottom row first, so with height 3 row 0 comes from source row 2.
    const uint8_t* src = rgba.data() + static_cast<size_t>(height - 1 - row) * width * 4;
    for (int col = 0; col < width; ++col) {
      const uint8_t* px = src + col * 4;
      p.argb[static_cast<size_t>(row) * width + col] =
          (uint32_t(px[3]) << 24) | (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    }
  }
  return p;
}

std::string DumpPng(const Picture& picture, const std::string& name) {
  static const std::string dir = MakeTempDir("pictures");
  const std::string path = dir + "/" + name + ".png";
  return WritePng(picture, path) ? path : path + " (not written)";
}

bool WritePng(const Picture& picture, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in any later png call cleans up and
  // returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 4);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.at(x, y);
      row[x * 4 + 0] = static_cast<uint8_t>(c >> 16);
      row[x * 4 + 1] = static_cast<uint8_t>(c >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(c);
      row[x * 4 + 3] = static_cast<uint8_t>(c >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so its result counts too.
  return std::fclose(f) == 0;
}

std::string ColourText(uint32_t argb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", argb);
  return buf;
}

}  // namespace qdtest
