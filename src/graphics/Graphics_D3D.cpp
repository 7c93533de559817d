/*
 * Owns the process's single Direct3D 9 device, kept in g_graphics.device, from start-up to
 * shutdown. GR_D3D_Init limits the size to the screen and calls GraphicsInitD3D, which makes the
 * plain or extended interface, enumerates adapters, creates the device (with one fallback) and
 * records caps and multisample support; then default states, viewport and view area are set. Size
 * and mode changes are staged in the pending and deferred fields and consumed by
 * ResetDeviceForWindowMode, while ApplyPendingWindowSize only moves the window. GR_D3D_Finish,
 * reached from the GraphicsState destructor, frees device resources before releasing the device
 * itself.
 */
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Model.h"

#include <SDL.h>

#include "base/VCL.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Process.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Graphics_Window.h"
#include "graphics/PNG_Reader.h"
#include "os/MessageBox.h"
#include "os/OS_Messages.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"

namespace {

// FPU_PRESERVE stops the device from lowering the FPU precision of the calling thread; the two
// values differ only in where vertices are processed.
constexpr uint32_t kHardwareBehaviour = D3DCREATE_FPU_PRESERVE | D3DCREATE_HARDWARE_VERTEXPROCESSING;  // 0x42
constexpr uint32_t kSoftwareBehaviour = D3DCREATE_FPU_PRESERVE | D3DCREATE_SOFTWARE_VERTEXPROCESSING;  // 0x22

// A screen size of 0 or less counts as unknown and leaves the size alone; for example 2000 on a
// 1920 screen gives 1920, and 1280 stays 1280.
int32_t LimitToScreen(int32_t size, int32_t screen) { return screen > 0 && size > screen ? screen : size; }

// DEFAULT waits for the vertical retrace; IMMEDIATE presents at once and may tear.
uint32_t PresentInterval(bool vsync) { return vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE; }

// The main window, through SDL: its sizes are client sizes, so nothing is added for a frame.
void WindowSetFullScreen(SDL_Window* window, bool on) {
  // Desktop full screen keeps the desktop's mode instead of switching modes; 0 returns the window
  // to windowed.
  if (window != nullptr) SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void WindowPlace(SDL_Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (window == nullptr) return;
  SDL_SetWindowPosition(window, x, y);
  SDL_SetWindowSize(window, width, height);
}

// On false the outputs are untouched, so callers keep whatever size they already held.
bool FirstAdapterDesktop(int32_t* width, int32_t* height) {
  if (g_graphics.adapters.count == 0) return false;
  *width = g_graphics.adapters.adapters[0].desktopWidth;
  *height = g_graphics.adapters.adapters[0].desktopHeight;
  return true;
}

// The whole structure is cleared first so no field from an earlier mode survives; a null
// hDeviceWindow makes Direct3D use the focus window given to CreateDevice.
void FillPresentParameters(GraphicsDeviceState& g, uint32_t width, uint32_t height, bool fullScreen) {
  D3DPRESENT_PARAMETERS& p = g.presentParams;
  p = D3DPRESENT_PARAMETERS{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.BackBufferCount = 1;
  p.MultiSampleType = 0;
  p.MultiSampleQuality = 0;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.hDeviceWindow = nullptr;
  p.Windowed = fullScreen ? 0 : 1;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.Flags = 0;
  p.FullScreen_RefreshRateInHz = 0;
  p.PresentationInterval = PresentInterval(g.vsync);
}

// Render targets are popped first because they hold surfaces of the device; the loop then drops
// every remaining reference so the device is really destroyed.
void ReleaseDevice() {
  GraphicsDeviceState& g = g_graphics.device;
  PopAllRenderTargets();
  if (g.device != nullptr) {
    while (g.device->Release() > 0) {
    }
    g.device = nullptr;
  }
  if (g.d3d != nullptr) {
    g.d3d->Release();
    g.d3d = nullptr;
  }
  // Cleared so a later device does not inherit a size deferred for this one.
  g.deferredWidth = -1;
  g.deferredHeight = -1;
}

}  // namespace

// The defaults are installed in the cache before GR_RestoreRenderStates so the restore pushes them
// to the new device; the viewport uses the window size GraphicsInitD3D just set.
bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
  GraphicsDeviceState& g = g_graphics.device;
  g.displayWidth = LimitToScreen(width, GraphicsGetDisplayWidth());
  g.displayHeight = LimitToScreen(height, GraphicsGetDisplayHeight());
  const int32_t depth = GraphicsGetDisplayColourDepth();
  // Only 16 and 32 bits are accepted; any other depth returns before any device work.
  if (depth != 16 && depth != 32) {
    ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  const bool created = GraphicsInitD3D(window, g.displayWidth, g.displayHeight, flags);

  SetTransformMatrix(kMatrixWorld, MatrixIdentity());
  GR_Texture_ResetTable();
  RenderStateCache::SetDefaults();
  GR_RestoreRenderStates();
  GraphicsClear(0, 1.0f, 0, 7);
  GR_SetViewport(0, 0, g.windowWidth, g.windowHeight);
  GR_SetViewArea(0.0f, 0.0f, static_cast<float>(g.windowWidth), static_cast<float>(g.windowHeight), 0.0f);
  g.sceneDepth = 0;
  GR_Texture_CreateWhite();
  return created;
}

bool GraphicsInitD3D(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
  GraphicsDeviceState& g = g_graphics.device;
  const D3D_Backend* backend = D3D_GetBackend();
  g.window = window;
  g.initFlags = flags;
  // A successful window-manager load selects the extended interface; otherwise plainD3D9 keeps its
  // default of true.
  if (backend->loadWindowManager()) {
    DebugConsole->Output("Enable DwmEnableMMCSS\n");
    g.plainD3D9 = false;
  }
  g.vsync = (flags & kGraphicsVsync) != 0;
  g_graphics.renderStates.interpolate = (flags & kGraphicsInterpolate) != 0;
  // Every stage copies the global interpolation setting, so no stage keeps a value from an earlier
  // start.
  for (uint8_t& stage : g_graphics.renderStates.stageInterpolation) stage = g_graphics.renderStates.interpolate ? 1 : 0;
  const bool software = (flags & kGraphicsSoftwareVertices) != 0 || g_d3dProcess.start.softwareVertexProcessing;
  const uint32_t behaviour = software ? kSoftwareBehaviour : kHardwareBehaviour;
  g.keepAspect = (flags & kGraphicsKeepAspect) != 0;

  if (g.plainD3D9) {
    DebugConsole->Output("Create D3D9 interface\n");
    g.d3d = backend->create9(D3D_SDK_VERSION, window);
    if (g.d3d == nullptr) {
      ShowUtf8MessageBox("Failed to create Direct3D 9 device");
      return false;
    }
    // The extended interface does not accept the managed pool, so resources go to the default pool
    // there; the plain interface uses managed resources, which survive a Reset.
    g.resourcePool = D3DPOOL_MANAGED;
  } else {
    DebugConsole->Output("Create D3D9Ex interface\n");
    IDirect3D9* object = nullptr;
    backend->create9Ex(D3D_SDK_VERSION, window, &object);
    if (object == nullptr) {
      ShowUtf8MessageBox("Failed to create Direct3D 9ex device");
      return false;
    }
    g.d3d = object;
    g.resourcePool = D3DPOOL_DEFAULT;
  }

  DebugConsole->Output("Enumerate Adapters\n");
  // The start option only sets both manual-clear flags; DetectManualClears runs afterwards and may
  // set them for the adapter as well.
  if (g_d3dProcess.start.intelWorkarounds) g.clearByQuads = g.singleUseBuffers = true;
  EnumerateDisplayModes();
  DetectManualClears();

  const uint32_t adapter = static_cast<uint32_t>(FindDisplayMode(width, height)->adapterOrdinal);
  const bool fullScreen = (flags & kGraphicsFullScreen) != 0;
  int32_t backWidth = width, backHeight = height;
  // Full screen uses the first adapter's desktop size; with no adapters the requested size stays.
  if (fullScreen) FirstAdapterDesktop(&backWidth, &backHeight);
  DebugConsole->Output("Selected Resolution: %dx%d\n", backWidth, backHeight);
  DebugConsole->Output("Prepare to create device\n");

  FillPresentParameters(g, static_cast<uint32_t>(backWidth), static_cast<uint32_t>(backHeight), fullScreen);
  g.multisample = 0;
  g.swapEffect = D3DSWAPEFFECT_COPY;
  g.fullScreen = fullScreen;

  DebugConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                       software ? "Software vertex processing" : "Hardware vertex processing");
  // On failure the fallback trades the D24S8 depth buffer for D16, copy for discard, and forces
  // software vertex processing; if that fails too the process ends with status -1.
  HRESULT result = g.d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviour, &g.presentParams, &g.device);
  if (D3D_Failed(result)) {
    g.presentParams.AutoDepthStencilFormat = D3DFMT_D16;
    g.presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    DebugConsole->Output(
        "Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    result = g.d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, kSoftwareBehaviour, &g.presentParams, &g.device);
    if (D3D_Failed(result)) {
      ShowUtf8MessageBox(
          "Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your graphics card "
          "has little memory, try switching your computer to a lower resolution.");
      ExitProcessWith(-1);
    }
  }

  DebugConsole->Output("Creating screen render target\n");
  g.windowWidth = backWidth;
  g.windowHeight = backHeight;
  g.clientWidth = backWidth;
  g.clientHeight = backHeight;
  if (!fullScreen) {
    // A later windowed reset without a pending size goes back to this size.
    g.savedWindowedWidth = backWidth;
    g.savedWindowedHeight = backHeight;
  }
  DebugConsole->Output("Get Device Caps\n");
  g.caps = D3DCAPS9{};
  g.device->GetDeviceCaps(&g.caps);

  g.multisampleMask = 0;
  // Each power of two from 2 to 16 is tried on adapter 0, windowed, with the back-buffer format;
  // for example support for 4 and 8 samples gives a mask of 12.
  for (uint32_t samples = 2; samples <= 16; samples *= 2) {
    uint32_t quality = 0;
    if (g.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, g.presentParams.BackBufferFormat, 1, samples, &quality) ==
        D3D_OK)
      g.multisampleMask |= samples;
  }
  // Clamped to the range 1 to 4 even when the caps report 0.
  g.simultaneousTargets = g.caps.NumSimultaneousRTs < 4 ? static_cast<int32_t>(g.caps.NumSimultaneousRTs) : 4;
  if (g.simultaneousTargets < 1) g.simultaneousTargets = 1;
  g.pendingWidth = -1;
  g.pendingHeight = -1;
  DebugConsole->Output("Graphics initialisation end...\n");
  return true;
}

