/*
 * Keyboard, mouse and touch input. Window messages write into a live state, and each step
 * IO_StartStep clears the step's edge flags, then either plays back one record into the step state
 * or copies the live state across, updates the gamepads and virtual keys on top and, when
 * recording, writes the result as one fixed-size little-endian record. The queries read only the
 * step state, while the clear and set helpers mostly write both states so the next poll does not
 * bring a cleared value back. Virtual keys are rectangles in a fixed table, filled from an ini
 * file, from script or from a saved block, and hit by touching pointers mapped into GUI space.
 */
#include "io/IO_Main.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "base/Utf8.h"
#include "buffer/Buffer_Typed.h"
#include "code/Code_Constant.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "graphics/device/D3D_Types.h"
#include "io/Gamepad_Class.h"
#include "io/IO_State.h"
#include "os/OS_DisplayModes.h"
#include "platform/Numeric.h"
#include "support/IniFile.h"
#include "variable/ScriptValue.h"


// Starts with the identity key map, so every key code maps to itself until IO_SetKeyMap changes
// it.
IOInputState::IOInputState() {
  for (int32_t k = 0; k < kInputKeys; ++k) step.keyMap[k] = k;
}

namespace {

// Pointer flags for the mouse while button 1 is down; the high bit is the one IO_UpdateVirtualKeys
// tests to count a pointer as touching.
constexpr uint32_t kPointerTouching = 0x80000003u;

bool ValidKey(int32_t key) { return key >= 0 && key < kInputKeys; }
// Buttons are numbered from 1, so the valid range is 1..kInputButtons, and slot arithmetic
// subtracts 1.
bool ValidButton(int32_t button) { return button >= 1 && button <= kInputButtons; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kInputDevices; }
// Device-major flat index: button 1 of device 0 is slot 0, and button 1 of device 1 is slot
// kInputButtons.
int32_t ButtonSlot(int32_t button, int32_t device) { return device * kInputButtons + button - 1; }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Stops at kInputStringMax units, so a buffer without a terminator still yields a bounded length.
int32_t StringLength(const char16_t* text) {
  int32_t length = 0;
  while (length < kInputStringMax && text[length] != 0) ++length;
  return length;
}

// The key arrays and key fields of the step state or of the live state.
template <typename State>
void ClearKeyState(State& s) {
  std::memset(s.down, 0, sizeof s.down);
  std::memset(s.pressed, 0, sizeof s.pressed);
  std::memset(s.released, 0, sizeof s.released);
  // The key map is not part of this state and is left as it is.
  s.keyboardKey = 0;
  s.keyboardLastKey = 0;
  s.keyboardLastChar = 0;
}

// Clears only the row and counters of `device`; the other devices' buttons and wheels keep their
// values.
void ClearStepDevice(InputState& s, int32_t device) {
  s.mouseButton[device] = 0;
  s.mouseLastButton[device] = 0;
  for (int32_t b = 1; b <= kInputButtons; ++b) {
    const int32_t slot = ButtonSlot(b, device);
    s.buttonDown[slot] = s.buttonPressed[slot] = s.buttonReleased[slot] = 0;
  }
  s.wheelUp[device] = s.wheelDown[device] = 0;
}

// The live state holds device 0 only, so its button arrays are indexed by button - 1.
void ClearLiveMouse(InputMessageState& s) {
  s.mouseButton = 0;
  s.mouseLastButton = 0;
  std::memset(s.buttonDown, 0, sizeof s.buttonDown);
  std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
  std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
  s.wheelUp = s.wheelDown = 0;
}

// Pointer 0 of the live block mirrors the mouse; `last` is reset on every press and release.
void SetMousePointer(int32_t x, int32_t y, uint32_t flags) {
  InputPointer& p = g_io.input.livePointers.pointers[0];
  p.x = x;
  p.y = y;
  p.last = 0;
  p.flags = flags;
}

// Appends the UTF-16 units of code point `cp` to `out` (holding `*length` units) when they fit
// in `capacity`; answers whether they did.
bool AppendUnits(char16_t* out, int32_t* length, int32_t capacity, uint32_t cp) {
  // Example: cp 0x1F600 becomes 0xF600 after the subtraction, giving the high unit 0xD800 + 0x3D =
  // 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
  if (cp >= 0x10000) {
    if (*length + 2 > capacity) return false;
    cp -= 0x10000;
    out[(*length)++] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[(*length)++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return true;
  }
  // Room is checked before writing, so a code point that does not fit leaves `out` and `*length`
  // unchanged.
  if (*length + 1 > capacity) return false;
  out[(*length)++] = static_cast<char16_t>(cp);
  return true;
}

// Writes `cp` as UTF-8 at *out (1 to 4 bytes) and moves *out past it.
void EncodeUtf8(char** out, uint32_t cp) {
  unsigned char* p = reinterpret_cast<unsigned char*>(*out);
  // Example: cp 0xE9 takes the two-byte branch and is written as 0xC3 0xA9.
  if (cp < 0x80) {
    p[0] = static_cast<unsigned char>(cp);
    *out += 1;
  } else if (cp < 0x800) {
    p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *out += 2;
  } else if (cp < 0x10000) {
    p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *out += 3;
  } else {
    p[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    p[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    p[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *out += 4;
  }
}

// ---- The record file ----

// One record's bytes, walked field by field in the file's order: each value little-endian in its
// own size, written from the step state or read into it.
class RecordWalk {
 public:
  RecordWalk(uint8_t* bytes, bool writing) : m_bytes(bytes), m_writing(writing) {}

  // T is meant to be 1, 2 or 4 bytes wide; the word type is chosen from that size and the value is
  // moved with memcpy, so chars, integers and floats keep their exact bits.
  template <typename T>
  void Field(T* values, int32_t count) {
    using Word = std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
    for (int32_t i = 0; i < count; ++i) {
      Word word = 0;
      if (m_writing) {
        std::memcpy(&word, &values[i], sizeof word);
        // Bytes are written lowest first by shifting, whatever the host's byte order: 0x01020304
        // becomes 04 03 02 01.
        for (size_t b = 0; b < sizeof word; ++b) m_bytes[m_at + b] = static_cast<uint8_t>(word >> (8 * b));
      } else {
        // Reading assembles the word in the same lowest-first order before copying it back into
        // the field.
        for (size_t b = 0; b < sizeof word; ++b) word = static_cast<Word>(word | (Word{m_bytes[m_at + b]} << (8 * b)));
        std::memcpy(&values[i], &word, sizeof word);
      }
      // The cursor moves on in both directions, so after WalkRecord Size() is the record's length.
      m_at += sizeof word;
    }
  }
  size_t Size() const { return m_at; }

 private:
  uint8_t* m_bytes;
  bool m_writing;
  size_t m_at = 0;
};

// The 17 fields of a record, in order. The window mouse goes to its own copy only: the
// positions mouse_x and mouse_y read are not in a record.
void WalkRecord(InputState& s, RecordWalk& walk) {
  // The order of these calls is the file layout; reordering, adding or removing a field changes
  // every record, and the size must still match the static_assert below.
  walk.Field(&s.keyboardLastChar, 1);
  // The extra unit is the terminator, which PlaybackFrame forces back to 0 after a read.
  walk.Field(s.keyboardString, kInputStringMax + 1);
  walk.Field(&s.keyboardLastKey, 1);
  walk.Field(&s.keyboardKey, 1);
  walk.Field(s.down, kInputKeys);
  walk.Field(s.released, kInputKeys);
  walk.Field(s.pressed, kInputKeys);
  walk.Field(s.mouseLastButton, kInputDevices);
  walk.Field(s.mouseButton, kInputDevices);
  walk.Field(s.buttonDown, kInputDevices * kInputButtons);
  walk.Field(s.buttonReleased, kInputDevices * kInputButtons);
  walk.Field(s.buttonPressed, kInputDevices * kInputButtons);
  walk.Field(s.wheelUp, kInputDevices);
  walk.Field(s.wheelDown, kInputDevices);
  walk.Field(&s.cursorX, 1);
  walk.Field(&s.cursorY, 1);
  walk.Field(&s.windowMouseX, 1);
  walk.Field(&s.windowMouseY, 1);
}

// The file is opened only when a flag is set and a name is given; otherwise, or when the open
// fails, both flags are cleared, so IO_Recording and IO_PlayingBack answer false for the whole
// run.
void OpenRecordFile() {
  InputRecordFile& r = g_io.input.recordFile;
  r.file.reset();
  r.ended = false;
  if (!(r.record || r.playback) || r.name.empty()) {
    r.record = r.playback = false;
    return;
  }
  // Playback wins when both flags are set; recording with "w+b" would empty the file that is about
  // to be read.
  if (r.playback) r.record = false;
  r.file.reset(std::fopen(r.name.c_str(), r.playback ? "rb" : "w+b"));
  if (r.file == nullptr) {
    r.record = r.playback = false;
    return;
  }
  // Unbuffered, so each record reaches the file as soon as it is written.
  std::setvbuf(r.file.get(), nullptr, _IONBF, 0);
}

// The sum mirrors WalkRecord: three key arrays (down, released, pressed), three button arrays, two
// wheel arrays and four int32 positions. It holds only while each field's element is 1, 2 or 4
// bytes, matching what RecordWalk moves.
static_assert(sizeof(InputState::keyboardLastChar) + sizeof(InputState::keyboardString) +
                      sizeof(InputState::keyboardLastKey) + sizeof(InputState::keyboardKey) +
                      3 * sizeof(InputState::down) + sizeof(InputState::mouseLastButton) +
                      sizeof(InputState::mouseButton) + 3 * sizeof(InputState::buttonDown) +
                      2 * sizeof(InputState::wheelUp) + 4 * sizeof(int32_t) ==
                  kInputRecordBytes,
              "a record holds the 17 fields");

// Called at the end of IO_StartStep, so the record holds what the queries see in this step,
// virtual-key and gamepad effects included.
void RecordFrame() {
  uint8_t bytes[kInputRecordBytes];
  RecordWalk walk(bytes, true);
  WalkRecord(g_io.input.step, walk);
  std::FILE* file = g_io.input.recordFile.file.get();
  std::fwrite(bytes, 1, walk.Size(), file);
  std::fflush(file);
}

// The next record into the step state. A record cut short by the end of the file is not applied:
// from then on the fields stay as they are.
void PlaybackFrame() {
  InputRecordFile& r = g_io.input.recordFile;
  // Once a short read has happened, no further reads are tried, and every later step keeps the
  // last applied values.
  if (r.ended) return;
  uint8_t bytes[kInputRecordBytes];
  if (std::fread(bytes, 1, sizeof bytes, r.file.get()) != sizeof bytes) {
    r.ended = true;
    return;
  }
  InputState& s = g_io.input.step;
  RecordWalk walk(bytes, false);
  WalkRecord(s, walk);
  // Whatever the file held, the keyboard string stays terminated.
  s.keyboardString[kInputStringMax] = 0;
}

// ---- The virtual-key table ----

void MakeVirtualKeyTable() {
  // Built once: each entry starts free with its own position as its index. A nonzero count means
  // it already exists; IO_Quit empties the table, so the next IO_Init rebuilds it.
  VirtualKeyTable& table = g_io.input.virtualKeys;
  if (table.count != 0) return;
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) table.keys[i] = VirtualKey{0, static_cast<uint16_t>(i)};
  table.count = kVirtualKeyCount;
}

}  // namespace

// ---- Message handlers ----

void IO_OnKeyDown(int32_t key, bool repeat) {
  // The key is mapped before the range check, so a remapped code outside the key range is dropped.
  const int32_t k = IO_MapKey(key);
  if (!ValidKey(k)) return;
  InputMessageState& live = g_io.input.live;
  live.keyboardLastKey = k;
  live.keyboardKey = k;
  // Pressed is set only on the up-to-down change and never for an auto-repeat, so holding a key
  // presses it once.
  if (live.down[k] == 0 && !repeat) live.pressed[k] = 1;
  live.down[k] = 1;
}

void IO_OnKeyUp(int32_t key) {
  const int32_t k = IO_MapKey(key);
  if (!ValidKey(k)) return;
  InputMessageState& live = g_io.input.live;
  // The current key goes to 0 only when the key released is the one pressed last; releasing an
  // earlier key keeps it.
  if (live.keyboardKey == k) live.keyboardKey = 0;
  live.down[k] = 0;
  // Released is set even when the key was not down.
  live.released[k] = 1;
}

void IO_OnChar(char16_t character) {
  InputMessageState& live = g_io.input.live;
  live.keyboardLastChar = character;
  // When the string has kInputStringMax - 1 units, it restarts holding only its last unit before
  // the new character is handled, so the buffer never overflows.
  if (live.stringLength >= kInputStringMax - 1) {
    live.keyboardString[0] = live.keyboardString[live.stringLength - 1];
    live.stringLength = 1;
    live.keyboardString[1] = 0;
  }
  // Code 8 (backspace) removes the last unit and is never stored in the string.
  if (character == 8) {
    if (live.stringLength > 0) {
      --live.stringLength;
      // A pair is one character: it goes whole.
      if (live.stringLength > 0 && IsLowSurrogate(live.keyboardString[live.stringLength]) &&
          IsHighSurrogate(live.keyboardString[live.stringLength - 1])) {
        --live.stringLength;
      }
      live.keyboardString[live.stringLength] = 0;
    }
    return;
  }
  // Other control characters only update the last character.
  if (character < 32) return;
  live.keyboardString[live.stringLength++] = character;
  live.keyboardString[live.stringLength] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button)) return;
  InputMessageState& live = g_io.input.live;
  live.mouseLastButton = button;
  live.mouseButton = button;
  // Pressed is set only on the up-to-down change, so a repeated down message does not press again.
  if (live.buttonDown[button - 1] == 0) live.buttonPressed[button - 1] = 1;
  live.buttonDown[button - 1] = 1;
  // Only button 1 drives pointer 0, marking it as touching at the click position for
  // IO_UpdateVirtualKeys.
  if (button == 1) SetMousePointer(x, y, kPointerTouching);
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button)) return;
  InputMessageState& live = g_io.input.live;
  // Any button going up sets the current button to 0, even while another button is still held.
  live.mouseButton = 0;
  live.buttonDown[button - 1] = 0;
  live.buttonPressed[button - 1] = 0;  // a press no step has seen is dropped
  live.buttonReleased[button - 1] = 1;
  if (button == 1) SetMousePointer(x, y, 0);
}

