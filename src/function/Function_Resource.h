// The resource built-ins: one registration routine over the families of every resource kind.
#pragma once

#include <cstdint>

// Registers this group's built-ins in their fixed order (their call numbers follow from it): the
// sprite, background, sound, font, script, path, time-line, object and room families, then
// asset_get_index and asset_get_type.
void RegisterResourceFunctions();

// The families kept in files of their own, each registering its built-ins in its table's order.
void RegisterSpriteFunctions();      // function/Function_Sprite.cpp
void RegisterBackgroundFunctions();  // function/Function_Background.cpp
void RegisterFontFunctions();        // function/Function_Font.cpp
void RegisterScriptFunctions();      // function/Function_Object.cpp
void RegisterPathFunctions();        // function/Function_Path.cpp
void RegisterTimeLineFunctions();    // function/Function_Object.cpp
void RegisterObjectFunctions();      // function/Function_Object.cpp
void RegisterRoomFunctions();        // function/Function_Room.cpp

// The kind codes asset_get_type answers.
constexpr int32_t kAssetObject = 0;
constexpr int32_t kAssetSprite = 1;
constexpr int32_t kAssetSound = 2;
constexpr int32_t kAssetRoom = 3;
constexpr int32_t kAssetBackground = 4;
constexpr int32_t kAssetPath = 5;
constexpr int32_t kAssetScript = 6;
constexpr int32_t kAssetFont = 7;
constexpr int32_t kAssetTimeLine = 8;

// The first resource named `name` (exactly, case and all), searching objects, sprites, legacy
// sounds, audio-engine sounds, backgrounds, paths, fonts, time lines, scripts and rooms in that
// order: its index, with its kind code in `*kind` when given. -1, and kind -1, when none is (also
// for null). The compiler's constant lookup searches through it (installed at start-up).
int32_t Resource_FindByName(const char* name, int32_t* kind = nullptr);

// Marks every instance of the current room, active or deactivated, whose sprite is `sprite` for
// its bounding box to be recomputed (after a sprite's origin, box mode, box or precise flag
// changed). Nothing without a current room.
void InvalidateSpriteInstanceBounds(int32_t sprite);