// Surfaces, the dialog image and overlay layers are freed first because Reset fails while
// default-pool resources still exist.
bool GR_D3D_Reset() {
  GR_Surface_FreeAll();
  GR_Dialog_FreeImage();
  DebugOverlay_FreeLayers();
  if (!ResetDeviceForWindowMode()) return false;
  GraphicsClear(0, 1.0f, 0, 7);
  GR_RestoreRenderStates();
  return true;
}

bool ResetDeviceForWindowMode() {
  GraphicsDeviceState& g = g_graphics.device;
  // A deferred size only becomes pending when windowed and nothing else is pending; it is cleared
  // either way.
  if (!g.fullScreen && g.deferredWidth != -1 && g.deferredHeight != -1) {
    if (g.pendingWidth == -1 || g.pendingHeight == -1) {
      g.pendingWidth = g.deferredWidth;
      g.pendingHeight = g.deferredHeight;
    }
    g.deferredWidth = -1;
    g.deferredHeight = -1;
  }
  PopAllRenderTargets();
  D3DDISPLAYMODE desktop;
  // The desktop format is needed to check the stored multisample setting; without a device or that
  // mode the reset is not attempted.
  if (g.device == nullptr || D3D_Failed(g.d3d->GetAdapterDisplayMode(0, &desktop))) return false;
  uint32_t quality = 0;
  // An unsupported sample count turns multisampling off and goes back to the copy swap effect.
  if (D3D_Failed(g.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, desktop.Format, 1, g.multisample, &quality))) {
    g.multisample = 0;
    g.swapEffect = D3DSWAPEFFECT_COPY;
  }
  D3DPRESENT_PARAMETERS& p = g.presentParams;
  p.PresentationInterval = PresentInterval(g.vsync);

  // Back-buffer size: the pending size when both parts are set; otherwise windowed returns to the
  // saved windowed size and full screen uses the first adapter's desktop.
  const bool pending = g.pendingWidth != -1 && g.pendingHeight != -1;
  int32_t targetWidth = pending ? g.pendingWidth : g.windowWidth;
  int32_t targetHeight = pending ? g.pendingHeight : g.windowHeight;
  if (!g.fullScreen) {
    p.Windowed = 1;
    WindowSetFullScreen(g.window, false);
    if (!pending) {
      targetWidth = g.clientWidth = g.savedWindowedWidth;
      targetHeight = g.clientHeight = g.savedWindowedHeight;
    }
  } else {
    WindowSetFullScreen(g.window, true);
    p.Windowed = 0;
    int32_t w = 0, h = 0;
    if (FirstAdapterDesktop(&w, &h)) {
      targetWidth = g.windowWidth = w;
      targetHeight = g.windowHeight = h;
    }
  }

  p.SwapEffect = g.swapEffect;
  p.MultiSampleType = g.multisample;
  p.BackBufferWidth = static_cast<uint32_t>(targetWidth);
  p.BackBufferHeight = static_cast<uint32_t>(targetHeight);
  HRESULT result = g.device->Reset(&p);
  // The retry drops multisampling and uses discard; the stored settings keep these values for
  // later resets.
  if (D3D_Failed(result)) {
    DebugConsole->Output("Reset() Failed: %X\n", static_cast<uint32_t>(result));
    g.multisample = 0;
    g.swapEffect = D3DSWAPEFFECT_DISCARD;
    p.MultiSampleType = 0;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
    if (D3D_Failed(g.device->Reset(&p))) return false;
  }

  // A pending size becomes the window size only when windowed; GR_D3D_SetSize then updates the
  // display size and viewport.
  if (pending) {
    if (!g.fullScreen) {
      g.windowWidth = g.pendingWidth;
      g.windowHeight = g.pendingHeight;
    }
    GR_D3D_SetSize(g.windowWidth, g.windowHeight);
  }
  if (!g.fullScreen) {
    if (pending) {
      g.savedWindowedWidth = g.pendingWidth;
      g.savedWindowedHeight = g.pendingHeight;
    }
    g.clientWidth = g.windowWidth = g.savedWindowedWidth;
    g.clientHeight = g.windowHeight = g.savedWindowedHeight;
    if (!g.keepWindowPosition) {
      // The window is centred on the display; for example a 1920 x 1080 display and an 800 x 600
      // window give x 560 and y 240.
      const int32_t x = (GraphicsGetDisplayWidth() - g.windowWidth) / 2;
      const int32_t y = (GraphicsGetDisplayHeight() - g.windowHeight) / 2;
      WindowPlace(g.window, x, y, g.windowWidth, g.windowHeight);
      GR_D3D_SetSize(g.windowWidth, g.windowHeight);
    }
  } else if (pending) {
    g.savedWindowedWidth = g.pendingWidth;
    g.savedWindowedHeight = g.pendingHeight;
  }

  // keepWindowPosition holds for one reset only.
  g.keepWindowPosition = false;
  GraphicsClear(0, 1.0f, 0, 7);
  g.pendingWidth = -1;
  g.pendingHeight = -1;
  GR_RestoreRenderStates();
  return true;
}