void IO_OnWheelUp() { g_io.input.live.wheelUp = 1; }

void IO_OnWheelDown() { g_io.input.live.wheelDown = 1; }

// Only stored here; IO_PollLive copies it into the step state's window and raw mouse of device 0.
void IO_OnMouseMove(int32_t x, int32_t y) {
  g_io.input.live.windowMouseX = x;
  g_io.input.live.windowMouseY = y;
}

// ---- Per step and life cycle ----

void IO_SetRecordOptions(bool record, bool playback, const char* file) {
  // The options only take effect when IO_Init calls OpenRecordFile; a null file gives an empty
  // name, which turns both modes off.
  InputRecordFile& r = g_io.input.recordFile;
  r.record = record;
  r.playback = playback;
  r.name = file != nullptr ? file : "";
}

// Order: pointers reset, key and mouse state cleared, key map reset, record file opened, then the
// virtual-key table made if it does not exist yet.
void IO_Init() {
  g_io.input.stepPointers = InputPointerBlock{};
  IO_Clear();
  IO_ResetKeyMap();
  OpenRecordFile();
  MakeVirtualKeyTable();
}

void IO_StartStep() {
  InputState& s = g_io.input.step;
  // Edge flags are cleared first, so a press, release or wheel turn lasts exactly one step.
  std::memset(s.pressed, 0, sizeof s.pressed);
  std::memset(s.released, 0, sizeof s.released);
  std::memset(s.wheelUp, 0, sizeof s.wheelUp);
  std::memset(s.wheelDown, 0, sizeof s.wheelDown);
  std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
  std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
  // Playback replaces the whole step: live messages are not polled, so their flags stay in the
  // live state, and gamepads and virtual keys are not updated.
  if (IO_PlayingBack()) {
    PlaybackFrame();
    return;
  }
  // The poll fills keys and buttons first, so the gamepad and virtual-key updates after it can add
  // their flags on top before the record is taken.
  IO_PollLive();
  Gamepad_Update();
  IO_UpdateVirtualKeys();
  if (IO_Recording()) RecordFrame();
}

