/*
 * Backs the graphics test fixtures: a file-local FakeDisplay record answers display queries
 * through a table of plain functions, so tests script the desktop mode, the mode list, the change
 * result and the cursor by editing the record TheFakeDisplay returns. Fixture SetUp swaps in a
 * fresh record, installs the source and redirects the debug console, and subclasses then pick a
 * device back end. TearDown releases the device before RemoveTestGraphics uninstalls the back end
 * and display source, then restores the old console.
 */
#include "testlib/GraphicsFixtures.h"

#include "debug/Debug_State.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_GL.h"

namespace {

testsupport::FakeDisplay g_display;

int32_t FakeCount() { return 1; }

bool FakeCurrent(int32_t display, OS_DisplayMode* mode) {
  // Only display 0 answers, matching FakeCount; clearing desktopReadable makes the current-mode
  // query fail.
  if (display != 0 || !g_display.desktopReadable) return false;
  *mode = g_display.desktop;
  return true;
}

bool FakeMode(int32_t display, int32_t index, OS_DisplayMode* mode) {
  // With the default single mode, index 0 succeeds while index 1 or -1 fails before any indexing.
  if (display != 0 || index < 0 || static_cast<size_t>(index) >= g_display.modes.size()) return false;
  *mode = g_display.modes[static_cast<size_t>(index)];
  return true;
}

bool FakeChange(const OS_DisplayRequest& request, uint32_t flags) {
  // Each request is logged with its flags whether or not the change succeeds; a fresh record
  // answers failure.
  g_display.requests.emplace_back(request, flags);
  return g_display.changeSucceeds;
}

bool FakeGetCursor(int32_t* x, int32_t* y) {
  *x = g_display.cursorX;
  *y = g_display.cursorY;
  return true;
}

void FakeSetCursor(int32_t x, int32_t y) {
  g_display.cursorX = x;
  g_display.cursorY = y;
}

const OS_DisplaySource kFakeSource = {&FakeCount, &FakeCurrent, &FakeMode, &FakeChange, &FakeGetCursor, &FakeSetCursor};

}  // namespace

namespace testsupport {

FakeDisplay& TheFakeDisplay() { return g_display; }

const OS_DisplaySource* FakeDisplaySource() { return &kFakeSource; }

void ResetGraphicsState() { Graphics_Reset(); }

bool OpenTestDisplay(int32_t width, int32_t height) {
  if (!GR_D3D_Init(nullptr, width, height, 0)) return false;
  GR_SetViewport(0, 0, width, height);
  GR_SetViewArea(0, 0, width, height, 0);
  return true;
}

bool InstallTestGraphics(const D3D_Backend* backend, int32_t width, int32_t height) {
  // A fresh record keeps a previous test's script and logged requests from leaking in.
  g_display = FakeDisplay{};
  OS_SetDisplaySource(&kFakeSource);
  // The fake's recorded state is reset only when the fake is the back end being installed.
  if (backend == FakeD3D_Backend()) FakeD3D_Reset();
  D3D_SetBackend(backend);
  return OpenTestDisplay(width, height);
}

void RemoveTestGraphics() {
  D3D_SetBackend(nullptr);
  OS_SetDisplaySource(nullptr);
}

void GraphicsTestBase::SetUp() {
  RuntimeTest::SetUp();
  g_display = FakeDisplay{};
  OS_SetDisplaySource(&kFakeSource);
  // Saved so TearDown can put the global console back.
  m_oldConsole = DebugConsole;
  DebugConsole = &console;
}

void GraphicsTestBase::TearDown() {
  RuntimeTest::TearDown();  // releases the device while its back end is still installed
  RemoveTestGraphics();
  DebugConsole = m_oldConsole;
}

void FakeGraphicsTest::SetUp() {
  GraphicsTestBase::SetUp();
  FakeD3D_Reset();
  D3D_SetBackend(FakeD3D_Backend());
}

void HeadlessGLTest::SetUp() {
  GraphicsTestBase::SetUp();
  D3D_SetBackend(GL_D3DBackend());
}

IDirect3DDevice9* HeadlessGLTest::StartClearedDevice(int32_t size) {
  if (!GR_D3D_Init(nullptr, size, size, 0)) return nullptr;
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  GraphicsFlush();
  GraphicsClear(0xFF000000, 1.0f, 0, 7);
  return g_graphics.device.device;
}

std::vector<uint32_t> HeadlessGLTest::ReadBack(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Negative sizes clamp to zero, so width -3 and height 4 give an empty buffer instead of a
  // wrapped, huge size_t count.
  std::vector<uint32_t> pixels(static_cast<size_t>(width > 0 ? width : 0) *
                               static_cast<size_t>(height > 0 ? height : 0));
  // A failed read empties the result.
  if (!GL_ReadBackBuffer(g_graphics.device.device, x, y, width, height, pixels.data())) pixels.clear();
  return pixels;
}

std::vector<TexturedVertex> OpenBatch() {
  const BatchVertexBuffer* b = g_graphics.vertexBatch.current;
  // A missing batch, a negative kind or a stride other than the textured layout all yield an empty
  // result.
  if (b == nullptr || g_graphics.vertexBatch.kind < 0 || g_graphics.vertexBatch.stride != sizeof(TexturedVertex))
    return {};
  const auto* v = reinterpret_cast<const TexturedVertex*>(g_graphics.vertexBatch.base);
  // Copies nextFree minus batchStart vertices from base; batchStart 4 and nextFree 10 give six.
  return std::vector<TexturedVertex>(v, v + (b->nextFree - b->batchStart));
}

}  // namespace testsupport
