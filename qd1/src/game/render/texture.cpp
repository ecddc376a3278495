/*
 * Turns a picture name into pixels in memory, and those into an OpenGL or Direct3D 9 texture as
 * the display settings say. The pixels are either a whole DDS file kept compressed or a 32-bit SDL
 * surface, and the upload code branches on which one is present. Loading itself makes no device
 * calls, so StartDecode can run it on a thread; that thread has to be joined, by FinishDecode or
 * JoinDecode, before the results are used and CreateDevice is called. Blank canvases share the
 * same upload path, and Upload may be repeated after their pixels change.
 */
#include "game/render/texture.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>

#include "d3d9/d3d9.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/file/file_reader.h"
#include "framework/system/log.h"
#include "game/render/dds_file.h"

// The caller frees the result with std::free. Null means that opening, allocating or reading in
// full failed. An empty file gives a non-null buffer and size 0, so callers test both.
std::uint8_t* ReadWholeFile(const char* name, std::uint32_t* size) {
  *size = 0;
  FileReader reader;
  if (!reader.Open(name)) return nullptr;
  const std::uint32_t n = reader.Size();
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(n > 0 ? n : 1));
  if (!buffer) {
    LogFile("Could not allocate read buffer.\n");
    LogPrint("Could not allocate read buffer.\n");
    return nullptr;
  }
  if (n > 0 && reader.ReadRaw(buffer, n) != n) {
    std::free(buffer);
    return nullptr;
  }
  *size = n;
  return buffer;
}

// Swaps everything from the last '.' for `extension`: "a/b.tga" with ".dds" gives "a/b.dds". That
// needs 3 + 4 + 1 = 8 bytes with the terminator. On failure `out` is an empty string, provided it
// has any room.
bool PictureFileName(const char* name, const char* extension, char* out, std::size_t size) {
  if (size > 0) out[0] = '\0';
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  const std::size_t stem = static_cast<std::size_t>(dot - name);
  const std::size_t ext = std::strlen(extension);
  if (stem + ext + 1 > size) return false;
  std::memcpy(out, name, stem);
  std::memcpy(out + stem, extension, ext + 1);
  return true;
}

namespace {

bool Direct3D() { return g_DisplaySettings.direct3d != 0; }

// A picture file for SDL_image.  Its PNG reader ignores short reads and
// would parse the bytes it read before once more, for ever with some damaged
// files: a read past the end fills the rest with 0xFF bytes, which the
// decoder refuses (a chunk length beyond its limit).
struct PictureBytes {
  const std::uint8_t* data;
  std::size_t size;
  // Stays between 0 and `size`; read and seek both keep it there, so `size - at` cannot wrap
  // around.
  std::size_t at;
};

// With 3 bytes left and 8 wanted as single bytes, 3 are copied, 5 are filled and 3 is returned.
// The result counts whole items, and an item size of 0 gives 0 instead of a division by zero.
size_t PictureRead(SDL_RWops* rw, void* out, size_t size, size_t count) {
  auto* p = static_cast<PictureBytes*>(rw->hidden.unknown.data1);
  const std::size_t want = size * count;
  const std::size_t left = p->size - p->at;
  const std::size_t n = want < left ? want : left;
  std::memcpy(out, p->data + p->at, n);
  std::memset(static_cast<std::uint8_t*>(out) + n, 0xFF, want - n);
  p->at += n;
  return size ? n / size : 0;
}

Sint64 PictureSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* p = static_cast<PictureBytes*>(rw->hidden.unknown.data1);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(p->at)
                                                                         : static_cast<Sint64>(p->size);
  const Sint64 to = base + offset;
  // A position equal to the size is allowed, as the end of the data. A refused seek returns SDL's
  // -1 and leaves the position alone.
  if (to < 0 || to > static_cast<Sint64>(p->size)) return SDL_SetError("seek outside the picture");
  p->at = static_cast<std::size_t>(to);
  return to;
}

Sint64 PictureSize(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<PictureBytes*>(rw->hidden.unknown.data1)->size); }

size_t PictureWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