bool IO_Recording() {
  const InputRecordFile& r = g_io.input.recordFile;
  return r.record && r.file != nullptr;
}

bool IO_PlayingBack() {
  const InputRecordFile& r = g_io.input.recordFile;
  return r.playback && r.file != nullptr;
}

void IO_PollLive() {
  InputState& s = g_io.input.step;
  InputMessageState& live = g_io.input.live;
  // On the first poll the live state starts as a copy of the step state, so whatever the step
  // state held beforehand survives the copy back below. Only device 0's button row is copied,
  // since live has no other.
  if (live.firstPoll) {
    std::memcpy(live.keyboardString, s.keyboardString, sizeof live.keyboardString);
    live.keyboardString[kInputStringMax] = 0;
    live.stringLength = StringLength(live.keyboardString);
    live.keyboardLastKey = s.keyboardLastKey;
    live.keyboardLastChar = s.keyboardLastChar;
    std::memcpy(live.down, s.down, sizeof live.down);
    std::memcpy(live.released, s.released, sizeof live.released);
    std::memcpy(live.pressed, s.pressed, sizeof live.pressed);
    live.mouseButton = s.mouseButton[0];
    live.mouseLastButton = s.mouseLastButton[0];
    for (int32_t b = 0; b < kInputButtons; ++b) {
      live.buttonDown[b] = s.buttonDown[b];
      live.buttonPressed[b] = s.buttonPressed[b];
      live.buttonReleased[b] = s.buttonReleased[b];
    }
    live.wheelUp = s.wheelUp[0];
    live.wheelDown = s.wheelDown[0];
    live.firstPoll = false;
  }

  int32_t cx = 0, cy = 0;
  const OS_DisplaySource* display = OS_GetDisplaySource();
  // Without a display source, or when reading the cursor fails, the cursor keeps its previous
  // position.
  if (display != nullptr && display->getCursor(&cx, &cy)) {
    s.cursorX = cx;
    s.cursorY = cy;
  }

  // Device 0's raw mouse and the window mouse both take the window position, and pointer 0 follows
  // it.
  s.rawMouseX[0] = s.windowMouseX = live.windowMouseX;
  s.rawMouseY[0] = s.windowMouseY = live.windowMouseY;
  InputPointer& pointer = g_io.input.livePointers.pointers[0];
  pointer.x = live.windowMouseX;
  pointer.y = live.windowMouseY;

  s.keyboardLastChar = live.keyboardLastChar;
  std::memcpy(s.keyboardString, live.keyboardString, sizeof s.keyboardString);
  s.keyboardKey = live.keyboardKey;
  s.keyboardLastKey = live.keyboardLastKey;
  // Down is copied whole, but pressed and released are merged in, so a flag already set in the
  // step state is kept.
  std::memcpy(s.down, live.down, sizeof s.down);
  pointer.last = 0;
  for (int32_t k = 0; k < kInputKeys; ++k) {
    if (live.pressed[k] != 0) s.pressed[k] = 1;
    if (live.released[k] != 0) s.released[k] = 1;
  }

  s.mouseButton[0] = live.mouseButton;
  s.mouseLastButton[0] = live.mouseLastButton;
  for (int32_t b = 0; b < kInputButtons; ++b) {
    // Only device 0's row (slots 0..kInputButtons - 1) is fed from the live state.
    s.buttonDown[b] = live.buttonDown[b];
    if (live.buttonPressed[b] != 0) s.buttonPressed[b] = 1;
    if (live.buttonReleased[b] != 0) s.buttonReleased[b] = 1;
  }
  s.wheelUp[0] = live.wheelUp;
  s.wheelDown[0] = live.wheelDown;

  // The live edge flags are consumed here, so each press or release reaches exactly one step.
  std::memset(live.pressed, 0, sizeof live.pressed);
  std::memset(live.released, 0, sizeof live.released);
  live.wheelUp = live.wheelDown = 0;
  std::memset(live.buttonPressed, 0, sizeof live.buttonPressed);
  std::memset(live.buttonReleased, 0, sizeof live.buttonReleased);
}

