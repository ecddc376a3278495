/*
 * Ties window handles to SDL windows and beacons, and answers focus and screen-size queries from
 * state shared under g_mutex. Registering a window opens its beacon and, for the first one,
 * installs an SDL event watch; focus events then move g_foreground, and display events become
 * notices on SDL's queue. Beacon threads only count requests, and GetForegroundWindow turns the
 * counts into raise calls on its caller's thread. A handle of another program has no SDL window
 * and passes its request on through the rendezvous.
 */
#include "win32/window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/instance.h"

struct HWND__ {
  SDL_Window* sdl = nullptr;  // null for a window of another program
  std::string windowClass;
  std::string title;
  // Raised on the beacon's thread without g_mutex, hence atomic.
  std::atomic<unsigned> frontRequests{0};
  // The count already acted on, guarded by g_mutex; a difference from frontRequests means requests
  // are waiting.
  unsigned frontHandled = 0;
  // Last, so that it stops (its thread counts requests above) before the rest goes.
  std::unique_ptr<compat::instance::Beacon> beacon;
};

namespace compat::win32 {
namespace {

std::mutex g_mutex;
std::vector<HWND> g_local;                            // registration order
// Handles of windows of other programs, kept for the process like the
// handle of a live window.
std::map<std::pair<std::string, std::string>, std::unique_ptr<HWND__>> g_remote;
HWND g_foreground = nullptr;
bool g_watching = false;
// Takes effect only when both are above zero.
int g_overrideW = 0, g_overrideH = 0;
// The desktop size last seen, so that a display event without a new size posts nothing.
int g_lastDesktopW = 0, g_lastDesktopH = 0;
// 0 means not registered yet; SDL gives out no user event type of that value.
Uint32 g_displayChangeType = 0;

// The caller holds g_mutex.
HWND FindLocalBySDL(SDL_Window* w) {
  for (HWND h : g_local) {
    if (h->sdl == w) return h;
  }
  return nullptr;
}

// False, with the outputs untouched, while SDL's video is not running or the mode cannot be read.
bool DesktopSize(int* w, int* h) {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *w = mode.w;
  *h = mode.h;
  return true;
}

// Runs on whichever thread delivers the event.
int Watch(void*, SDL_Event* e) {
  if (e->type == SDL_WINDOWEVENT) {
    const Uint8 what = e->window.event;
    if (what != SDL_WINDOWEVENT_FOCUS_GAINED && what != SDL_WINDOWEVENT_FOCUS_LOST) return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (HWND h : g_local) {
      if (!h->sdl || SDL_GetWindowID(h->sdl) != e->window.windowID) continue;
      if (what == SDL_WINDOWEVENT_FOCUS_GAINED) {
        g_foreground = h;
      } else if (g_foreground == h) {
        // Clears only its own entry: when another window's gain arrives before this loss, the
        // newer foreground window stays.
        g_foreground = nullptr;
      }
    }
  } else if (e->type == SDL_DISPLAYEVENT) {
    int w, h;
    if (!DesktopSize(&w, &h)) return 1;
    bool changed;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      changed = w != g_lastDesktopW || h != g_lastDesktopH;
      g_lastDesktopW = w;
      g_lastDesktopH = h;
    }
    // Called after the lock is released, because it takes g_mutex again through
    // DisplayChangeEventType.
    if (changed) NotifyDisplayChange(w, h);
  }
  return 1;
}

}  // namespace

unsigned FrontRequestsReceived(HWND window) {
  return window ? window->frontRequests.load() : 0;
}

Uint32 DisplayChangeEventType() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_displayChangeType == 0) {
    Uint32 t = SDL_RegisterEvents(1);
    // When SDL has no types left the value stays 0, no notice is posted, and the next call tries
    // again.
    if (t != static_cast<Uint32>(-1)) g_displayChangeType = t;
  }
  return g_displayChangeType;
}

void NotifyDisplayChange(int width, int height) {
  SDL_Event e{};
  e.type = DisplayChangeEventType();
  if (e.type == 0) return;
  e.user.code = 0;
  // The sizes travel as integers inside the pointer fields, so the receiver has nothing to free.
  e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(width));
  e.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(height));
  SDL_PushEvent(&e);
}

bool ReadDisplayChange(const SDL_Event& event, int* width, int* height) {
  Uint32 type;
  {
    // Only reads the type; before it is registered no event can match.
    std::lock_guard<std::mutex> lock(g_mutex);
    type = g_displayChangeType;
  }
  if (type == 0 || event.type != type) return false;
  *width = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1));
  *height = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data2));
  return true;
}

void OverrideScreenSize(int width, int height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overrideW = width;
  g_overrideH = height;
}

}  // namespace compat::win32

using namespace compat::win32;