void GR_D3D_SetSize(int32_t width, int32_t height) {
  GraphicsDeviceState& g = g_graphics.device;
  width = LimitToScreen(width, GraphicsGetDisplayWidth());
  height = LimitToScreen(height, GraphicsGetDisplayHeight());
  if (width == g.displayWidth && height == g.displayHeight) return;
  g.displayWidth = width;
  g.displayHeight = height;
  // The viewport needs a device, but the view area is recorded either way.
  if (g.device != nullptr) GR_SetViewport(0, 0, width, height);
  GR_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_ApplyWindowSize() { ApplyPendingWindowSize(); }

// Only a windowed mode with a window and a complete pending size moves anything; the window keeps
// its position and the pending size stays set for the next reset to size the back buffer.
void ApplyPendingWindowSize() {
  GraphicsDeviceState& g = g_graphics.device;
  if (g.fullScreen || g.pendingWidth == -1 || g.pendingHeight == -1 || g.window == nullptr) return;
  int left = 0, top = 0;
  SDL_GetWindowPosition(g.window, &left, &top);
  WindowPlace(g.window, left, top, g.pendingWidth, g.pendingHeight);
  GR_D3D_SetSize(g.pendingWidth, g.pendingHeight);
}

bool ShowMainWindowOnce() {
  GraphicsDeviceState& g = g_graphics.device;
  if (g.windowShown) return false;
  g.windowShown = true;
  // Ten passes of showing and pumping messages unless kGraphicsShowWindowOnce asks for one.
  const int passes = (g.initFlags & kGraphicsShowWindowOnce) != 0 ? 1 : 10;
  for (int i = 0; i < passes; ++i) {
    if (g.window != nullptr) SDL_ShowWindow(g.window);
    PumpMessages();
  }
  return true;
}

void GraphicsSetMultisample(int32_t samples) {
  GraphicsDeviceState& g = g_graphics.device;
  if (samples == 2 || samples == 4 || samples == 8 || samples == 16) {
    g.multisample = static_cast<uint32_t>(samples);
    g.swapEffect = D3DSWAPEFFECT_DISCARD;
  } else {
    g.multisample = 0;
    g.swapEffect = D3DSWAPEFFECT_COPY;
  }
}

void GraphicsSetVsync(bool on) { g_graphics.device.vsync = on; }

// The low 16 bits hold the major version times 256 plus the minor, so 0x200 is version 2.0.
bool ShadersSupported() {
  const D3DCAPS9& caps = g_graphics.device.caps;
  return (caps.VertexShaderVersion & 0xFFFF) >= 0x200 && (caps.PixelShaderVersion & 0xFFFF) >= 0x200;
}

void ShowUtf8MessageBox(const char* text) {
  const char* caption = GR_Window_GetCaption();
  // With no caption the title is empty.
  OS_ShowMessageBox(caption != nullptr ? caption : "", text, MessageBoxKind::Ok, false);
}

void GraphicsPostInit() {}

// Every resource made from the device is freed before ReleaseDevice, and the display modes last
// since nothing after needs them.
void GR_D3D_Finish() {
  GR_Texture_FreeWhite();
  GR_Surface_FreeAll();
  GR_Dialog_FreeImage();
  DebugOverlay_FreeLayers();
  VertexBuffer_ReleaseDeviceBuffers();
  VertexFormat_FreeAll();
  FreeBatchVertexBuffers();
  Model_ReleaseBuffers();
  ReleaseDevice();
  FreeDisplayModes();
}

// The loop runs until freeing has emptied the hardware-texture list; only then is the device
// released, and the record's own memory blocks after it.
GraphicsState::~GraphicsState() {
  // Textures still held are given back while their device is still there, then the device goes.
  // A record that never opened a display holds none of them.
  GR_Texture_FreeAll();
  DebugOverlay_FreeLayers();
  while (hardwareTextures.list != nullptr) FreeHardwareTexture(hardwareTextures.list);
  GR_D3D_Finish();
  // Then the record's own blocks.
  for (int32_t i = 0; i < textures.entries.Count(); ++i) MemoryManager::Free(textures.entries[i]);
  for (int32_t i = 0; i < adapters.count; ++i) MemoryManager::Free(adapters.adapters[i].modes);
  MemoryManager::Free(adapters.adapters);
  MemoryManager::Free(vertexBatch.spill);
  if (keptPNG != nullptr) {
    FreePNGDecoder(keptPNG);
    delete keptPNG;
  }
}

void Graphics_Reset() { Renew(g_graphics); }
