// Keyboard and mouse input in two copies, and the on-screen virtual keys.
//
// The window procedure (os/OS_GameWindow) writes every key, character, button, wheel and mouse
// movement into the live copy as it arrives (the IO_On... handlers). Once per game step
// IO_StartStep turns the live copy into the step copy, which is all that events and input
// built-ins read: a key cannot change in the middle of a step, and a press that happened between
// two steps is seen by exactly one step. Pointer 0 of the pointer block is the mouse; the frame
// loop copies the live block into the step block before every tick.
//
// Input recording (-record) writes the finished step state of every step to a file, one record
// of kInputRecordBytes; playback (-playback) reads the records back in place of the live input,
// the gamepads and the virtual keys, so a run is replayed step by step. Virtual keys are
// on-screen rectangles in GUI coordinates that act as a keyboard key or a mouse button while a
// pointer touches them.
//
// Keys are numbered 0..255 (the virtual-key numbers of os/OS_Window.h); text is UTF-16
// (`char16_t`). Every index given from outside (key, button 1..3, device 0..9) is checked: out of
// range, including negative, a query answers 0 or false and a setter writes nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/Maths.h"

class IniFile;

constexpr int32_t kInputKeys = 256;
constexpr int32_t kInputDevices = 10;  // pointer devices that have mouse state (0 is the mouse)
constexpr int32_t kInputButtons = 3;   // 1 left, 2 right, 3 middle
constexpr int32_t kInputStringMax = 1024;  // typed-text capacity in UTF-16 units
constexpr int32_t kInputPointers = 128;
constexpr int32_t kVirtualKeyCount = 128;  // records of the virtual-key table
constexpr int32_t kVirtualKeyTouchSlots = 32;  // only slots below this react to touches
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyVisible = 2;
constexpr int32_t kInputRecordBytes = 3034;  // one step of an input recording

class IBuffer;
class BufferReader;

// One pointer record (20 bytes). Bit 31 of `flags` is set while the pointer touches: the mouse
// writes 0x80000003 when the left button goes down and 0 when it goes up.
struct InputPointer {
  uint32_t flags = 0;
  int32_t x = 0;  // window client pixels
  int32_t y = 0;
  uint32_t reserved = 0;
  uint32_t last = 0;  // every mouse update sets it to 0
};
static_assert(sizeof(InputPointer) == 20, "pointer records are 20 bytes");

struct InputPointerBlock {
  InputPointer pointers[kInputPointers];
};

// The step copy: what the game sees during a step.
struct InputState {
  uint8_t down[kInputKeys] = {};
  uint8_t pressed[kInputKeys] = {};
  uint8_t released[kInputKeys] = {};
  int32_t keyboardKey = 0;      // the key most recently pressed while still held, else 0
  int32_t keyboardLastKey = 0;  // the key most recently pressed
  char16_t keyboardLastChar = 0;
  char16_t keyboardString[kInputStringMax + 1] = {};  // zero-terminated
  int32_t mouseButton[kInputDevices] = {};      // button held: 1, 2, 3, or 0
  int32_t mouseLastButton[kInputDevices] = {};
  // Per device and button: element device * 3 + button - 1.
  uint8_t buttonDown[kInputDevices * kInputButtons] = {};
  uint8_t buttonPressed[kInputDevices * kInputButtons] = {};
  uint8_t buttonReleased[kInputDevices * kInputButtons] = {};
  uint8_t wheelUp[kInputDevices] = {};
  uint8_t wheelDown[kInputDevices] = {};
  int32_t rawMouseX[kInputDevices] = {};  // window client pixels
  int32_t rawMouseY[kInputDevices] = {};
  int32_t windowMouseX = 0;  // device 0's position again, for recording and the overlay
  int32_t windowMouseY = 0;
  int32_t cursorX = 0;  // the cursor's screen position at the last live poll
  int32_t cursorY = 0;
  int32_t keyMap[kInputKeys] = {};  // filled with the identity by IOInputState's constructor
};

// The live copy: what the window procedure has written since the last step.
struct InputMessageState {
  uint8_t down[kInputKeys] = {};
  uint8_t pressed[kInputKeys] = {};
  uint8_t released[kInputKeys] = {};
  int32_t keyboardKey = 0;
  int32_t keyboardLastKey = 0;
  char16_t keyboardLastChar = 0;
  char16_t keyboardString[kInputStringMax + 1] = {};
  int32_t stringLength = 0;
  int32_t mouseButton = 0;  // device 0 only
  int32_t mouseLastButton = 0;
  uint8_t buttonDown[kInputButtons] = {};
  uint8_t buttonPressed[kInputButtons] = {};
  uint8_t buttonReleased[kInputButtons] = {};
  uint8_t wheelUp = 0;
  uint8_t wheelDown = 0;
  int32_t windowMouseX = 0;
  int32_t windowMouseY = 0;
  bool firstPoll = true;  // the first IO_PollLive seeds this copy from the step copy
};

