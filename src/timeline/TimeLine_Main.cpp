/*
 * Keeps each time line as two parallel vectors: moment times in ascending order and one action per
 * moment. Also keeps the game's table of time lines, with their names at matching indices.
 * TimeLine_LoadChunk reads the chunk's entry offsets, makes a CTimeLine for each non-zero one and
 * has it read its moments and their events. TimeLine_Prepare must then compile every event, with
 * the time line's index and the moment's time set as the event object and number. Adding and
 * deleting keep both tables aligned, and deleting never shrinks them.
 */
#include "timeline/TimeLine_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "object/Event_Class.h"
#include "object/Event_State.h"
#include "platform/NameTable.h"
#include "platform/Renew.h"
#include "timeline/TimeLine_State.h"

// Empty slots hold null, which delete ignores.
TimeLineState::~TimeLineState() {
  for (CTimeLine* t : timeLines) delete t;
}

namespace {

void DeleteAction(TimeLineAction action) { delete TimeLine_ActionEvent(action); }

}  // namespace

// ---- CTimeLine ----

CTimeLine::~CTimeLine() { Clear(); }

// An index outside the moments reads 0 rather than failing, as does GetEvent.
int32_t CTimeLine::GetTime(int32_t i) const { return (i >= 0 && i < GetCount()) ? m_times[static_cast<size_t>(i)] : 0; }

TimeLineAction CTimeLine::GetEvent(int32_t i) const {
  return (i >= 0 && i < GetCount()) ? m_actions[static_cast<size_t>(i)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (m_times[static_cast<size_t>(i)] == time) return i;
  }
  return -1;
}

// A linear scan over the ascending times. With times {10, 20, 30} and position 15 this answers 1,
// and FindAtOrBefore answers 0. With no match it answers GetCount() here and -1 there.
int32_t CTimeLine::FindAtOrAfter(double position) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (m_times[static_cast<size_t>(i)] >= position) return i;
  }
  return GetCount();
}

int32_t CTimeLine::FindAtOrBefore(double position) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    if (m_times[static_cast<size_t>(i)] <= position) return i;
  }
  return -1;
}

// A time that is already present is ignored. upper_bound keeps the times ascending, and the action
// is stored at the same offset as script * 2 + 1, so script 5 is stored as 11.
void CTimeLine::AddScriptMoment(int32_t time, int32_t script) {
  if (FindMoment(time) >= 0) return;
  const auto at = std::upper_bound(m_times.begin(), m_times.end(), time);
  const auto offset = at - m_times.begin();
  m_times.insert(at, time);
  m_actions.insert(m_actions.begin() + offset, static_cast<TimeLineAction>(script) * 2 + 1);
}

// Only the first moment with that time is removed, its action deleted before both vectors shrink.
void CTimeLine::ClearMoment(int32_t time) {
  const int32_t i = FindMoment(time);
  if (i < 0) return;
  DeleteAction(m_actions[static_cast<size_t>(i)]);
  m_actions.erase(m_actions.begin() + i);
  m_times.erase(m_times.begin() + i);
}

void CTimeLine::Clear() {
  for (TimeLineAction action : m_actions) DeleteAction(action);
  m_actions.clear();
  m_times.clear();
}

bool CTimeLine::Load(const BoundedReader& image, uint64_t entry) {
  Clear();
  // The reader spans from the entry to the end of the image. The min keeps the length from
  // wrapping when the entry lies past the end: with an image size of 100 and an entry of 120 the
  // length is 0.
  BoundedReader r = image.At(entry, image.ImageSize() - std::min<uint64_t>(entry, image.ImageSize()));
  uint32_t nameOffset = 0;
  int32_t count = 0;
  r.U32(&nameOffset);
  r.I32(&count);
  // Each moment is 8 bytes (a signed time and an unsigned event offset), so all of them must fit
  // before the vector is sized from count.
  if (!r.Ok() || count < 0 || !r.Fits(static_cast<uint64_t>(count), 8)) {
    DebugConsole->Output("Game data: a time line at offset %llu holds fewer moments than its count %d\n",
                         static_cast<unsigned long long>(entry), count);
    return false;
  }
  struct Moment {
    int32_t time;
    uint32_t offset;
  };
  std::vector<Moment> moments(static_cast<size_t>(count));
  for (Moment& m : moments) {
    r.I32(&m.time);
    r.U32(&m.offset);
  }
  // The moment queries need ascending times; a file with them out of order is sorted, equal
  // times keeping their order.
  std::stable_sort(moments.begin(), moments.end(), [](const Moment& a, const Moment& b) { return a.time < b.time; });
  m_times.reserve(moments.size());
  m_actions.reserve(moments.size());
  for (const Moment& m : moments) {
    // The event is stored before it loads, so a failed load returns with the event already owned
    // by the time line, and Clear frees it.
    CEvent* event = new CEvent();
    m_times.push_back(m.time);
    m_actions.push_back(reinterpret_cast<TimeLineAction>(event));
    if (!event->LoadFromData(image, m.offset)) return false;
  }
  return true;
}

