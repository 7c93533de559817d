// The time-line folder's state: the table of the game's time lines, one slot per time-line index
// (timeline/TimeLine_Main.h says how it is filled and emptied). The record owns the time lines and
// their names; Renew empties it.
#pragma once

#include <vector>

#include "platform/NameTable.h"

class CTimeLine;

struct TimeLineState {
  TimeLineState() = default;
  // Deletes every time line (with its handlers) and name.
  ~TimeLineState();
  TimeLineState(const TimeLineState&) = delete;
  TimeLineState& operator=(const TimeLineState&) = delete;

  std::vector<CTimeLine*> timeLines;  // null for an empty slot
  NameTable names;                    // at the same indices; an empty slot holds none
};
extern TimeLineState& g_timeline;
