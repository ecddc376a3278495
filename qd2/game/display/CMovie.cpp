/*
 * Plays one movie at a time through a manager made by a replaceable factory and shows it in the
 * sprite's texture. Play opens a movie, IsPlaying polls its state, and Update pulls the latest
 * frame into a buffer that CopyToTexture writes into the locked texture. Once Stop has deleted the
 * manager, Update leaves the texture's pixels as they are.
 */
#include "display/CMovie.h"

#include <algorithm>
#include <cstring>

#include "CUnicodeString.h"
#include "hooks/SysHooks.h"
#include "MovieManager.h"

namespace {

CMovie::ManagerFactory g_ManagerFactory = &movie::CreateMovieManager;

}  // namespace

CMovie::CMovie() { current_movie = this; }

CMovie::~CMovie() {
  manager.reset();
  // Whichever movie is current: the main loop stops pausing any.
  current_movie = nullptr;
}

CMovie::ManagerFactory CMovie::SetManagerFactory(ManagerFactory factory) {
  ManagerFactory previous = g_ManagerFactory;
  // Null brings back the platform factory, so the pointer is never null and Play can call it
  // unchecked.
  g_ManagerFactory = factory ? factory : &movie::CreateMovieManager;
  return previous;
}

long CMovie::Volume(irr::f32 volume) {
  // The negated test also sends a NaN volume to silence. Above the threshold the result is linear:
  // 0.5 gives 0 and 1 gives 2500.
  if (!(volume >= 0.01f)) return -10000;
  const double v = static_cast<double>(volume) * 2.0 * 2500.0 - 2500.0;
  // Beyond full volume stays at the largest the stream takes.
  return static_cast<long>(std::min(v, 10000.0));
}

void CMovie::Play(const std::string& name, irr::f32 volume) {
  // The previous movie is gone before the next opens.
  manager.reset();
  // The factory runs before this reset frees anything, so without the reset above the old manager
  // would still be alive while the new one is made.
  manager.reset(g_ManagerFactory());
  std::memset(movie_name, 0, sizeof movie_name);
  // At most 199 bytes are copied, so the last zero from the memset ends the string. Open still
  // gets the full name.
  std::strncpy(movie_name, name.c_str(), sizeof movie_name - 1);
  if (!manager) return;
  const CUnicodeString wide(name.c_str());
  manager->Open(reinterpret_cast<LPCWSTR>(wide.c_str()), Volume(volume));
}

void CMovie::Stop() {
  SysDebugPrintf("CMovie: stop %s\n", movie_name);
  manager.reset();
}

bool CMovie::IsPlaying() {
  if (!manager) return false;
  if (manager->GetState() == 0) return true;
  // Printed on every poll after the end, since the manager stays until it is stopped or replaced.
  SysDebugPrintf("finish movie\n");
  return false;
}

void CMovie::Update() {
  CSprite9::Update();
  if (!manager || !texture) return;
  if (frame.empty()) frame.resize(movie::kFramePixels);
  // The manager copies under its frame lock; the texture is filled from the
  // copy.
  const bool got = manager->CopyFrame(frame.data());
  CopyToTexture(got ? frame.data() : nullptr);
}

void CMovie::CopyToTexture(const std::uint32_t* pixels) {
  const irr::video::ECOLOR_FORMAT format = texture->getColorFormat();
  if (format != irr::video::ECF_A8R8G8B8 && format != irr::video::ECF_R8G8B8) {
    SysDebugPrintf("CMovie: texture format %d takes no movie frame\n", static_cast<int>(format));
    return;
  }
  const irr::u32 bytes = format == irr::video::ECF_A8R8G8B8 ? 4 : 3;
  const irr::core::dimension2du size = texture->getSize();
  const irr::u32 pitch = texture->getPitch();
  const irr::u32 columns = std::min<irr::u32>(size.Width, movie::kFrameWidth);
  const irr::u32 rows = std::min<irr::u32>(size.Height, movie::kFrameHeight);
  if (pitch < columns * bytes) {
    SysDebugPrintf("CMovie: texture pitch %u too small\n", pitch);
    return;
  }
  auto* dst = static_cast<std::uint8_t*>(texture->lock(irr::video::ETLM_READ_WRITE, 0));
  if (!dst) return;
  for (irr::u32 y = 0; y < rows; ++y) {
    std::uint8_t* row = dst + static_cast<std::size_t>(y) * pitch;
    const std::uint32_t* src = pixels ? pixels + static_cast<std::size_t>(y) * movie::kFrameWidth : nullptr;
    for (irr::u32 x = 0; x < columns; ++x) {
      std::uint8_t* d = row + static_cast<std::size_t>(x) * bytes;
      const std::uint32_t p = src ? src[x] : 0;
      // Only the colour bytes are written; a fourth byte keeps its value. For 0x00FF8040 the
      // 32-bit texture gets 40 80 FF and the 24-bit one FF 80 40.
      const std::uint8_t blue = p & 0xFF, green = (p >> 8) & 0xFF, red = (p >> 16) & 0xFF;
      if (bytes == 4) {
        d[0] = blue;
        d[1] = green;
        d[2] = red;
      } else {
        d[0] = red;
        d[1] = green;
        d[2] = blue;
      }
    }
  }
  texture->unlock();
}
