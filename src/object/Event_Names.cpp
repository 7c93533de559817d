/*
 * Turns an event kind and number into a display name or a longer description. Fixed names come
 * from tables searched in order, and numbered runs expand ranges such as joystick buttons or user
 * events. Every formatted result is written into a buffer in g_object.nameText and returned from
 * there. A later call that writes the same buffer therefore changes text an earlier call returned.
 * GetEventName and GetEventDescription share one event buffer; key names use their own buffer, and
 * mouse and other numbered runs use one buffer per slot and number.
 */
#include "object/Event_Names.h"

#include <cstdio>

#include "object/Object_Class.h"
#include "object/Object_State.h"

namespace {

// One fixed name for one event or key number.
struct NamedNumber {
  int32_t number;
  const char* name;
};

// A run of numbered names: numbers first..first+count-1 read "<prefix><start + i>".
struct NumberedRun {
  int32_t first;
  int32_t count;
  const char* prefix;
  int32_t start;
};

// Key codes missing here fall through to the ranges tested in GetKeyName.
const NamedNumber kKeyNames[] = {
    {0, "<no key>"},   {1, "<any key>"}, {8, "<Backspace>"}, {9, "<Tab>"},         {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},   {18, "<Alt>"},      {27, "<Escape>"},     {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},   {36, "<Home>"},       {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},  {40, "<Down>"},     {45, "<Insert>"},     {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"}, {110, "Keypad ."},    {111, "Keypad /"},
};

const NamedNumber kMouseNames[] = {
    {0, "Left Button"},       {1, "Right Button"},       {2, "Middle Button"},       {3, "No Button"},
    {4, "Left Pressed"},      {5, "Right Pressed"},      {6, "Middle Pressed"},      {7, "Left Released"},
    {8, "Right Released"},    {9, "Middle Released"},    {10, "Mouse Enter"},        {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},  {17, "Joystick 1 Right"},  {18, "Joystick 1 Up"},      {19, "Joystick 1 Down"},
    {31, "Joystick 2 Left"},  {32, "Joystick 2 Right"},  {33, "Joystick 2 Up"},      {34, "Joystick 2 Down"},
    {50, "Glob Left Button"}, {51, "Glob Right Button"}, {52, "Glob Middle Button"}, {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},
    {57, "Glob Right Released"}, {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"}, {61, "Mouse Wheel Down"},
};
// Mouse 21..28 and 36..43: for example 23 gives "Joystick 1 Button 3" (1 + 23 - 21).
const NumberedRun kMouseRuns[] = {{21, 8, "Joystick 1 Button ", 1}, {36, 8, "Joystick 2 Button ", 1}};

const NamedNumber kOtherNames[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},   {3, "Game End"},
    {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"}, {58, "Animation Update"},
};
// For example other event 12 gives "User Defined 2" (0 + 12 - 10), and 40 gives "Outside View 0".
const NumberedRun kOtherRuns[] = {
    {10, 16, "User Defined ", 0}, {40, 8, "Outside View ", 0}, {50, 8, "Boundary View ", 0}};

// The async events are numbers of the other kind from 60 up.
const NamedNumber kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},    {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},        {68, "Networking"}, {69, "Steam"},
    {70, "Social"},       {71, "Push"},         {72, "Save-Load"},  {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},
};

// Linear scan for the first entry with that number; null when none matches, so callers can try
// their fallbacks.
template <size_t N>
const char* FindName(const NamedNumber (&names)[N], int32_t number) {
  for (const NamedNumber& n : names) {
    if (n.number == number) return n.name;
  }
  return nullptr;
}

// The name from a fixed table, or from a numbered run (formatted into `slot`'s buffer of that
// number), or "<unknown>".
template <size_t N, size_t R>
const char* NumberName(const NamedNumber (&names)[N], const NumberedRun (&runs)[R], int32_t slot, int32_t number) {
  // The fixed table wins over a run that covers the same number.
  if (const char* name = FindName(names, number)) return name;
  for (const NumberedRun& run : runs) {
    if (number >= run.first && number < run.first + run.count) {
      // The buffer is picked by slot (0 mouse, 1 other) and by the event number itself, so names
      // of different numbers do not overwrite each other.
      char(&text)[sizeof(EventNameText::numbered[0][0])] = g_object.nameText.numbered[slot][number];
      std::snprintf(text, sizeof(text), "%s%d", run.prefix, run.start + number - run.first);
      return text;
    }
  }
  return "<unknown>";
}

// Above 59 is async: 60 reads "Image Loaded", while 58 stays "Animation Update" from the other
// table.
const char* OtherOrAsyncName(int32_t number) {
  return number > 59 ? GetAsyncEventName(number) : GetOtherEventName(number);
}

}  // namespace

