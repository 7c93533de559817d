// The audio debug views the debug overlay draws on top of the scene: the source view (flag 0x10)
// lists every playing pool source with its buffer, queue, gain, sample offset and a box per
// queued buffer; the sync-group view (flag 0x20) shows the group audio_sync_group_debug named:
// its queue, its channels and a two-second timeline of the sync threads' work
// (COggAudio::VisitTimings).
//
// They draw only through a drawing table: by default the overlay's outlined text, text width,
// filled rectangle, row height and screen size (graphics/Debug_Overlay.h); tests put a recording
// table in its place. Main thread only, between the overlay's begin and end of drawing.
#pragma once

#include <cstdint>

// What the views draw with. `outlined` draws a formatted text as DebugText_DrawOutlined does.
struct AudioDebugDrawing {
  int32_t (*outlined)(float x, float y, uint32_t outline, uint32_t colour, const char* text);
  int32_t (*width)(const char* text, int32_t n);
  void (*fillRect)(float x, float y, float width, float height, uint32_t colour);
  int32_t (*rowHeight)();
  void (*screenSize)(int32_t* width, int32_t* height);
};

// The table the views draw with; null puts the overlay's back.
void Audio_SetDebugDrawing(const AudioDebugDrawing* drawing);

// The source view: one row per AL_PLAYING pool source, from y = 100.
void Audio_DrawSourceDebug();
// The sync-group view of the shown group; nothing for -1, an index past the table or an empty
// slot. The timeline is measured at the threads' clock now.
void Audio_DrawSyncGroupDebug();
// The same at `nowUs` on the threads' clock (COggAudio::ClockUs).
void Audio_DrawSyncGroupDebugAt(int64_t nowUs);
