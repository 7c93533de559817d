#include "function/Function_Sound.h"

#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "function/Function_Steam.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Queue.h"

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

// A strict row: the count must be the number of kinds and every argument of its kind, else "Illegal argument count" or "Illegal
// argument type" and nothing more. With kFailFirst the result is -1 until the check passes.
template <auto Func, bool kFailFirst, ValueKind... Kinds>
struct Strict {
  template <typename... Rules>
  static void Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
    if (kFailFirst) SetReal(result, -1.0);
    if (!CheckArgumentKinds(argc, args, {Kinds...})) return;
    builtin_detail::Adapter<Func, Rules...>(result, self, other, argc, args);
  }
};
constexpr ValueKind R = VALUE_REAL;

template <auto Func, bool kFailFirst, typename... Rules>
constexpr BuiltinSpec StrictReals(const char* name) {
  return {name, &Strict<Func, kFailFirst, (static_cast<void>(sizeof(Rules)), R)...>::template Call<Rules...>,
          static_cast<int32_t>(sizeof...(Rules))};
}

int32_t AudioCreateStream(const char* name) { return Audio_CreateStream(name); }
// A sync group loops for any argument but 0.
int32_t AudioCreateSyncGroup(double loop) { return Audio_CreateSyncGroup(loop != 0.0); }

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
    Bind<"audio_sound_gain", &Audio_SetSoundGain, Id, F, Id>(),
    Bind<"audio_group_load", &AudioGroup_LoadFile, Id>(),
    Bind<"audio_group_unload", &AudioGroup_Unload, Id>(),
    Bind<"audio_group_is_loaded", &AudioGroup_IsLoaded, Id>(),
    Bind<"audio_group_load_progress", &AudioGroup_GetProgress, Id>(),
    Bind<"audio_group_name", &AudioGroup_GetName, Id>(),
    Bind<"audio_group_stop_all", &Audio_StopGroupVoices, Id>(),
    StrictReals<&Audio_CreateBufferSound, true, Id, Id, Id, Id, Id, Id>("audio_create_buffer_sound"),
    Bind<"audio_free_buffer_sound", &Audio_FreeBufferSound, Id>(),
    StrictReals<&Audio_CreatePlayQueue, true, Id, Id, Id>("audio_create_play_queue"),
    StrictReals<&Audio_QueueSound, false, Id, Id, Id, Id>("audio_queue_sound"),
    StrictReals<&Audio_FreePlayQueue, false, Id>("audio_free_play_queue"),
    {"audio_create_stream", &Strict<&AudioCreateStream, false, VALUE_STRING>::Call<Text>, 1},
    StrictReals<&Audio_DestroyStream, false, Id>("audio_destroy_stream"),
    StrictReals<&AudioCreateSyncGroup, false, Real>("audio_create_sync_group"),
    StrictReals<&Audio_DestroySyncGroup, false, Id>("audio_destroy_sync_group"),
    StrictReals<&Audio_PlayInSyncGroup, false, Id, Id>("audio_play_in_sync_group"),
    StrictReals<&Audio_StartSyncGroup, false, Id>("audio_start_sync_group"),
    StrictReals<&Audio_StopSyncGroup, false, Id>("audio_stop_sync_group"),
    StrictReals<&Audio_PauseSyncGroup, false, Id>("audio_pause_sync_group"),
    StrictReals<&Audio_ResumeSyncGroup, false, Id>("audio_resume_sync_group"),
    StrictReals<&Audio_GetSyncGroupPosition, false, Id>("audio_sync_group_get_track_pos"),
    StrictReals<&Audio_SyncGroupIsPlaying, false, Id>("audio_sync_group_is_playing"),
};

}  // namespace

void RegisterSoundFunctions() { RegisterBuiltinTable(kSoundFunctions); }