// Frees only the SDL wrapper; the bytes belong to the caller of DecodePng.
int PictureClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// Decodes a PNG file of `size` bytes; null when it is damaged.
SDL_Surface* DecodePng(const std::uint8_t* file, std::size_t size) {
  PictureBytes bytes{file, size, 0};
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->type = SDL_RWOPS_UNKNOWN;
  // Points at a local, so the wrapper has to be closed before this function returns.
  rw->hidden.unknown.data1 = &bytes;
  rw->read = PictureRead;
  rw->seek = PictureSeek;
  rw->size = PictureSize;
  rw->write = PictureWrite;
  rw->close = PictureClose;
  SDL_Surface* decoded = IMG_LoadPNG_RW(rw);
  // IMG_LoadPNG_RW leaves its source open, whether it succeeds or not.
  SDL_RWclose(rw);
  return decoded;
}

}  // namespace

CTexture::~CTexture() {
  // Must come first: the decoder thread writes this object's members, and destroying a std::thread
  // that is still joinable ends the program.
  JoinDecode();
  ReleaseAll();
}

// Changes the part in use, not the allocation: with 256 allocated, 300 becomes 256 and -5 becomes
// 0.
void CTexture::SetPictureSize(int width, int height) {
  width_ = width < allocWidth_ ? width : allocWidth_;
  height_ = height < allocHeight_ ? height : allocHeight_;
  if (width_ < 0) width_ = 0;
  if (height_ < 0) height_ = 0;
}

bool CTexture::LoadDds(const char* ddsName) {
  std::free(compressed_);
  compressed_ = nullptr;
  compressedBytes_ = 0;
  std::uint32_t size = 0;
  std::uint8_t* file = ReadWholeFile(ddsName, &size);
  if (!file || size == 0) {
    std::free(file);
    LogPrint("Can't read picture %s\n", ddsName);
    return false;
  }
  DdsInfo info;
  switch (ReadDdsInfo(file, size, &info)) {
    case DdsCheck::kOk:
      break;
    case DdsCheck::kUnknownFormat:
      LogPrint("error 3 %x\n", info.fourCC);
      std::free(file);
      return false;
    case DdsCheck::kDamaged:
      LogPrint("Damaged picture %s\n", ddsName);
      std::free(file);
      return false;
  }
  // The buffer changes owner here and is not freed on this path. It still begins with the DDS
  // header, which the uploads skip.
  compressed_ = file;
  compressedBytes_ = size;
  width_ = allocWidth_ = static_cast<int>(info.width);
  height_ = allocHeight_ = static_cast<int>(info.height);
  glFormat_ = info.glFormat;
  // Direct3D's compressed formats have their four-character codes as values, so the code can later
  // be cast to D3DFORMAT.
  d3dFormat_ = info.fourCC;
  blockSize_ = info.blockSize;
  return true;
}

bool CTexture::LoadPng(const char* pngName, const char* name) {
  std::uint32_t size = 0;
  std::uint8_t* file = ReadWholeFile(pngName, &size);
  if (!file || size == 0) {
    std::free(file);
    LogPrint("Can't find picture %s\n", name);
    return false;
  }
  SDL_Surface* decoded = DecodePng(file, size);
  std::free(file);
  if (!decoded) {
    LogPrint("Can't decode picture %s\n", pngName);
    return false;
  }
  // R, G, B, A bytes for OpenGL, B, G, R, A for Direct3D (little-endian words).
  const Uint32 format = Direct3D() ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888;
  // Whatever layout the PNG had, the surface now has four bytes per pixel, which the uploads count
  // on.
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, format, 0);
  SDL_FreeSurface(decoded);
  if (!converted) {
    LogPrint("Can't convert picture %s\n", pngName);
    return false;
  }
  image_ = converted;
  width_ = allocWidth_ = converted->w;
  height_ = allocHeight_ = converted->h;
  return true;
}