// Clears the keyboard string, the keys and device 0's mouse in both states; the key map and the
// other devices are untouched.
void IO_Clear() {
  InputState& s = g_io.input.step;
  InputMessageState& live = g_io.input.live;
  s.keyboardString[0] = 0;
  live.keyboardString[0] = 0;
  live.stringLength = 0;
  ClearKeyState(s);
  ClearKeyState(live);
  ClearStepDevice(s, 0);
  ClearLiveMouse(live);
}

// Replacing the record options drops the file handle and both flags; replacing the table sets its
// count to 0, so MakeVirtualKeyTable rebuilds it at the next init.
void IO_Quit() {
  Gamepad_Quit();
  g_io.input.recordFile = InputRecordFile{};
  g_io.input.virtualKeys = VirtualKeyTable{};
}

// The step block is a snapshot: IO_UpdateVirtualKeys clears touching flags in it, not in the live
// pointers.
void IO_CopyPointerBlock() { g_io.input.stepPointers = g_io.input.livePointers; }

// ---- Queries and setters ----

bool IO_KeyDown(int32_t key) { return ValidKey(key) && g_io.input.step.down[key] != 0; }

bool IO_KeyPressed(int32_t key) { return ValidKey(key) && g_io.input.step.pressed[key] != 0; }

bool IO_KeyReleased(int32_t key) { return ValidKey(key) && g_io.input.step.released[key] != 0; }

