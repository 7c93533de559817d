// The device layer's process state, in one record: the backend chosen (D3D_Device.h), the fake's
// script (D3D_Fake.h) and the GL backend's vertex-buffer id counter. It belongs to the process,
// not to a game, so a runtime reset leaves it alone; tests start the fake's script afresh through
// FakeD3D_Reset. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/device/D3D_Device.h"
#include "graphics/device/D3D_Fake.h"

// What the command line asks of the device and the display: software vertex processing
// (-software), both workarounds on (-intel), and no automatic detection of workarounds
// (-vanillaGFX). Set by the command-line parser at every pass (D3D_SetStartOptions).
struct D3DStartOptions {
  bool softwareVertexProcessing = false;
  bool intelWorkarounds = false;
  bool vanillaGraphics = false;
};

struct D3DProcessState {
  const D3D_Backend* backend = nullptr;  // null: the GL backend
  D3DStartOptions start;
  FakeD3DScript fake;
  // The last id a GL vertex buffer was given; ids are unique in the process.
  uint64_t lastGLVertexBufferId = 0;
};
extern D3DProcessState& g_d3dProcess;
