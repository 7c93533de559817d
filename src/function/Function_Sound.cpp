#include "function/Function_Sound.h"

#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "function/Function_Steam.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"

namespace {

// Ids, counts and flags are the argument rounded, halves to even; another kind than a number
// names nothing (RoundIdOrNaN). Priorities and places are narrowed to single precision.
using Id = RoundIdOrNaN;
using F = Single;

// audio_play_sound(sound, priority, loop): strict (three reals); -1 until the check passes.
void AudioPlaySound(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (!CheckArgumentKinds(argc, args, {VALUE_REAL, VALUE_REAL, VALUE_REAL})) return;
  SetReal(result, Audio_PlaySimpleSound(Arg<Id>(argc, args, 0), Arg<F>(argc, args, 1), Arg<Id>(argc, args, 2)));
}

int32_t AudioPlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                         int32_t loop, float priority) {
  return Audio_PlaySoundAt(sound, x, y, z, reference, maximum, factor, loop, priority);
}

void AudioStopAll() { Audio_StopAll(false); }

constexpr BuiltinSpec kSoundFunctions[] = {
    Bind<"audio_system", &Audio_IsActive>(),
    Bind<"audio_channel_num", &Audio_SetChannelCount, Id>(),
    {"audio_play_sound", AudioPlaySound, 3},
    Bind<"audio_play_sound_at", &AudioPlaySoundAt, Id, F, F, F, F, F, F, Id, F>(),
    Bind<"audio_stop_sound", &Audio_StopSound, Id>(),
    Bind<"audio_pause_sound", &Audio_PauseSound, Id>(),
    Bind<"audio_resume_sound", &Audio_ResumeSound, Id>(),
    Bind<"audio_stop_all", &AudioStopAll>(),
    Bind<"audio_pause_all", &Audio_PauseAll>(),
    Bind<"audio_resume_all", &Audio_ResumeAll>(),
    Bind<"audio_exists", &Audio_Exists, Id>(),
    Bind<"audio_is_playing", &Audio_IsPlaying, Id>(),
    Bind<"audio_is_paused", &Audio_IsPaused, Id>(),
    Bind<"audio_group_load", &AudioGroup_LoadFile, Id>(),
    Bind<"audio_group_unload", &AudioGroup_Unload, Id>(),
    Bind<"audio_group_is_loaded", &AudioGroup_IsLoaded, Id>(),
    Bind<"audio_group_load_progress", &AudioGroup_GetProgress, Id>(),
    Bind<"audio_group_name", &AudioGroup_GetName, Id>(),
    Bind<"audio_group_stop_all", &Audio_StopGroupVoices, Id>(),
};

}  // namespace

void RegisterSoundFunctions() { RegisterBuiltinTable(kSoundFunctions); }