// Clearing the live state too keeps the next poll from copying the key's down flag back.
void IO_ClearKey(int32_t key) {
  if (!ValidKey(key)) return;
  g_io.input.step.down[key] = g_io.input.step.pressed[key] = g_io.input.step.released[key] = 0;
  g_io.input.live.down[key] = g_io.input.live.pressed[key] = g_io.input.live.released[key] = 0;
}

void IO_ClearKeys() {
  ClearKeyState(g_io.input.step);
  ClearKeyState(g_io.input.live);
}

int32_t IO_GetKey() { return g_io.input.step.keyboardKey; }

int32_t IO_GetLastKey() { return g_io.input.step.keyboardLastKey; }

char16_t IO_GetLastChar() { return g_io.input.step.keyboardLastChar; }

// Writes the step state only; the next poll takes the current key from the live state again.
void IO_SetKey(int32_t code) {
  if (ValidKey(code)) g_io.input.step.keyboardKey = code;
}

// Not range-checked. The live current key is cleared, so from the next poll on the current key
// reads 0 until a key goes down.
void IO_SetLastKey(int32_t code) {
  g_io.input.step.keyboardLastKey = code;
  g_io.input.live.keyboardLastKey = code;
  g_io.input.live.keyboardKey = 0;
}

void IO_SetLastChar(char16_t character) {
  g_io.input.step.keyboardLastChar = character;
  g_io.input.live.keyboardLastChar = character;
}

// Converts the step string into one shared buffer, so the pointer returned holds only until the
// next call. Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
// as four bytes.
const char* IO_GetKeyboardString() {
  const char16_t* text = g_io.input.step.keyboardString;
  char* out = g_io.input.keyboardStringUtf8;
  for (int32_t i = 0; i < kInputStringMax && text[i] != 0; ++i) {
    uint32_t cp = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < kInputStringMax && IsLowSurrogate(text[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      cp = 0xFFFD;
    }
    EncodeUtf8(&out, cp);
  }
  *out = '\0';
  return g_io.input.keyboardStringUtf8;
}

// Decodes `text` until its end or until a code point no longer fits in kInputStringMax units; a
// pair is never split. Null gives an empty string. The live copy and its length are set too, so
// later typing appends to it.
void IO_SetKeyboardString(const char* text) {
  InputState& s = g_io.input.step;
  InputMessageState& live = g_io.input.live;
  int32_t length = 0;
  if (text != nullptr) {
    while (*text != '\0') {
      const uint32_t cp = Utf8DecodeCodePoint(&text);
      if (!AppendUnits(s.keyboardString, &length, kInputStringMax, cp)) break;
    }
  }
  s.keyboardString[length] = 0;
  std::memcpy(live.keyboardString, s.keyboardString, sizeof live.keyboardString);
  live.stringLength = length;
}

void IO_ClearKeyboardString() {
  g_io.input.step.keyboardString[0] = 0;
  g_io.input.live.keyboardString[0] = 0;
  g_io.input.live.stringLength = 0;
}

int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? g_io.input.step.mouseButton[device] : 0; }

int32_t IO_GetMouseLastButton(int32_t device) {
  return ValidDevice(device) ? g_io.input.step.mouseLastButton[device] : 0;
}

// Writes the step state only; for device 0 the next poll overwrites it from the live state.
void IO_SetMouseButton(int32_t button, int32_t device) {
  if (ValidButton(button) && ValidDevice(device)) g_io.input.step.mouseButton[device] = button;
}

void IO_SetMouseLastButton(int32_t button, int32_t device) {
  if (ValidButton(button) && ValidDevice(device)) g_io.input.step.mouseLastButton[device] = button;
}

