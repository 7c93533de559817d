// The binary buffer built-ins.
#pragma once

#include <cstdint>

class IBuffer;

// Copies the pixels of surface `surfaceId` (blue, green, red, alpha, as its texture stores them)
// into `buffer`, row r from the top at offset + r x (4W + row padding). Nothing is copied unless
// every row lies wholly inside the buffer, or when there is no such surface. The mode is not used
// and the buffer's position does not move.
void Buffer_GetSurface(IBuffer* buffer, int surfaceId, int mode, int offset, int rowPadding);
// True when every row of a width x height surface, 4W bytes each, row r at offset + r x (4W + row
// padding), lies wholly inside a buffer of `size` bytes; false for a surface with no pixels.
bool Buffer_SurfaceRowsFit(int32_t width, int32_t height, int32_t offset, int32_t rowPadding, int32_t size);

// Registers the 34 buffer built-ins, buffer_create to buffer_copy_from_vertex_buffer, in their
// fixed order (their call numbers follow from it).
void RegisterBufferFunctions();