const char* GetKeyName(int32_t key) {
  if (const char* name = FindName(kKeyNames, key)) return name;
  char(&text)[sizeof(EventNameText::key)] = g_object.nameText.key;
  // Digits and capital letters print their own character: 65 gives "A-key", 48 gives "0-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(text, sizeof(text), "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    // 96..105 are keypad digits: 96 gives "Keypad-0".
    std::snprintf(text, sizeof(text), "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // 112..123 are function keys: 112 gives "F1".
    std::snprintf(text, sizeof(text), "F%d", key - 111);
  } else {
    return "<unknown>";
  }
  return text;
}

const char* GetMouseEventName(int32_t number) { return NumberName(kMouseNames, kMouseRuns, 0, number); }

const char* GetOtherEventName(int32_t number) { return NumberName(kOtherNames, kOtherRuns, 1, number); }

const char* GetAsyncEventName(int32_t number) {
  const char* name = FindName(kAsyncNames, number);
  return name != nullptr ? name : "<unknown>";
}

// Create, Destroy and Draw are literals; the other kinds are formatted into the shared event
// buffer or come from the name functions' own buffers.
const char* GetEventName(int32_t kind, int32_t number) {
  char(&text)[sizeof(EventNameText::event)] = g_object.nameText.event;
  switch (kind) {
    case EVENT_CREATE: return "Create";
    case EVENT_DESTROY: return "Destroy";
    case EVENT_ALARM: std::snprintf(text, sizeof(text), "Alarm %d", number); break;
    case EVENT_STEP:
      // Number 1 gives "BeginStep", 2 gives "EndStep", and any other number plain "Step".
      std::snprintf(text, sizeof(text), "%sStep", number == 1 ? "Begin" : number == 2 ? "End" : "");
      break;
    // The collision number is the other object's index, and its name is copied in.
    case EVENT_COLLISION: std::snprintf(text, sizeof(text), "%s", Object_GetName(number)); break;
    case EVENT_KEYBOARD: return GetKeyName(number);
    case EVENT_MOUSE: return GetMouseEventName(number);
    case EVENT_OTHER: return OtherOrAsyncName(number);
    case EVENT_DRAW: return "Draw";
    // The key name is written into the key buffer first and then copied into the event buffer, so
    // the two do not collide.
    case EVENT_KEYPRESS: std::snprintf(text, sizeof(text), "press %s", GetKeyName(number)); break;
    case EVENT_KEYRELEASE: std::snprintf(text, sizeof(text), "release %s", GetKeyName(number)); break;
    default: return "<Unknown Event>";
  }
  return text;
}

// Uses the same event buffer as GetEventName, so one call replaces text the other returned.
const char* GetEventDescription(int32_t kind, int32_t number) {
  char(&text)[sizeof(EventNameText::event)] = g_object.nameText.event;
  switch (kind) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: std::snprintf(text, sizeof(text), "Alarm Event for alarm %d", number); break;
    // The number is appended directly: step 1 gives " Step Event1".
    case EVENT_STEP: std::snprintf(text, sizeof(text), " Step Event%d", number); break;
    case EVENT_COLLISION:
      std::snprintf(text, sizeof(text), " Step Event%s", Object_GetName(number));
      break;
    case EVENT_KEYBOARD:
      std::snprintf(text, sizeof(text), "Keyboard Event for %s Key", GetKeyName(number));
      break;
    case EVENT_MOUSE: std::snprintf(text, sizeof(text), "Mouse Event for %s", GetMouseEventName(number)); break;
    case EVENT_OTHER:
      // The boundary 60 matches OtherOrAsyncName's test of above 59.
      if (number >= 60) {
        std::snprintf(text, sizeof(text), "Async Event: %s", GetAsyncEventName(number));
      } else {
        std::snprintf(text, sizeof(text), "Other Event: %s", GetOtherEventName(number));
      }
      break;
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEYPRESS:
      std::snprintf(text, sizeof(text), "Key Press Event for %s Key", GetKeyName(number));
      break;
    case EVENT_KEYRELEASE:
      std::snprintf(text, sizeof(text), "Key Release Event for %s Key", GetKeyName(number));
      break;
    default: return "<Unknown Event>";
  }
  return text;
}