bool IO_DeviceButtonDown(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && g_io.input.step.buttonDown[ButtonSlot(button, device)] != 0;
}

bool IO_DeviceButtonPressed(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && g_io.input.step.buttonPressed[ButtonSlot(button, device)] != 0;
}

bool IO_DeviceButtonReleased(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && g_io.input.step.buttonReleased[ButtonSlot(button, device)] != 0;
}

bool IO_WheelUp(int32_t device) { return ValidDevice(device) && g_io.input.step.wheelUp[device] != 0; }

bool IO_WheelDown(int32_t device) { return ValidDevice(device) && g_io.input.step.wheelDown[device] != 0; }

int32_t IO_GetRawMouseX(int32_t device) { return ValidDevice(device) ? g_io.input.step.rawMouseX[device] : 0; }

int32_t IO_GetRawMouseY(int32_t device) { return ValidDevice(device) ? g_io.input.step.rawMouseY[device] : 0; }

// The live state has only device 0's row, so other devices are cleared in the step state alone.
void IO_ClearButton(int32_t button, int32_t device) {
  if (!ValidButton(button) || !ValidDevice(device)) return;
  const int32_t slot = ButtonSlot(button, device);
  InputState& s = g_io.input.step;
  s.buttonDown[slot] = s.buttonPressed[slot] = s.buttonReleased[slot] = 0;
  if (device == 0) {
    InputMessageState& live = g_io.input.live;
    live.buttonDown[button - 1] = live.buttonPressed[button - 1] = live.buttonReleased[button - 1] = 0;
  }
}

void IO_ClearDevice(int32_t device) {
  if (!ValidDevice(device)) return;
  ClearStepDevice(g_io.input.step, device);
  if (device == 0) ClearLiveMouse(g_io.input.live);
}

// A key outside the range is returned unchanged, and the handlers then reject it; a mapped value
// may itself be out of range.
int32_t IO_MapKey(int32_t key) { return ValidKey(key) ? g_io.input.step.keyMap[key] : key; }

void IO_SetKeyMap(int32_t key, int32_t code) {
  if (ValidKey(key)) g_io.input.step.keyMap[key] = code;
}

void IO_ResetKeyMap() {
  for (int32_t k = 0; k < kInputKeys; ++k) g_io.input.step.keyMap[k] = k;
}

// ---- Virtual keys ----

void IO_ClearVirtualKeys() {
  // Every entry becomes free; positions, keys and the count stay as they were.
  for (VirtualKey& key : g_io.input.virtualKeys.keys) key.flags = 0;
}

const VirtualKeyTable& IO_VirtualKeys() { return g_io.input.virtualKeys; }

// The first free entry in table order, or null when every entry is in use.
VirtualKey* IO_FindFreeVirtualKey() {
  VirtualKeyTable& table = g_io.input.virtualKeys;
  for (int32_t i = 0; i < table.count; ++i) {
    if (table.keys[i].flags == 0) return &table.keys[i];
  }
  return nullptr;
}

// Keeps the entry's own index and resets every other field, so the key starts in use but not
// visible. Answers its position in the table, or -1 when the table is full.
int32_t IO_AddVirtualKey(int32_t left, int32_t top, int32_t width, int32_t height, int32_t key) {
  VirtualKey* free = IO_FindFreeVirtualKey();
  if (free == nullptr) return -1;
  const uint16_t slot = free->index;
  *free = VirtualKey{};
  free->flags = kVirtualKeyInUse;
  free->index = slot;
  free->left = left;
  free->top = top;
  // The sum is taken in 64 bits; the right and bottom edges are exclusive in the hit test.
  // Example: left 10 and width 20 give right 30, so x = 29 hits and x = 30 does not.
  free->right = static_cast<int32_t>(static_cast<int64_t>(left) + width);
  free->bottom = static_cast<int32_t>(static_cast<int64_t>(top) + height);
  free->width = width;
  free->height = height;
  free->key = key;
  return static_cast<int32_t>(free - g_io.input.virtualKeys.keys);
}

void IO_DeleteVirtualKey(int32_t slot) {
  // An out-of-range slot is ignored.
  if (slot >= 0 && slot < g_io.input.virtualKeys.count) g_io.input.virtualKeys.keys[slot].flags = 0;
}

void IO_SetVirtualKeyVisible(int32_t slot, bool visible) {
  if (slot < 0 || slot >= g_io.input.virtualKeys.count) return;
  VirtualKey& key = g_io.input.virtualKeys.keys[slot];
  // Visibility changes only for an entry in use.
  if ((key.flags & kVirtualKeyInUse) == 0) return;
  key.flags = static_cast<uint16_t>(visible ? key.flags | kVirtualKeyVisible : key.flags & ~kVirtualKeyVisible);
}

