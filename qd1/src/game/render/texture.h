// One picture held twice: in memory (a 32-bit SDL surface, or the block data
// of a ".dds" file kept compressed) and on the display device (an OpenGL
// texture name or a managed Direct3D 9 texture).  Pictures are looked up as
// "<name up to its last '.'>.dds" first, then ".png".
//
// A picture that cannot be had (no '.', neither file, a damaged ".dds", an
// undecodable ".png") leaves the texture empty (size 0, nothing to draw) and
// is logged once with its name.  LoadImage touches no device state and may
// run on a decoding thread; everything else belongs to the game fiber.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

struct SDL_Surface;
class IDirect3DTexture9;

class CTexture {
 public:
  CTexture() = default;
  ~CTexture();
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;

  // Decodes the picture into memory; false (texture empty, one log line) on
  // failure.
  bool LoadImage(const char* name);
  // ReleaseAll, LoadImage; with `withDevice` the device texture is made and
  // filled.  Keeps (at most 96 characters of) the name for log lines.
  void LoadAndCreate(const char* name, bool withDevice);
  // A blank (all 0) 32-bit picture of that size with its device texture.
  void CreateBlank(int width, int height);
  // The device part of LoadAndCreate.
  void CreateDevice();
  // Copies the memory picture into the device texture.
  void Upload();
  // Drops the device texture and both memory forms; size and name stay.
  void ReleaseAll();

  // Background decoding (the sprite's pending picture): copies at most 96
  // characters of the name and decodes on a thread of its own.
  void StartDecode(const char* name);
  // True while the decoding thread runs.
  bool IsDecoding() const;
  // Waits for the decoding thread (if any) to end.
  void JoinDecode();

  int width() const { return width_; }
  int height() const { return height_; }
  // The sizes the picture may be given (SetSize with its picture flag): the
  // allocated picture.
  int allocatedWidth() const { return allocWidth_; }
  int allocatedHeight() const { return allocHeight_; }
  void SetPictureSize(int width, int height);
  // The size of the device texture in texels: the picture's on OpenGL; on
  // Direct3D the allocated size, rounded up to 4 for block formats.
  int DeviceWidth() const;
  int DeviceHeight() const;
  // Joins a finished decode; true when it did (the first call after the
  // thread ended).
  bool FinishDecode();

  SDL_Surface* image() const { return image_; }
  const std::uint8_t* compressedFile() const { return compressed_; }
  std::uint8_t* compressedBlocks() { return compressed_ ? compressed_ + kDdsHeaderBytes : nullptr; }
  std::uint32_t compressedBlockBytes() const { return compressedBytes_ > kDdsHeaderBytes ? compressedBytes_ - kDdsHeaderBytes : 0; }
  std::uint32_t glFormat() const { return glFormat_; }
  std::uint32_t d3dFormat() const { return d3dFormat_; }
  int blockSize() const { return blockSize_; }
  std::uint32_t glName() const { return glName_; }
  IDirect3DTexture9* d3dTexture() const { return d3dTexture_; }
  const char* name() const { return name_; }
  // True when there is something to draw from.
  bool HasPicture() const { return image_ != nullptr || (compressed_ != nullptr && blockSize_ != 0); }

  static constexpr std::uint32_t kDdsHeaderBytes = 128;

 private:
  void SetName(const char* name);
  bool LoadDds(const char* ddsName);
  bool LoadPng(const char* pngName, const char* name);
  void UploadDirect3D();
  void UploadOpenGL();

  SDL_Surface* image_ = nullptr;
  std::uint32_t glFormat_ = 0;
  std::uint32_t glName_ = 0;
  std::uint32_t d3dFormat_ = 0;
  IDirect3DTexture9* d3dTexture_ = nullptr;
  int blockSize_ = 0;
  std::uint8_t* compressed_ = nullptr;
  std::uint32_t compressedBytes_ = 0;
  int width_ = 0;
  int height_ = 0;
  int allocWidth_ = 0;
  int allocHeight_ = 0;
  std::thread decoder_;
  std::atomic<bool> decoding_{false};
  char name_[96] = {};
};

// A whole file of the data archive in a C-heap block (std::free it), or
// null; an allocation failure logs "Could not allocate read buffer.".
std::uint8_t* ReadWholeFile(const char* name, std::uint32_t* size);

// The picture names tried for `name`: up to its last '.', plus ".dds" or
// ".png".  False (and `out` empty) when the name has no '.'.
bool PictureFileName(const char* name, const char* extension, char* out, std::size_t size);