bool CTimeLine::Compile() {
  // Every event compiles as a time-line event, with the moment's time set as the event number just
  // before its own compile.
  Event_SetType(kEventTypeTimeLine);
  for (int32_t i = 0; i < GetCount(); ++i) {
    CEvent* event = TimeLine_ActionEvent(m_actions[static_cast<size_t>(i)]);
    if (event == nullptr) continue;
    Event_SetNumber(m_times[static_cast<size_t>(i)]);
    if (!event->Compile()) return false;
  }
  return true;
}

// ---- The table ----

void TimeLine_Init() { TimeLine_FreeAll(); }

// Empties the whole table through Renew, deleting every time line and name.
void TimeLine_FreeAll() { Renew(g_timeline); }

bool TimeLine_LoadChunk(BoundedReader& chunk) {
  uint32_t count = 0;
  // The count must fit the int32 indices, and every slot is a 4-byte entry offset. The old table
  // is freed only after this check passes.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the time-line chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  TimeLine_FreeAll();
  g_timeline.timeLines.assign(count, nullptr);
  g_timeline.names.Set(static_cast<int32_t>(count) - 1, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    chunk.U32(&entry);
    // An offset of 0 marks an empty slot, which keeps its null pointer and no name.
    if (entry == 0) continue;
    uint32_t nameOffset = 0;
    // The entry starts with the offset of its name, which is read as text from the chunk.
    BoundedReader head = chunk.At(entry, 4);
    head.U32(&nameOffset);
    const char* name = nullptr;
    if (!head.Ok() || !chunk.TextAt(nameOffset, &name)) {
      DebugConsole->Output("Game data: time line %u or its name lies outside the file\n", i);
      return false;
    }
    // The time line enters the table before it loads, so a failed load leaves it owned by the
    // table.
    CTimeLine* timeLine = new CTimeLine();
    g_timeline.timeLines[i] = timeLine;
    g_timeline.names.Set(static_cast<int32_t>(i), name);
    if (!timeLine->Load(chunk, entry)) return false;
  }
  return true;
}

bool TimeLine_Prepare() {
  for (int32_t i = 0; i < TimeLine_Count(); ++i) {
    CTimeLine* timeLine = TimeLine_Data(i);
    if (timeLine == nullptr) continue;
    // The time line's index is set as the event object for every event it compiles.
    Event_SetObject(i);
    if (!timeLine->Compile()) return false;
  }
  return true;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(g_timeline.timeLines.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

CTimeLine* TimeLine_Data(int32_t index) {
  if (index < 0 || index >= TimeLine_Count()) return nullptr;
  return g_timeline.timeLines[static_cast<size_t>(index)];
}

// An empty slot, or a filled one without a name, answers "<undefined>".
const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index)) return "<undefined>";
  const char* name = g_timeline.names.Name(index);
  return name != nullptr ? name : "<undefined>";
}

// Only filled slots hold a name.
int32_t TimeLine_FindByName(const char* name) { return g_timeline.names.FindFirst(name); }

// The new slot goes at the end, named after its index: index 3 is named "__newtimeline3".
int32_t TimeLine_Add() {
  const int32_t index = TimeLine_Count();
  char name[32];
  std::snprintf(name, sizeof(name), "__newtimeline%d", index);
  g_timeline.timeLines.push_back(new CTimeLine());
  g_timeline.names.Add(name);
  return index;
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  const size_t at = static_cast<size_t>(index);
  std::vector<CTimeLine*>& timeLines = g_timeline.timeLines;
  // Slots [A, B, C] with index 0 deleted become [B, C, null]: every later time line's index drops
  // by one. RemoveAt followed by Add(nullptr) shifts the names the same way, so both tables keep
  // their length.
  delete timeLines[at];
  // Later time lines move down; the table keeps its number of slots.
  std::rotate(timeLines.begin() + static_cast<std::ptrdiff_t>(at), timeLines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
              timeLines.end());
  timeLines.back() = nullptr;
  g_timeline.names.RemoveAt(index);
  g_timeline.names.Add(nullptr);
  return true;
}