namespace {

// A named constant's value as a whole number; 0 when there is none.
int32_t ConstantNamed(const char* name) {
  const ScriptValue* value = FindConstant(name);
  // A missing constant, or one that is not a real, gives 0; a real is truncated.
  return value != nullptr && value->Kind() == VALUE_REAL ? num::TruncInt32(value->real) : 0;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// "VK_" names a constant, while "MB_" or leading white space means no key. Otherwise the first
// byte is the key code, so "A" gives 65 and "AB" also gives 65.
int32_t OptionKey(const char* text) {
  if (StartsWith(text, "VK_")) return ConstantNamed(text);
  if (StartsWith(text, "MB_") || std::isspace(static_cast<unsigned char>(text[0])) != 0) return 0;
  return static_cast<unsigned char>(text[0]);
}

int32_t OptionButton(const char* text) { return StartsWith(text, "MB_") ? ConstantNamed(text) : 0; }

// With no GUI space source installed, window coordinates map unchanged onto a space the size of
// the display.
GuiSpace DefaultGuiSpace() {
  GuiSpace space{};
  space.fromWindow = MatrixIdentity();
  int32_t width = 0, height = 0;
  GR_GetDisplaySize(&width, &height);
  space.width = static_cast<float>(width);
  space.height = static_cast<float>(height);
  return space;
}

GuiSpace CurrentGuiSpace() {
  return g_ioProcess.guiSpace != nullptr ? g_ioProcess.guiSpace() : DefaultGuiSpace();
}

// Sets the step flag of a key or device 0's button: the touch begins (pressed), goes on (down)
// or has ended (released).
void TouchFlags(const VirtualKey& key, bool touched, bool was) {
  // A key code takes precedence over a button; an entry with neither, or with one out of range,
  // sets nothing.
  InputState& s = g_io.input.step;
  uint8_t* down = nullptr;
  uint8_t* pressed = nullptr;
  uint8_t* released = nullptr;
  if (key.key != 0) {
    if (!ValidKey(key.key)) return;
    down = &s.down[key.key];
    pressed = &s.pressed[key.key];
    released = &s.released[key.key];
  } else if (key.button != 0) {
    if (!ValidButton(key.button)) return;
    const int32_t slot = ButtonSlot(key.button, 0);
    down = &s.buttonDown[slot];
    pressed = &s.buttonPressed[slot];
    released = &s.buttonReleased[slot];
  } else {
    return;
  }
  // Flags are only set, never cleared. The first touched step sets pressed only, down is set from
  // the second touched step on, and the step after the touch ends sets released.
  if (touched && !was) *pressed = 1;
  if (touched && was) *down = 1;
  if (was && !touched) *released = 1;
}

}  // namespace

void IO_SetGuiSpaceSource(GuiSpaceSource source) { g_ioProcess.guiSpace = source; }

// Reads sections IO_BUTTON_0 up to NUM_BUTTONS - 1, each into the next free entry, so entries
// already in use are kept. Each loaded key is in use but not visible, keeps its index, and its
// right and bottom edges wrap on overflow.
void IO_ReadVirtualButtons(IniFile& ini) {
  MakeVirtualKeyTable();
  VirtualKeyTable& table = g_io.input.virtualKeys;
  const int32_t count = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  table.texture = ini.ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", "");
  for (int32_t i = 0; i < count; ++i) {
    VirtualKey* key = IO_FindFreeVirtualKey();
    if (key == nullptr) break;  // every later button would be skipped too
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    key->left = ini.ReadInt(section, "X", 0);
    key->top = ini.ReadInt(section, "Y", 0);
    key->width = ini.ReadInt(section, "W", 0);
    key->height = ini.ReadInt(section, "H", 0);
    key->right = num::WrapAdd32(key->left, key->width);
    key->bottom = num::WrapAdd32(key->top, key->height);
    key->u = ini.ReadInt(section, "U", 0);
    key->v = ini.ReadInt(section, "V", 0);
    key->key = OptionKey(ini.ReadString(section, "KEY", ""));
    key->button = OptionButton(ini.ReadString(section, "BUTTON", ""));
    key->flags = kVirtualKeyInUse;
  }
}

// Only the first min(count, kVirtualKeyTouchSlots) entries can be hit, one mask bit each. Each
// touching step pointer is mapped through the GUI matrix, tested against every in-use rectangle,
// and then has its flags cleared. Comparing this step's mask with the previous one gives pressed,
// down and released.
void IO_UpdateVirtualKeys() {
  VirtualKeyTable& table = g_io.input.virtualKeys;
  const int32_t slots = std::min(table.count, kVirtualKeyTouchSlots);
  bool anyTouch = false;
  // The high bit of a pointer's flags marks it as touching.
  for (const InputPointer& pointer : g_io.input.stepPointers.pointers) anyTouch |= (pointer.flags & 0x80000000u) != 0;
  uint32_t mask = 0;
  if (anyTouch) {
    const Matrix m = CurrentGuiSpace().fromWindow;
    for (InputPointer& pointer : g_io.input.stepPointers.pointers) {
      if ((pointer.flags & 0x80000000u) == 0) continue;
      const float px = static_cast<float>(pointer.x), py = static_cast<float>(pointer.y);
      // Row-vector transform: x' = px*m00 + py*m10 + m30, truncated. With the identity matrix,
      // pointer (15, 5) hits a key with left 10, right 30, top 0 and bottom 10.
      const int32_t x = num::TruncInt32(px * m.At(0, 0) + py * m.At(1, 0) + m.At(3, 0));
      const int32_t y = num::TruncInt32(px * m.At(0, 1) + py * m.At(1, 1) + m.At(3, 1));
      for (int32_t i = 0; i < slots; ++i) {
        const VirtualKey& key = table.keys[i];
        if ((key.flags & kVirtualKeyInUse) != 0 && key.left <= x && x < key.right && key.top <= y && y < key.bottom) {
          mask |= 1u << i;
        }
      }
      // Clearing the flags consumes the touch, so the same pointer is not counted again until the
      // block is copied from the live pointers.
      pointer.flags = 0;
    }
  }
  // Runs even when nothing touches, so keys touched in the previous step still get their released
  // flag.
  for (int32_t i = 0; i < slots; ++i) {
    const VirtualKey& key = table.keys[i];
    if ((key.flags & kVirtualKeyInUse) == 0) continue;
    TouchFlags(key, (mask >> i & 1u) != 0, (table.previousMask >> i & 1u) != 0);
  }
  table.previousMask = mask;
}

void IO_DrawVirtualKeys() {
  const VirtualKeyTable& table = g_io.input.virtualKeys;
  int32_t visible = 0;
  // Counted first, because the vertex allocation needs all six vertices of every visible key at
  // once.
  for (int32_t i = 0; i < table.count; ++i) visible += (table.keys[i].flags & kVirtualKeyVisible) != 0 ? 1 : 0;
  if (visible == 0) return;
  DebugOverlay_BeginDraw();
  auto* v = static_cast<TexturedVertex*>(
      AllocVerts(static_cast<int32_t>(D3DPT_TRIANGLELIST), nullptr, kVertexSizeTextured, visible * 6));
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  GR_GetApplicationPosition(&left, &top, &right, &bottom);
  int32_t displayWidth = 0, displayHeight = 0;
  GR_GetDisplaySize(&displayWidth, &displayHeight);
  const GuiSpace gui = CurrentGuiSpace();
  // GUI coordinates are scaled into the display less equal margins on both sides. Example: display
  // width 1000, left 100 and GUI width 400 give a scale of 2, so key.left 10 lands at 100 + 20 =
  // 120.
  const float scaleX = static_cast<float>(displayWidth - 2 * left) / gui.width;
  const float scaleY = static_cast<float>(displayHeight - 2 * top) / gui.height;
  const auto screenX = [&](int32_t x) { return static_cast<float>(left) + static_cast<float>(x) * scaleX; };
  const auto screenY = [&](int32_t y) { return static_cast<float>(top) + static_cast<float>(y) * scaleY; };
  for (int32_t i = 0; i < table.count; ++i) {
    const VirtualKey& key = table.keys[i];
    if ((key.flags & kVirtualKeyVisible) == 0) continue;
    const float x0 = screenX(key.left), y0 = screenY(key.top), x1 = screenX(key.right), y1 = screenY(key.bottom);
    // Two triangles per key, (x0,y0)-(x1,y0)-(x1,y1) and (x1,y1)-(x0,y1)-(x0,y0), drawn white at
    // depth 0.5 with zero texture coordinates.
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (const auto& c : corners) *v++ = TexturedVertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
  }
  DebugOverlay_EndDraw();
}

namespace {

// First word of a saved block; LoadVirtualKeys refuses any block that does not start with it.
constexpr int32_t kVirtualKeyMarker = 851;
// A saved record: two s16 and ten s32.
constexpr int64_t kSavedVirtualKeyBytes = 2 * 2 + 10 * 4;

}  // namespace

// Layout: marker, count, then for each entry flags and index as s16 followed by ten s32 in this
// order, which LoadVirtualKeys reads back in the same order. The texture and the previous touch
// mask are not saved.
void SaveVirtualKeys(IBuffer* buffer) {
  BufferWriter out(buffer);
  const VirtualKeyTable& table = g_io.input.virtualKeys;
  out.S32(kVirtualKeyMarker);
  out.S32(table.count);
  for (int32_t i = 0; i < table.count; ++i) {
    const VirtualKey& k = table.keys[i];
    out.S16(k.flags);
    out.S16(k.index);
    for (int32_t word : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button}) out.S32(word);
  }
}

bool LoadVirtualKeys(BufferReader& in) {
  if (in.S32() != kVirtualKeyMarker) return false;
  const int32_t count = in.Count(kSavedVirtualKeyBytes);
  if (!in.Ok()) return false;
  // The records go into a copy, so a failed read leaves the table unchanged; entries beyond the
  // saved count keep their current values.
  VirtualKeyTable loaded = g_io.input.virtualKeys;
  for (int32_t i = 0; i < count; ++i) {
    // Records past the table's are read and dropped, so that what follows the block is in place.
    VirtualKey dropped;
    VirtualKey& k = i < kVirtualKeyCount ? loaded.keys[i] : dropped;
    k.flags = static_cast<uint16_t>(in.S16());
    k.index = static_cast<uint16_t>(in.S16());
    for (int32_t* word : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button}) {
      *word = in.S32();
    }
  }
  // A read that failed anywhere in the records rejects the whole block.
  if (!in.Ok()) return false;
  // Saved records beyond the table's capacity were read but do not count.
  loaded.count = std::min(count, kVirtualKeyCount);
  g_io.input.virtualKeys = loaded;
  return true;
}
