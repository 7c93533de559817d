/*
 * Brackets each frame's drawing with the Direct3D scene calls. GR_D3D_Start_Frame opens the scene
 * through GraphicsBeginScene. GR_D3D_Finish_Frame closes it through GraphicsEndScene, then
 * presents, timing the present for the debug overlay. sceneDepth in the device state keeps begin
 * and end paired: a second begin before an end, or an end without a begin, does nothing.
 */
#include "graphics/Graphics_Frame.h"

#include <SDL.h>

#include "graphics/Debug_Overlay.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Dialog.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_State.h"
#include "os/OS_Clock.h"

bool GR_D3D_Start_Frame() {
  if (g_graphics.device.device == nullptr) return false;
  ProfilerScope scope(kProfileStartFrame);
  GraphicsBeginScene();
  return true;
}

bool GR_D3D_Finish_Frame(bool present) {
  GraphicsDeviceState& g = g_graphics.device;
  if (g.device == nullptr) return false;
  ProfilerScope scope(kProfileEndFrame);
  GraphicsEndScene();
  const int64_t before = Timing_GetMicroseconds();
  if (present) GraphicsPresent();
  const int64_t after = Timing_GetMicroseconds();
  // The present time is clamped to 0 when the clock has not moved forward.
  g.lastPresentMicros = after > before ? static_cast<uint64_t>(after - before) : 0;
  DebugOverlay_SetPresentTime(g.lastPresentMicros);
  return true;
}

void GraphicsBeginScene() {
  GraphicsDeviceState& g = g_graphics.device;
  if (g.device == nullptr || g.sceneDepth != 0) return;
  const HRESULT level = g.device->TestCooperativeLevel();
  // A device reporting not-reset is reset before the scene starts. A lost device is reset too,
  // unless plainD3D9 is set.
  if (level == D3DERR_DEVICENOTRESET || (!g.plainD3D9 && level == D3DERR_DEVICELOST)) GR_D3D_Reset();
  g.device->BeginScene();
  // Levels still on the render-target stack are popped, restoring what each one saved, before the
  // frame draws.
  PopAllRenderTargets();
  if (g.window != nullptr) {
    int width = 0, height = 0;
    SDL_GetWindowSize(g.window, &width, &height);
    g.clientWidth = width;
    g.clientHeight = height;
  }
  DebugOverlay_BeginScene();
  g.sceneDepth = 1;
}

void GraphicsEndScene() {
  GraphicsDeviceState& g = g_graphics.device;
  if (g.device == nullptr || g.sceneDepth != 1) return;
  // Batched geometry is flushed so the overlay and the modeless dialog are drawn over it.
  GraphicsFlush();
  DrawDebugOverlay();
  GR_DrawModelessDialog();
  g.sceneDepth = 0;
  GraphicsFlush();
  // The bottom level (the back buffer, saved when the application surface was pushed for the
  // frame) is restored. Levels above it are left by unbalanced surface targets: they are dropped
  // without being restored, and what they saved is released.
  DropRenderTargetLevels(1);
  PopRenderTarget();
  GraphicsFlush();
  ResetVertexBuffersForFrame();
  g.device->EndScene();
  PopAllRenderTargets();
}

bool GraphicsPresent() {
  ShowMainWindowOnce();
  IDirect3DDevice9* device = g_graphics.device.device;
  return device != nullptr && !D3D_Failed(device->Present());
}

void GraphicsPrintFPSStats() { DebugOverlay_PrintFPSSummary(); }
