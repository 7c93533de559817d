// The graphics folder's state: the device, the display, what is drawn and with which settings, in
// one record. The runtime holds the one GraphicsState; graphics and the layers above reach it
// through g_graphics. Each member says in its own header what it holds, and only graphics/ writes
// it.
//
// A fresh record is the state of a process that has not opened a display. The destructor gives
// back what the device holds (textures, hardware textures, surfaces, vertex buffers), then
// releases the device and frees the record's own blocks (the texture table's entries, the adapter
// table, the kept image, the spill block); the records that hold textures of their own (fonts,
// sprites, backgrounds) are above it in the runtime record and have given them back by then.
// Main thread only.
#pragma once

#include <cstdint>

#include "graphics/Buffer_Vertex.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3DShapes.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Dialog.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Model.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics/Graphics_Window.h"
#include "graphics/PNG_Reader.h"

struct GraphicsState {
  GraphicsState() = default;
  ~GraphicsState();
  GraphicsState(const GraphicsState&) = delete;
  GraphicsState& operator=(const GraphicsState&) = delete;

  GraphicsDeviceState device;
  AdapterTable adapters;
  RenderStateSettings renderStates;
  RenderStateCache renderStateCache;
  TransformState transforms;
  WindowState window;
  HardwareTextureState hardwareTextures;
  RenderTargetStack renderTargets;
  VertexBatch vertexBatch;
  TextureTableState textures;
  SurfaceState surfaces;
  PrimitiveState primitives;
  TransitionState transitions;
  DebugOverlayState overlay;
  DialogImage dialogImage;
  VertexBufferTable vertexBuffers;
  VertexFormatTable vertexFormats;
  // 3-D drawing: the primitive builder, the transform stack, frustum and lights, the models.
  PrimitiveBuilder3D builder3D;
  Scene3DState scene3D;
  ModelTable models;
  // The reduction factor of DecodePNG's reduce flag; nothing in the program sets it, and a value
  // below 2 reduces nothing.
  int32_t textureScale = 0;
  // The image DecodePNG keeps until FreeDecodedPNG (owned).
  PNGDecodeState* keptPNG = nullptr;
};
extern GraphicsState& g_graphics;

// What the graphics layer keeps for the life of the process (kept by every reset): the hooks
// installed once at start-up.
struct GraphicsProcess {
  DebugOverlayHooks overlay;
  TransformShaderHooks transformShader;
};
extern GraphicsProcess& g_graphicsProcess;
