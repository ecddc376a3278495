// The display device: Direct3D 9 on the window's native handle, or the
// window's OpenGL 2.1 context.  Frame start, presentation with recovery of a
// lost Direct3D device, resets for window-style changes, and the mapping of
// window pixels to the game screen.
#pragma once

#include "d3d9/d3d9.h"

namespace DirectX {
// Creates the Direct3D object and device for the game window; a failure
// shows its message box and answers false.
bool Setup();
}  // namespace DirectX

namespace OpenGL {
// Checks the current context; false when the requested multisampling was not
// obtained (the request is then 0 and the caller makes a new context).
bool Setup();
}  // namespace OpenGL

void SetGLMultisampleAttributes();
void SetGLSwapInterval();

void Direct3DBeginFrame();
void OpenGLBeginFrame();
void PresentDirect3D();
void PresentOpenGL();

// Resets the Direct3D device for a new window style or size.
void ChangeStyle(bool fullScreen, int width, int height);
void ReleaseDirect3D();
bool IsDeviceReady();

// The renderer's operations that drop and rebuild its device resources
// around a reset.
void SetDeviceResourceHooks(void (*release)(), void (*restore)());

// The letterbox mapping the renderer publishes, and its use for pointer
// positions: x' = (x - offsetX) / scaleX, y' = (y - offsetY) / scaleY.
void SetScreenMapping(float offsetX, float offsetY, float scaleX, float scaleY);
void WindowToScreen(int* x, int* y);

IDirect3D9* Direct3DObject();
IDirect3DDevice9* Direct3DDevice();
const D3DCAPS9& Direct3DCaps();
const D3DPRESENT_PARAMETERS& Direct3DPresentParameters();
// The driver's maximum anisotropy (OpenGL).
int OpenGLMaxAnisotropy();
