// The binary buffer built-ins.
#pragma once

class IBuffer;

// Copies the pixels of surface `surfaceId` (blue, green, red, alpha, as its texture stores them)
// into `buffer`, row r from the top at offset + r x (4W + row padding). Nothing is copied unless
// every row lies wholly inside the buffer, or when there is no such surface. The mode is not used
// and the buffer's position does not move.
void Buffer_GetSurface(IBuffer* buffer, int surfaceId, int mode, int offset, int rowPadding);

// Registers this group's built-ins in their fixed order (their call numbers follow from it). The
// group has no built-ins yet: nothing is registered, and the groups after it keep their order.
void RegisterBufferFunctions();
