#include "win32/cursor.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "win32/icon_file.h"
#include "win32/window.h"

struct HCURSOR__ {
  int resource;
  SDL_Cursor* sdl;
};

struct HICON__ {
  int resource;
  int width;
  int height;
  std::vector<uint32_t> argb;
};

namespace {

std::mutex g_lock;
std::map<int, compat::win32::CursorPicture> g_resources;
std::map<int, compat::win32::IconPicture> g_icons;
int g_liveIcons = 0;

uint32_t IconColour(char c) {
  switch (c) {
    case ' ': return 0;
    case '#': return 0xFF000000u;
    case '.': return 0xFFFFFFFFu;
    case 'r': return 0xFFD02020u;
    case 'g': return 0xFF20A040u;
    case 'b': return 0xFF2040D0u;
    case 'y': return 0xFFF0D020u;
    case 'o': return 0xFFF08020u;
    case 'p': return 0xFF8030B0u;
    case 'c': return 0xFF30C0D0u;
    default: return 0xFF808080u;
  }
}

// An icon's pixels from its text picture.
HICON MakeIcon(const compat::win32::IconPicture& p) {
  HICON icon = new HICON__{p.id, 0, p.rowCount, {}};
  icon->width = p.rowCount > 0 ? static_cast<int>(std::strlen(p.rows[0])) : 0;
  for (int y = 0; y < p.rowCount; ++y)
    for (int x = 0; x < icon->width; ++x) icon->argb.push_back(p.rows[y][x] ? IconColour(p.rows[y][x]) : 0u);
  return icon;
}
HCURSOR g_shown = nullptr;
int g_setCalls = 0;
int g_live = 0;
std::optional<POINT> g_injected;

// An SDL cursor from a text picture; null where SDL makes none.
SDL_Cursor* MakeSdlCursor(const compat::win32::CursorPicture& p) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || p.rowCount <= 0) return nullptr;
  const int w = static_cast<int>(std::strlen(p.rows[0]));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, p.rowCount, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  for (int y = 0; y < p.rowCount; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < w && p.rows[y][x]; ++x)
      row[x] = p.rows[y][x] == '#' ? 0xFF000000u : p.rows[y][x] == '.' ? 0xFFFFFFFFu : 0;
  }
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, p.hotX, p.hotY);
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

HINSTANCE GetModuleHandleA(const char*) {
  static HINSTANCE__* self = reinterpret_cast<HINSTANCE__*>(&g_resources);
  return self;
}

namespace {

// An icon from an icon file; null when it cannot be read.
HICON LoadIconFile(const char* path) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  // Icon files are small: a longer one is no icon.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= (1u << 20))
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  HICON icon = new HICON__{0, 0, 0, {}};
  if (bytes.size() > (1u << 20) ||
      !compat::win32::DecodeIconFile(bytes.data(), bytes.size(), &icon->width, &icon->height, &icon->argb)) {
    delete icon;
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_liveIcons;
  return icon;
}

}  // namespace

void* LoadImageA(HINSTANCE, const char* name, UINT type, int, int, UINT flags) {
  if (flags & LR_LOADFROMFILE) return type == IMAGE_ICON ? LoadIconFile(name) : nullptr;
  const auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  compat::win32::CursorPicture picture;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (type == IMAGE_ICON) {
      auto icon = g_icons.find(id);
      if (icon == g_icons.end()) return nullptr;
      ++g_liveIcons;
      return MakeIcon(icon->second);
    }
    auto it = g_resources.find(id);
    if (type != IMAGE_CURSOR || it == g_resources.end()) return nullptr;
    picture = it->second;
    ++g_live;
  }
  return new HCURSOR__{id, MakeSdlCursor(picture)};
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    previous = g_shown;
    g_shown = cursor;
    ++g_setCalls;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (cursor && cursor->sdl) SDL_SetCursor(cursor->sdl);
    SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
  }
  return previous;
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (!cursor) return FALSE;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_shown == cursor) g_shown = nullptr;
    --g_live;
  }
  if (cursor->sdl) SDL_FreeCursor(cursor->sdl);
  delete cursor;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w || !rect) return FALSE;
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  *rect = {0, 0, width, height};
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_injected) {
      *point = *g_injected;
      return TRUE;
    }
  }
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  *point = {x, y};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w || !point) return FALSE;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  point->x -= x;
  point->y -= y;
  return TRUE;
}

namespace compat::win32 {

void RegisterCursorResource(const CursorPicture& picture) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_resources[picture.id] = picture;
}

HCURSOR ShownCursor() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_shown;
}

int SetCursorCalls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_setCalls;
}

int CursorResourceId(HCURSOR cursor) { return cursor ? cursor->resource : 0; }

int LiveCursors() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_live;
}

namespace testing {
void SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_injected = POINT{x, y};
}
void ClearCursorPos() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_injected.reset();
}
}  // namespace testing

}  // namespace compat::win32

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    --g_liveIcons;
  }
  delete icon;
  return TRUE;
}

namespace {
const char kClassIconKey[] = "compat.classIcon";
}  // namespace

uintptr_t SetClassLongPtrA(HWND window, int index, uintptr_t value) {
  SDL_Window* w = SDLWindowFromHandle(window);
  if (!w || index != GCL_HICON) return 0;
  const auto previous = reinterpret_cast<uintptr_t>(SDL_GetWindowData(w, kClassIconKey));
  auto* icon = reinterpret_cast<HICON>(value);
  SDL_SetWindowData(w, kClassIconKey, icon);
  if (icon && icon->width > 0 && icon->height > 0) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->argb.data(), icon->width, icon->height, 32,
                                                              icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
      SDL_SetWindowIcon(w, surface);
      SDL_FreeSurface(surface);
    }
  }
  return previous;
}

namespace compat::win32 {

HICON ClassIcon(HWND window) {
  SDL_Window* w = SDLWindowFromHandle(window);
  return w ? static_cast<HICON>(SDL_GetWindowData(w, kClassIconKey)) : nullptr;
}

void RegisterIconResource(const IconPicture& picture) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_icons[picture.id] = picture;
}

const uint32_t* IconPixels(HICON icon, int* width, int* height) {
  if (!icon) return nullptr;
  if (width) *width = icon->width;
  if (height) *height = icon->height;
  return icon->argb.data();
}

int LiveIcons() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_liveIcons;
}

}  // namespace compat::win32