// An on-screen rectangle that acts as a keyboard key or a mouse button while a pointer touches
// it. A record with flags 0 is a free slot.
struct VirtualKey {
  uint16_t flags = 0;  // bit 0 in use, bit 1 visible
  uint16_t index = 0;  // the record's own slot number
  int32_t left = 0;    // GUI coordinates; right and bottom are exclusive
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t u = 0;  // texture coordinates of the options file: kept, saved and loaded only
  int32_t v = 0;
  int32_t key = 0;     // keyboard key it acts as, 0 for none
  int32_t button = 0;  // mouse button 1..3 it acts as, 0 for none
};

// The virtual-key table: IO_Init (or IO_ReadVirtualButtons, which runs first) makes its
// records; `count` of them are the table's (a saved game's count replaces it); 0 while the table
// is not made.
struct VirtualKeyTable {
  VirtualKey keys[kVirtualKeyCount];
  int32_t count = 0;
  std::string texture;       // "TEXTURE" of the options file: kept only
  uint32_t previousMask = 0;  // bit i: slot i was touched in the previous step
};

// The record file: the options of the command line (one file name for both) and the open file.
struct InputRecordFile {
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  bool record = false;
  bool playback = false;
  std::string name;
  std::unique_ptr<std::FILE, Closer> file;  // open while recording or playing back
  bool ended = false;                       // playback has reached the end of the file
};

// The input subsystem's record (a member of the io folder's record, io/IO_State.h).
struct IOInputState {
  IOInputState();
  InputState step;
  InputMessageState live;
  InputPointerBlock livePointers;
  InputPointerBlock stepPointers;
  // IO_GetKeyboardString's answer: at most 4 bytes per 2 units, 3 per lone unit, and the NUL.
  char keyboardStringUtf8[kInputStringMax * 3 + 1] = {};
  VirtualKeyTable virtualKeys;
  InputRecordFile recordFile;
};

// The GUI layer's space as the virtual keys see it: the map of window client pixels into GUI
// coordinates (row vectors, translation in the last row) and the GUI width and height. The GUI
// settings belong to the room drawing, above this folder: the start-up installs the source
// (Run_InstallHooks); without one the map is the identity and the size the display's.
struct GuiSpace {
  Matrix fromWindow;
  float width;
  float height;
};
using GuiSpaceSource = GuiSpace (*)();
// Installs the source; null restores the default.
void IO_SetGuiSpaceSource(GuiSpaceSource source);

// ---- Message handlers (the window procedure) ----

// Key `key` (before the key map) went down; `repeat` when the system repeats a held key.
void IO_OnKeyDown(int32_t key, bool repeat);
void IO_OnKeyUp(int32_t key);
// One UTF-16 unit typed: the last character, and the typed string (backspace removes the last
// character, a surrogate pair whole; other units below 32 are not stored; from 1,023 units on the
// string is first cut to its last unit).
void IO_OnChar(char16_t character);
// Button 1..3 at client position (x, y); other buttons are ignored.
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// The mouse moved to client position (x, y).
void IO_OnMouseMove(int32_t x, int32_t y);

// ---- Per step and life cycle ----

// The command line's record options for the next IO_Init: `record`, `playback` and the one file
// name they share (null for none), which is opened as given.
void IO_SetRecordOptions(bool record, bool playback, const char* file);
// Start-up: zeroes the step pointer block, clears the input (IO_Clear), puts back the identity key
// map, opens the record file and makes the virtual-key table when it is not made yet: 128 free
// records, each holding its slot number (records the options file filled stay). An open record
// file is closed first. With a file name and playback set, the file is opened for reading and
// recording is switched off (playback wins); with recording set, it is created or emptied. The
// file is unbuffered. A file that cannot be opened leaves both off, without a message.
void IO_Init();
// Once per step: clears the step copy's pressed, released and wheel flags; then, playing back,
// reads the next record into the step state and nothing else (at the end of the file, or on a
// record cut short, the fields stay as they are); otherwise takes in the live copy
// (IO_PollLive), reads the gamepads (Gamepad_Update) and updates the virtual keys. Recording,
// the finished step state is then written as the next record and flushed.
void IO_StartStep();
// Whether a record file is open for recording / for playback.
bool IO_Recording();
bool IO_PlayingBack();
// Copies the live copy into the step copy (pressed and released flags ORed in, so a press and a
// release between two steps both arrive) and clears the live one-step flags. The first call
// seeds the live copy from the step copy.
void IO_PollLive();
// Both copies lose the typed string, the key, last key, last character and every key flag, and
// device 0's buttons, last button and wheel; devices 1..9 keep their state.
void IO_Clear();
// End of a pass: the gamepad slots go (Gamepad_Quit), the record file is closed and the
// virtual-key table is freed.
void IO_Quit();
// The frame loop's copy of the live pointer block into the step block, before every tick.
void IO_CopyPointerBlock();

// ---- Queries and setters (the step copy unless said) ----

bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// Clears the three flags of one key in both copies.
void IO_ClearKey(int32_t key);
// The key, last key, last character and every key flag cleared in both copies.
void IO_ClearKeys();
int32_t IO_GetKey();
int32_t IO_GetLastKey();
char16_t IO_GetLastChar();
// keyboard_key of the step copy, only for codes 0..255.
void IO_SetKey(int32_t code);
// keyboard_lastkey in both copies; the live keyboard_key becomes 0.
void IO_SetLastKey(int32_t code);
void IO_SetLastChar(char16_t character);
// The typed string as UTF-8 (a surrogate pair as one character, a lone surrogate as U+FFFD), in
// a buffer that the next call overwrites.
const char* IO_GetKeyboardString();
// Decodes at most 1,024 UTF-16 units of `text` (UTF-8, null empties) into the step string and
// copies it into the live copy. A character that would not fit whole is left out.
void IO_SetKeyboardString(const char* text);
void IO_ClearKeyboardString();

int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
// Only buttons 1..3 and devices 0..9 are written.
void IO_SetMouseButton(int32_t button, int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
bool IO_DeviceButtonDown(int32_t button, int32_t device);
bool IO_DeviceButtonPressed(int32_t button, int32_t device);
bool IO_DeviceButtonReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// The device's raw client position (0 for a device outside 0..9).
int32_t IO_GetRawMouseX(int32_t device);
int32_t IO_GetRawMouseY(int32_t device);
// The button's three flags in the step copy, and in the live copy for device 0.
void IO_ClearButton(int32_t button, int32_t device);
// The device's button, last button, button flags and wheel flags (both copies for device 0).
void IO_ClearDevice(int32_t device);

// The code reported for a message about key `key` (keys outside 0..255 pass unchanged).
int32_t IO_MapKey(int32_t key);
// Keys outside 0..255 are ignored.
void IO_SetKeyMap(int32_t key, int32_t code);
void IO_ResetKeyMap();

// ---- Virtual keys ----

// Frees every slot of the table (flags 0); the records keep their slot numbers. EndRoom calls it,
// so no key outlives its room.
void IO_ClearVirtualKeys();
// The first free slot of the table (flags 0), or null when every slot is taken or the table is
// not made.
VirtualKey* IO_FindFreeVirtualKey();
// virtual_key_add: fills the first free slot with the rectangle (right = left + width, bottom =
// top + height) and the keyboard key, in use and not shown, and answers its slot number; -1 when
// no slot is free or the table is not made.
int32_t IO_AddVirtualKey(int32_t left, int32_t top, int32_t width, int32_t height, int32_t key);
// Frees slot `slot` (the virtual_key_delete built-in's key minus 1); a number outside the table
// (negative, or not below its count) does nothing.
void IO_DeleteVirtualKey(int32_t slot);
// virtual_key_show / virtual_key_hide (key minus 1): sets or clears the visible bit of an in-use
// slot; a number outside the table or a free slot does nothing.
void IO_SetVirtualKeyVisible(int32_t slot, bool visible);
// Reads the virtual buttons of the options file (RunnerLoadGame): section "IO_VIRTUAL_BUTTONS"
// gives "NUM_BUTTONS" and "TEXTURE"; button i takes the first free slot (skipped when none) with
// "X", "Y", "W", "H", "U", "V" of section "IO_BUTTON_<i>" and flags 1 (in use, not visible).
// "KEY": a value beginning "VK_" is the named constant (0 when none), one beginning "MB_" or
// with white space first gives 0, any other the code of its first character (0 when empty).
// "BUTTON": a value beginning "MB_" is the named constant, anything else 0.
void IO_ReadVirtualButtons(IniFile& ini);
// Per step, after the live poll and the gamepads: each step pointer touching (flags bit 31)
// is mapped into GUI coordinates (truncated) and marks every in-use key of slots 0..31 whose
// rectangle holds it, then loses its flags. A key whose touch begins sets its key's (or device
// 0's button's) pressed flag, a touch that goes on sets the down flag, one that ended the
// released flag; flags are only ever set here.
void IO_UpdateVirtualKeys();
// After each step, inside the frame: every visible key as two white triangles (z 0.5) over its
// GUI rectangle mapped into the application area, between DebugOverlay_BeginDraw and
// DebugOverlay_EndDraw. Nothing when no key is visible.
void IO_DrawVirtualKeys();
// The table's records (the first `count` are in the table).
const VirtualKeyTable& IO_VirtualKeys();

// Saved form (a saved game's last section): s32 851, s32 the table's count, then per record its
// flags and slot number as s16, then left, top, right, bottom, width, height, u, v, key and
// button as s32. Refused writes are lost.
void SaveVirtualKeys(IBuffer* buffer);
// Replaces the table's count and records with saved ones; of a count above the table's 128
// records every record is read and the first 128 kept. False, changing nothing, when the marker
// is not 851, the count is negative, or the records are cut short.
bool LoadVirtualKeys(BufferReader& in);