HWND RegisterSDLWindow(SDL_Window* window, const char* windowClass) {
  if (!window) return nullptr;
  DisplayChangeEventType();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (HWND h = FindLocalBySDL(window)) return h;
  }
  // Registration runs on the SDL thread only, so nobody registers the same
  // window meanwhile.  SDL calls stay outside our lock: SDL holds its own
  // lock while it calls Watch, which takes ours.
  auto* h = new HWND__;
  h->sdl = window;
  h->windowClass = windowClass ? windowClass : "";
  const char* title = SDL_GetWindowTitle(window);
  h->title = title ? title : "";
  // Null when another program already answers for this class and title; the handle then works
  // locally but receives no front requests. The callback may keep `h` because deleting the handle
  // joins the beacon's thread first.
  h->beacon = compat::instance::Beacon::Open(h->windowClass, h->title,
                                             [h] { h->frontRequests.fetch_add(1); });
  int desktopW = 0, desktopH = 0;
  // Read before the watch starts, so the first display event is compared with a real size: 1920 by
  // 1080 reported again is no change.
  const bool knowDesktop = DesktopSize(&desktopW, &desktopH);
  bool startWatching = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_local.push_back(h);
    g_foreground = h;
    if (!g_watching) {
      g_watching = startWatching = true;
      if (knowDesktop) {
        g_lastDesktopW = desktopW;
        g_lastDesktopH = desktopH;
      }
    }
  }
  if (startWatching) SDL_AddEventWatch(Watch, nullptr);
  return h;
}

void UnregisterSDLWindow(HWND window) {
  if (!window) return;
  bool stopWatching = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = std::find(g_local.begin(), g_local.end(), window);
    // Only the pointer is compared, so a handle of another program or one already forgotten is
    // left alone and not deleted.
    if (it == g_local.end()) return;
    g_local.erase(it);
    if (g_foreground == window) g_foreground = nullptr;
    if (g_local.empty() && g_watching) {
      g_watching = false;
      stopWatching = true;
    }
  }
  if (stopWatching) SDL_DelEventWatch(Watch, nullptr);
  delete window;  // closes the beacon (joins its thread) outside the lock
}

SDL_Window* SDLWindowFromHandle(HWND window) { return window ? window->sdl : nullptr; }

BOOL ReplaceSDLWindow(HWND window, SDL_Window* replacement) {
  if (!window || !replacement) return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!window->sdl) return FALSE;
  // Class and title stay as registered, since the beacon's path was made from them.
  window->sdl = replacement;
  return TRUE;
}

HWND GetForegroundWindow() {
  std::vector<SDL_Window*> raise;
  HWND result;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (HWND h : g_local) {
      // Requests merge: with 5 received and 2 handled, the window is raised once and 5 is noted.
      // When several windows have requests, the last registered of them becomes the foreground
      // window.
      const unsigned received = h->frontRequests.load();
      if (received != h->frontHandled) {
        h->frontHandled = received;
        raise.push_back(h->sdl);
        g_foreground = h;
      }
    }
    result = g_foreground;
  }
  // Raised outside the lock, since SDL may deliver focus events to Watch during these calls, and
  // Watch takes g_mutex.
  for (SDL_Window* w : raise) {
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
    SDL_RaiseWindow(w);
  }
  return result;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_local.empty() ? nullptr : g_local.back();
}

BOOL SetForegroundWindow(HWND window) {
  if (!window) return FALSE;
  if (window->sdl) {
    SDL_RaiseWindow(window->sdl);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Set at once, for platforms where no focus event follows.
    g_foreground = window;
    return TRUE;
  }
  // May block while waiting for the other program's answer.
  return compat::instance::AskWindowToFront(window->windowClass, window->title) ? TRUE : FALSE;
}

HWND FindWindowA(const char* windowClass, const char* title) {
  const std::string cls = windowClass ? windowClass : "";
  const std::string ttl = title ? title : "";
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (HWND h : g_local) {
      if (h->windowClass == cls && h->title == ttl) return h;
    }
  }
  // Asked without the lock, because the answer can take up to the reply timeout and would hold up
  // Watch.
  if (!compat::instance::IsWindowRunning(cls, ttl)) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  // One handle per class and title, so repeated searches return the same pointer. It outlives the
  // other program; SetForegroundWindow then answers FALSE.
  std::unique_ptr<HWND__>& slot = g_remote[{cls, ttl}];
  if (!slot) {
    slot = std::make_unique<HWND__>();
    slot->windowClass = cls;
    slot->title = ttl;
  }
  return slot.get();
}

int GetSystemMetrics(int index) {
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    w = g_overrideW;
    h = g_overrideH;
  }
  // An override of 800 by 0 also falls back to the desktop size.
  if (w <= 0 || h <= 0) {
    if (!DesktopSize(&w, &h)) return 0;
  }
  switch (index) {
    case SM_CXSCREEN:
      return w;
    case SM_CYSCREEN:
      return h;
    default:
      return 0;
  }
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  // With a caption, the rectangle 0, 0, 640, 480 becomes -3, -26, 643, 483; without one it stays
  // as it is.
  if (style & WS_CAPTION) {
    rect->left -= kFrameBorder;
    rect->right += kFrameBorder;
    rect->top -= kFrameBorder + kCaptionHeight;
    rect->bottom += kFrameBorder;
  }
  return TRUE;
}

BOOL SetConsoleTitleA(const char* title) {
  // Skipped when output is redirected, so that no escape sequence ends up in a file or pipe.
  if (title && isatty(STDOUT_FILENO)) {
    std::printf("\033]0;%s\007", title);
    std::fflush(stdout);
  }
  return TRUE;
}