// The extension in `name` does not matter: a .dds beside it wins, and .png is tried only when
// there is none.
bool CTexture::LoadImage(const char* name) {
  char file[512];
  if (!PictureFileName(name, ".dds", file, sizeof file)) {
    LogPrint("Invalid picture name %s\n", name);
    return false;
  }
  if (FileExists(file)) return LoadDds(file);
  // Needs no check, since ".png" is as long as ".dds" and that name fitted.
  PictureFileName(name, ".png", file, sizeof file);
  return LoadPng(file, name);
}

void CTexture::SetName(const char* name) {
  std::strncpy(name_, name, sizeof name_ - 1);
  // strncpy writes no terminator when the name fills the buffer; a longer name is cut.
  name_[sizeof name_ - 1] = '\0';
}

void CTexture::LoadAndCreate(const char* name, bool withDevice) {
  ReleaseAll();
  SetName(name);
  // ReleaseAll leaves the sizes as they were, so they are cleared here in case the load fails.
  width_ = height_ = allocWidth_ = allocHeight_ = 0;
  LoadImage(name);
  if (withDevice) CreateDevice();
}

void CTexture::CreateBlank(int width, int height) {
  ReleaseAll();
  if (width <= 0 || height <= 0) {
    width_ = height_ = allocWidth_ = allocHeight_ = 0;
    return;
  }
  width_ = allocWidth_ = width;
  height_ = allocHeight_ = height;
  const Uint32 format = Direct3D() ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888;
  image_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
  if (!image_) {
    LogPrint("Can't make a picture of %d x %d\n", width, height);
    width_ = height_ = allocWidth_ = allocHeight_ = 0;
    return;
  }
  // All zero bytes: the canvas starts out fully transparent.
  std::memset(image_->pixels, 0, static_cast<std::size_t>(image_->pitch) * height);
  CreateDevice();
}

void CTexture::CreateDevice() {
  if (!HasPicture()) return;
  if (!Direct3D()) {
    GLuint n = 0;
    glGenTextures(1, &n);
    glName_ = n;
    Upload();
    return;
  }
  IDirect3DDevice9* device = Direct3DDevice();
  if (!device) return;
  if (d3dTexture_) {
    d3dTexture_->Release();
    d3dTexture_ = nullptr;
  }
  HRESULT r;
  if (image_) {
    r = device->CreateTexture(static_cast<UINT>(allocWidth_), static_cast<UINT>(allocHeight_), 1, 0, D3DFMT_A8R8G8B8,
                              D3DPOOL_MANAGED, &d3dTexture_, nullptr);
  } else {
    // Compressed data comes in 4 x 4 blocks, so each side is rounded up to a multiple of four: 30
    // becomes 32.
    r = device->CreateTexture(static_cast<UINT>((width_ + 3) & ~3), static_cast<UINT>((height_ + 3) & ~3), 1, 0,
                              static_cast<D3DFORMAT>(d3dFormat_), D3DPOOL_MANAGED, &d3dTexture_, nullptr);
  }
  if (r != D3D_OK) {
    d3dTexture_ = nullptr;
    const char* what = name_;
    if (r == E_OUTOFMEMORY) LogPrint("CreateTexture:E_OUTOFMEMORY %s\n", what);
    if (r == D3DERR_OUTOFVIDEOMEMORY) LogPrint("CreateTexture:D3DERR_OUTOFVIDEOMEMORY %s\n", what);
    if (r == D3DERR_INVALIDCALL) LogPrint("CreateTexture:D3DERR_INVALIDCALL %s\n", what);
    return;
  }
  Upload();
}

void CTexture::Upload() {
  if (Direct3D()) {
    UploadDirect3D();
  } else {
    UploadOpenGL();
  }
}

