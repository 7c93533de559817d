// The device layer's process state, in one record: the backend chosen (D3D_Device.h), the fake's
// script (D3D_Fake.h) and the GL backend's vertex-buffer id counter. It belongs to the process,
// not to a game, so a runtime reset leaves it alone; tests start the fake's script afresh through
// FakeD3D_Reset. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/device/D3D_Device.h"
#include "graphics/device/D3D_Fake.h"

struct D3DProcessState {
  const D3D_Backend* backend = nullptr;  // null: the GL backend
  FakeD3DScript fake;
  // The last id a GL vertex buffer was given; ids are unique in the process.
  uint64_t lastGLVertexBufferId = 0;
};
extern D3DProcessState& g_d3dProcess;
