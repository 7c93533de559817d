// The resource group's registration routine, the legacy sound resource built-ins, the asset
// lookups and the name search they share with the compiler's constant lookup.
#include "function/Function_Resource.h"

#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "code/Code_Constant.h"
#include "code/Code_Function.h"
#include "code/Script_Main.h"
#include "font/Font_Main.h"
#include "function/Function_Args.h"
#include "object/Object_Class.h"
#include "option/Option_Main.h"
#include "path/Path_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Main.h"
#include "room/Room_State.h"
#include "sound/Audio_Main.h"
#include "sound/CSound.h"
#include "sprite/Sprite_Main.h"
#include "timeline/TimeLine_Main.h"
#include "variable/Instance_Class.h"

namespace {

// ---- Sounds (the legacy sound table; most do nothing while the audio engine is chosen) ----

bool NewAudio() { return g_Options.UseNewAudio; }

bool SoundExists(int32_t index) { return NewAudio() ? Audio_Exists(index) : Sound_Exists(index); }

// The name (an owned copy), or "<undefined>".
void SoundGetName(ScriptValue* result, int32_t index) {
  result->str = Sound_GetName(index);
  result->kind = VALUE_STRING;
}

// A field of the sound; -1 when Sound_Exists fails.
template <int32_t (*Field)(const CSound&)>
double SoundField(int32_t index) {
  const CSound* sound = Sound_Exists(index) ? Sound_Data(index) : nullptr;
  return sound != nullptr ? Field(*sound) : -1.0;
}
int32_t KindOf(const CSound& s) { return s.m_kind; }
int32_t PreloadOf(const CSound& s) { return s.m_preload ? 1 : 0; }

// A change of the sound's hardware; nothing with the audio engine or for a sound that is not there.
template <void (*Change)(CSound&)>
void SoundHardware(int32_t index) {
  CSound* sound = NewAudio() || !Sound_Exists(index) ? nullptr : Sound_Data(index);
  if (sound != nullptr) Change(*sound);
}
void Release(CSound& s) { s.ReleaseHardware(); }
void Prepare(CSound& s) { s.PrepareHardware(); }

// The new index or -1; nothing (the result stays 0) with the audio engine.
void SoundAdd(ScriptValue* result, const char* fileName, int32_t kind, bool preload) {
  if (!NewAudio()) SetReal(result, Sound_Add(fileName, kind, preload));
}

void SoundReplace(ScriptValue* result, int32_t index, const char* fileName, int32_t kind, bool preload) {
  if (NewAudio()) return;
  if (!Sound_Exists(index)) {
    ReportRuntimeError("Trying to replace non-existing sound.", false);
    return;
  }
  SetReal(result, Sound_Replace(index, fileName, kind, preload) ? 1.0 : 0.0);
}

void SoundDelete(ScriptValue* result, int32_t index) {
  if (NewAudio()) return;
  if (!Sound_Exists(index)) {
    ReportRuntimeError("Trying to delete non-existing sound.", false);
    return;
  }
  SetReal(result, Sound_Delete(index) ? 1.0 : 0.0);
}

// ---- Asset lookups ----

// The one string argument's text, or null unless exactly one argument with text was passed.
const char* AssetName(int32_t argc, const ScriptValue* args) {
  return argc == 1 ? Arg<Text>(argc, args, 0) : nullptr;
}

void AssetGetIndex(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (const char* name = AssetName(argc, args)) ResolveConstant(name, result);
}

void AssetGetType(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t kind = -1;
  if (const char* name = AssetName(argc, args)) Resource_FindByName(name, &kind);
  SetReal(result, kind);
}

// Short names for the rules of the tables below.
using I = RoundFromReal;

// In registration order, which fixes the call numbers.
constexpr BuiltinSpec kSoundFunctions[] = {
    Bind<"sound_name", &SoundGetName, Result, I>(),
    Bind<"sound_exists", &SoundExists, I>(),
    Bind<"sound_get_name", &SoundGetName, Result, I>(),
    Bind<"sound_get_kind", &SoundField<KindOf>, I>(),
    Bind<"sound_get_preload", &SoundField<PreloadOf>, I>(),
    Bind<"sound_discard", &SoundHardware<Release>, I>(),
    Bind<"sound_restore", &SoundHardware<Prepare>, I>(),
    Bind<"sound_add", &SoundAdd, Result, Text, I, Flag>(),
    Bind<"sound_replace", &SoundReplace, Result, I, Text, I, Flag>(),
    Bind<"sound_delete", &SoundDelete, Result, I>(),
};

constexpr BuiltinSpec kAssetFunctions[] = {
    {"asset_get_index", AssetGetIndex, 1},
    {"asset_get_type", AssetGetType, 1},
};

// The search order of a resource name, with each kind's code.
struct ResourceFinder {
  int32_t (*find)(const char* name);
  int32_t kind;
};
constexpr ResourceFinder kFinders[] = {
    {Object_FindByName, kAssetObject},         {Sprite_FindByName, kAssetSprite},
    {Sound_Find, kAssetSound},                 {Audio_FindSoundByName, kAssetSound},
    {Background_FindByName, kAssetBackground}, {Path_FindByName, kAssetPath},
    {Font_FindByName, kAssetFont},             {TimeLine_FindByName, kAssetTimeLine},
    {Script_FindByName, kAssetScript},         {Room_FindByName, kAssetRoom},
};

}  // namespace

void RegisterResourceFunctions() {
  RegisterSpriteFunctions();
  RegisterBackgroundFunctions();
  RegisterBuiltinTable(kSoundFunctions);
  RegisterFontFunctions();
  RegisterScriptFunctions();
  RegisterPathFunctions();
  RegisterTimeLineFunctions();
  RegisterObjectFunctions();
  RegisterRoomFunctions();
  RegisterBuiltinTable(kAssetFunctions);
}

int32_t Resource_FindByName(const char* name, int32_t* kind) {
  for (const ResourceFinder& finder : kFinders) {
    const int32_t index = finder.find(name);
    if (index >= 0) {
      if (kind != nullptr) *kind = finder.kind;
      return index;
    }
  }
  if (kind != nullptr) *kind = -1;
  return -1;
}

void InvalidateSpriteInstanceBounds(int32_t sprite) {
  CRoom* room = g_room.run.current;
  if (room == nullptr) return;
  for (const ActiveList* list : {&room->m_Active, &room->m_Deactivated}) {
    for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_next) {
      if (instance->i_spriteindex == sprite) instance->i_bboxdirty = 1;
    }
  }
}