void CTexture::UploadDirect3D() {
  IDirect3DDevice9* device = Direct3DDevice();
  if (!d3dTexture_ || !device || !HasPicture()) return;
  device->SetTexture(0, d3dTexture_);
  D3DLOCKED_RECT locked{};
  const HRESULT r = d3dTexture_->LockRect(0, &locked, nullptr, 0);
  if (r == D3DERR_WASSTILLDRAWING) {
    LogFile("LockRect : D3DERR_WASSTILLDRAWING\n");
    LogPrint("D3DERR_WASSTILLDRAWING\n");
    return;
  }
  if (r != D3D_OK) {
    LogFile("LockRect : D3DERR_INVALIDCALL\n");
    LogPrint("D3DERR_INVALIDCALL\n");
    return;
  }
  auto* bits = static_cast<std::uint8_t*>(locked.pBits);
  if (image_) {
    // Allocated pixels outside the picture's current size become opaque white.
    std::memset(bits, 0xFF, static_cast<std::size_t>(locked.Pitch) * allocHeight_);
    const auto* src = static_cast<const std::uint8_t*>(image_->pixels);
    for (int y = 0; y < height_; ++y) {
      // Copied row by row because the locked texture and the surface may have different pitches.
      std::memcpy(bits + static_cast<std::size_t>(y) * locked.Pitch, src + static_cast<std::size_t>(y) * image_->pitch,
                  static_cast<std::size_t>(width_) * 4);
    }
  } else {
    const std::size_t bytes = static_cast<std::size_t>((height_ + 3) / 4) * ((width_ + 3) / 4) * blockSize_;
    std::memcpy(bits, compressed_ + kDdsHeaderBytes, bytes);
  }
  d3dTexture_->UnlockRect(0);
}

void CTexture::UploadOpenGL() {
  if (!glName_ || !HasPicture()) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, glName_);
  if (image_) {
    // The row length is in pixels and lets OpenGL step over surface columns beyond `width_`. It is
    // global state, so it goes back to 0 afterwards.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image_->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    // Partial blocks count as whole ones: 30 x 10 pixels are 8 x 3 = 24 blocks, or 384 bytes at 16
    // bytes each.
    const GLsizei bytes = static_cast<GLsizei>(((width_ + 3) / 4) * ((height_ + 3) / 4) * blockSize_);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, glFormat_, width_, height_, 0, bytes, compressed_ + kDdsHeaderBytes);
  }
  if (glGetError() != GL_NO_ERROR) {
    // OpenGL may hold several error flags, and each call returns one. Emptying them keeps later
    // checks from reporting these again.
    while (glGetError() != GL_NO_ERROR) {
    }
    LogPrint("GL error\n");
  }
}

// Every handle is cleared once released, so repeated calls do no harm. The name and the sizes
// stay.
void CTexture::ReleaseAll() {
  if (d3dTexture_) {
    d3dTexture_->Release();
    d3dTexture_ = nullptr;
  }
  if (glName_ != 0) {
    GLuint n = glName_;
    glDeleteTextures(1, &n);
    glName_ = 0;
  }
  if (image_) {
    SDL_FreeSurface(image_);
    image_ = nullptr;
  }
  std::free(compressed_);
  compressed_ = nullptr;
  compressedBytes_ = 0;
  glFormat_ = d3dFormat_ = 0;
  blockSize_ = 0;
}

void CTexture::StartDecode(const char* name) {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier decode is
  // waited for.
  JoinDecode();
  SetName(name);
  // Set before the thread starts; set inside it, a caller could see false before the work had
  // begun.
  decoding_ = true;
  decoder_ = std::thread([this] {
    LoadImage(name_);
    decoding_ = false;
  });
}

// True once per decode, on the first call after the thread has finished, and also when the load
// failed. The join makes the thread's results visible to the caller.
bool CTexture::FinishDecode() {
  if (decoding_ || !decoder_.joinable()) return false;
  decoder_.join();
  return true;
}

// The texture's real width, which can exceed the picture's: OpenGL textures are made at the
// picture size, Direct3D ones at the allocated size, rounded up to whole blocks when compressed.
int CTexture::DeviceWidth() const {
  if (!Direct3D()) return width_;
  return image_ ? allocWidth_ : (allocWidth_ + 3) & ~3;
}

int CTexture::DeviceHeight() const {
  if (!Direct3D()) return height_;
  return image_ ? allocHeight_ : (allocHeight_ + 3) & ~3;
}

// False does not mean joined: FinishDecode or JoinDecode is still needed after a decode.
bool CTexture::IsDecoding() const { return decoding_.load(); }

void CTexture::JoinDecode() {
  if (decoder_.joinable()) decoder_.join();
}
