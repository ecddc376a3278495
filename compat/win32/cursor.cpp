#include "win32/cursor.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "win32/window.h"

struct HCURSOR__ {
  int resource;
  SDL_Cursor* sdl;
};

namespace {

std::mutex g_lock;
std::map<int, compat::win32::CursorPicture> g_resources;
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

void* LoadImageA(HINSTANCE, const char* name, UINT type, int, int, UINT) {
  const auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  compat::win32::CursorPicture picture;
  {
    std::lock_guard<std::mutex> hold(g_lock);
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
