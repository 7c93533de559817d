/*
 * Binds the sound, CD, MCI and audio-engine script built-ins to native calls and registers them as
 * one table. Each row of kSoundFunctions pairs a built-in name with a handler and an argument
 * count. Most rows come from Bind, which takes a native function and one rule type per argument
 * (Id, F, Real, Text, ArgInt) to read and convert that argument. Strict and StrictReals rows first
 * check that the argument count and every argument's kind match before anything is read. The
 * legacy sound_* handlers all go through LegacyOff, so they do nothing while sound is disabled or
 * the audio engine is active. RegisterSoundFunctions hands the table over in row order.
 */
#include "function/Function_Sound.h"

#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "function/Function_Steam.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Queue.h"
#include "code/Code_Error.h"
#include "base/VCL.h"
#include "debug/Debug_State.h"
#include "os/OS_Mci.h"
#include "sound/Sound_CD.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"

namespace {

// Ids, counts and flags are the argument rounded, halves to even; another kind than a number
// names nothing (RoundIdOrNaN). Priorities and places are narrowed to single precision.
using Id = RoundIdOrNaN;
using F = Single;

// audio_play_sound(sound, priority, loop): strict (three reals); -1 until the check passes.
void AudioPlaySound(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is set before the check, so a failed count or kind check returns -1 to the script.
  SetReal(result, -1.0);
  if (!CheckArgumentKinds(argc, args, {VALUE_REAL, VALUE_REAL, VALUE_REAL})) return;
  // The arguments are read only after the check has passed, so all three are present and real. The
  // priority is narrowed to float, while the sound and loop values are rounded.
  SetReal(result, Audio_PlaySimpleSound(Arg<Id>(argc, args, 0), Arg<F>(argc, args, 1), Arg<Id>(argc, args, 2)));
}

// A plain wrapper with the argument order the audio_play_sound_at row reads: sound, x, y, z,
// reference distance, maximum distance, falloff factor, loop, then priority.
int32_t AudioPlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                         int32_t loop, float priority) {
  // The values are forwarded unchanged; the rounding and narrowing already happened in the row's
  // rules.
  return Audio_PlaySoundAt(sound, x, y, z, reference, maximum, factor, loop, priority);
}

// This gives the row a zero-argument native function; Audio_StopAll always receives false from
// here.
void AudioStopAll() { Audio_StopAll(false); }

// A strict row: the count must be the number of kinds and every argument of its kind, else "Illegal argument count" or "Illegal
// argument type" and nothing more. With kFailFirst the result is -1 until the check passes.
template <auto Func, bool kFailFirst, ValueKind... Kinds>
struct Strict {
  // Rules is a separate pack from Kinds, so one Strict type can pair any kind list with any set of
  // reading rules. Call is the function pointer stored in a table row.
  template <typename... Rules>
  static void Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
    // kFailFirst is a compile-time constant. When it is false, a failed check leaves the result as
    // the caller set it.
    if (kFailFirst) SetReal(result, -1.0);
    // CheckArgumentKinds reports the count or type error itself, so a failure here only returns.
    if (!CheckArgumentKinds(argc, args, {Kinds...})) return;
    // Adapter reads each argument with its rule, calls Func, and writes Func's return into the
    // result.
    builtin_detail::Adapter<Func, Rules...>(result, self, other, argc, args);
  }
};
// This short name keeps the pack expansion in StrictReals readable.
constexpr ValueKind R = VALUE_REAL;

template <auto Func, bool kFailFirst, typename... Rules>
constexpr BuiltinSpec StrictReals(const char* name) {
  // The expression (static_cast<void>(sizeof(Rules)), R)... yields one VALUE_REAL per rule, so the
  // kind list always has exactly as many entries as Rules. For example, Id, F, Id becomes {R, R,
  // R}, and the row's count is sizeof...(Rules), which is 3.
  return {name, &Strict<Func, kFailFirst, (static_cast<void>(sizeof(Rules)), R)...>::template Call<Rules...>,
          static_cast<int32_t>(sizeof...(Rules))};
}

// Gives Audio_CreateStream a const char* parameter for the Text rule. Its row uses Strict with
// VALUE_STRING instead of StrictReals, because that helper only produces real kinds.
int32_t AudioCreateStream(const char* name) { return Audio_CreateStream(name); }

// An "int" row's argument: GetArgumentInt (truncated; another kind is reported as a type error).
struct ArgInt {
  using Type = int32_t;
  // A position past argc reads as 0 instead of indexing beyond args.
  static int32_t Read(int32_t argc, const ScriptValue* args, int32_t i) {
    return i < argc ? GetArgumentInt(args, i) : 0;
  }
};

// The older listener built-ins always act on listener 0; the audio_listener_set_* rows take the
// index from the script instead.
void AudioListenerPosition(float x, float y, float z) { Audio_SetListenerPosition(0, x, y, z); }
void AudioListenerVelocity(float x, float y, float z) { Audio_SetListenerVelocity(0, x, y, z); }
void AudioListenerOrientation(float lx, float ly, float lz, float ux, float uy, float uz) {
  Audio_SetListenerOrientation(0, lx, ly, lz, ux, uy, uz);
}
// This is fixed at 1, in line with the single listener 0 that the older rows address.
int32_t AudioListenerCount() { return 1; }
// This passes 0 as the first argument, the same slot that audio_set_master_gain takes as an Id
// from the script.
void AudioMasterGain(float gain) { Audio_SetMasterGain(0, gain); }

// The rows instantiate kAxis as 0 to 5, in the order x, y, z, vx, vy, vz.
template <int32_t kAxis>
float AudioEmitterCoordinate(int32_t emitter) {
  return Audio_GetEmitterCoordinate(emitter, kAxis);
}

// audio_debug: the overlay shows the source view alone (0x10), or nothing.
void AudioDebug(double on) { Debug_SetOverlayFlags(on != 0.0 ? 0x10u : 0u); }
// audio_sync_group_debug: the overlay shows the sync view of that group alone (0x20), or nothing
// for -1.
void AudioSyncGroupDebug(int32_t group) {
  // The group is forwarded even when it is -1, before the overlay flags are set.
  Audio_SetSyncDebugGroup(group);
  // This replaces the whole flag set, so switching it on also clears the 0x10 source view that
  // audio_debug may have set.
  Debug_SetOverlayFlags(group == -1 ? 0u : 0x20u);
}

// The deprecated music rows: a line each, nothing else.
template <const char* kLine>
void Deprecated() {
  // Passing kLine through "%s" keeps any '%' in the text from being read as a format directive.
  DebugConsole->Output("%s", kLine);
}
// Each line is a namespace-scope constexpr array, so it can serve as a const char* template
// argument of Deprecated.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
template <const char* kLine, int32_t kArgs>
constexpr BuiltinSpec DeprecatedRow(const char* name) {
  // The lambda captures nothing, so it converts to the handler pointer type. It ignores its
  // arguments and result, and kArgs only sets the row's declared count.
  return {name, [](ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Deprecated<kLine>(); }, kArgs};
}
// A sync group loops for any argument but 0.
int32_t AudioCreateSyncGroup(double loop) { return Audio_CreateSyncGroup(loop != 0.0); }

// ---- The legacy sound built-ins ----

// Sound off, or the audio engine playing instead: the sound_* built-ins do nothing.
bool LegacyOff() { return g_sound.disabled || g_sound.audio.active; }

// The sound at `index`; null after "Sound does not exist." (not fatal).
CSound* SoundOrReport(int32_t index) {
  // A missing sound is reported as non-fatal, so the script keeps running and the caller sees
  // null.
  CSound* s = Sound_Data(index);
  if (s == nullptr) ReportRuntimeError("Sound does not exist.", false);
  return s;
}

// The sound with its slot prepared, while the built-ins act; null otherwise.
CSound* ActiveSound(int32_t index) {
  // LegacyOff is checked before the lookup, so no "Sound does not exist." report appears while the
  // built-ins are off.
  if (LegacyOff()) return nullptr;
  CSound* s = SoundOrReport(index);
  // GetHardwareSlot's return is dropped here. It is called so that m_slot is prepared before the
  // callers use it.
  if (s != nullptr) s->GetHardwareSlot();
  return s;
}

void SoundPlayWith(int32_t index, bool loop) {
  CSound* s = ActiveSound(index);
  if (s == nullptr) return;
  // The loop flag is the only thing that differs between sound_play and sound_loop.
  Sound_Play(s->m_fileName, s->m_slot, loop);
  // The stored m_volume is reapplied after each start, so a level set by sound_volume carries over
  // to later plays. The final 1 fills the same parameter that sound_fade fills with its time.
  SoundSlot_SetVolume(s->m_slot, s->m_volume, 1);
}
void SoundPlay(int32_t index) { SoundPlayWith(index, false); }
void SoundLoop(int32_t index) { SoundPlayWith(index, true); }

void SoundStop(int32_t index) {
  if (CSound* s = ActiveSound(index)) Sound_Stop(s->m_fileName, s->m_slot);
}

void SoundStopAll() {
  if (!LegacyOff()) Sound_StopAll();
}

// A missing sound gives 0 without a message.
bool SoundIsPlaying(int32_t index) {
  // This uses Sound_Data directly instead of SoundOrReport, so a missing index gives false without
  // a message.
  CSound* s = LegacyOff() ? nullptr : Sound_Data(index);
  // Because of short-circuit evaluation, GetHardwareSlot runs only when the sound exists.
  return s != nullptr && Sound_IsPlaying(s->m_fileName, s->GetHardwareSlot());
}

void SoundVolume(int32_t index, double volume) {
  CSound* s = ActiveSound(index);
  if (s == nullptr) return;
  // The volume is stored so that later sound_play or sound_loop calls restore it.
  s->m_volume = volume;
  SoundSlot_SetVolume(s->m_slot, volume, 1);
}

void SoundFade(int32_t index, double volume, int32_t ms) {
  // The fade does not update m_volume, so the next play goes back to the level last set with
  // sound_volume.
  if (CSound* s = ActiveSound(index)) SoundSlot_SetVolume(s->m_slot, volume, ms);
}

void SoundGlobalVolume(double gain) {
  // The double argument is narrowed to float for the sound layer.
  if (!LegacyOff()) Sound_SetMasterVolume(static_cast<float>(gain));
}

// This accepts its argument and does nothing.
void SoundBackgroundTempo(double) {}
void SoundSetSearchDirectory(const char*) {}

// A row that only checks the sound and prepares its slot; kAlways: also while sound is off or the
// engine is active.
template <bool kAlways>
void CheckSound(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is 0 on every path, whether or not the sound exists.
  SetReal(result, 0.0);
  // kAlways is true only for the velocity, distance and cone rows, which still check the sound
  // while the legacy built-ins are off.
  if (!kAlways && LegacyOff()) return;
  // Only the first argument is read; the others set in the row's count are ignored.
  CSound* s = SoundOrReport(Arg<Id>(argc, args, 0));
  if (s != nullptr) s->GetHardwareSlot();
}

// ---- CD audio and MCI commands ----

int32_t CdTrackLength(int32_t track) { return CD_TrackLength(track); }
// The track numbers arrive already rounded by the row's Id rules.
void CdPlay(int32_t first, int32_t last) { CD_Play(first, last); }
void CdSetPosition(int32_t ms) { CD_SetPosition(ms); }
void CdSetTrackPosition(int32_t ms) { CD_SetTrackPosition(ms); }

// MCI_command: the reply text of any command (256 bytes, reply length 255).
const char* MciCommand(const char* command) {
  // The buffer is static, so the returned pointer stays valid after the return. Each call
  // overwrites the previous reply.
  static char reply[256];
  // The buffer is cleared first, so a command that writes no reply returns empty text instead of
  // the last reply.
  reply[0] = '\0';
  // A null command is sent as an empty string. A length of 255 into 256 bytes leaves room for the
  // terminator.
  Mci_SendString(command != nullptr ? command : "", reply, 255);
  return reply;
}

// The row order gives each built-in its call number, so inserting or reordering rows changes the
// numbers of every later row. The explicit {name, handler, count} rows are handlers that read
// their own arguments.
constexpr BuiltinSpec kSoundFunctions[] = {
    Bind<"sound_play", &SoundPlay, Id>(),
    Bind<"sound_loop", &SoundLoop, Id>(),
    Bind<"sound_stop", &SoundStop, Id>(),
    Bind<"sound_stop_all", &SoundStopAll>(),
    Bind<"sound_isplaying", &SoundIsPlaying, Id>(),
    Bind<"sound_volume", &SoundVolume, Id, Real>(),
    Bind<"sound_fade", &SoundFade, Id, Real, Id>(),
    {"sound_pan", CheckSound<false>, 2},
    Bind<"sound_background_tempo", &SoundBackgroundTempo, Real>(),
    Bind<"sound_global_volume", &SoundGlobalVolume, Real>(),
    Bind<"sound_set_search_directory", &SoundSetSearchDirectory, Text>(),
    {"sound_effect_set", CheckSound<false>, 2},
    {"sound_effect_chorus", CheckSound<false>, 8},
    {"sound_effect_compressor", CheckSound<false>, 7},
    {"sound_effect_echo", CheckSound<false>, 6},
    {"sound_effect_flanger", CheckSound<false>, 8},
    {"sound_effect_gargle", CheckSound<false>, 3},
    {"sound_effect_equalizer", CheckSound<false>, 4},
    {"sound_effect_reverb", CheckSound<false>, 5},
    {"sound_3d_set_sound_position", CheckSound<false>, 4},
    {"sound_3d_set_sound_velocity", CheckSound<true>, 4},
    {"sound_3d_set_sound_distance", CheckSound<true>, 3},
    {"sound_3d_set_sound_cone", CheckSound<true>, 7},
    Bind<"cd_init", &CD_Init>(),
    Bind<"cd_present", &CD_IsPresent>(),
    Bind<"cd_number", &CD_TrackCount>(),
    Bind<"cd_playing", &CD_IsPlaying>(),
    Bind<"cd_paused", &CD_IsPaused>(),
    Bind<"cd_track", &CD_Track>(),
    Bind<"cd_length", &CD_Length>(),
    Bind<"cd_track_length", &CdTrackLength, Id>(),
    Bind<"cd_position", &CD_Position>(),
    Bind<"cd_track_position", &CD_TrackPosition>(),
    Bind<"cd_play", &CdPlay, Id, Id>(),
    Bind<"cd_stop", &CD_Stop>(),
    Bind<"cd_pause", &CD_Pause>(),
    Bind<"cd_resume", &CD_Resume>(),
    Bind<"cd_set_position", &CdSetPosition, Id>(),
    Bind<"cd_set_track_position", &CdSetTrackPosition, Id>(),
    Bind<"cd_open_door", &CD_OpenDoor>(),
    Bind<"cd_close_door", &CD_CloseDoor>(),
    Bind<"MCI_command", &MciCommand, Text>(),
    Bind<"audio_listener_position", &AudioListenerPosition, F, F, F>(),
    Bind<"audio_listener_velocity", &AudioListenerVelocity, F, F, F>(),
    Bind<"audio_listener_orientation", &AudioListenerOrientation, F, F, F, F, F, F>(),
    Bind<"audio_listener_set_position", &Audio_SetListenerPosition, Id, F, F, F>(),
    Bind<"audio_listener_set_velocity", &Audio_SetListenerVelocity, Id, F, F, F>(),
    Bind<"audio_listener_set_orientation", &Audio_SetListenerOrientation, Id, F, F, F, F, F, F>(),
    Bind<"audio_listener_get_data", &Audio_GetListenerData, Id>(),
    Bind<"audio_get_listener_count", &AudioListenerCount>(),
    Bind<"audio_get_listener_info", &Audio_GetListenerInfo, ArgInt>(),
    Bind<"audio_get_listener_mask", &Audio_GetDefaultListenerMask>(),
    Bind<"audio_set_listener_mask", &Audio_SetDefaultListenerMask, ArgInt>(),
    Bind<"audio_master_gain", &AudioMasterGain, F>(),
    Bind<"audio_set_master_gain", &Audio_SetMasterGain, Id, F>(),
    Bind<"audio_get_master_gain", &Audio_GetMasterGain, Id>(),
    Bind<"audio_system", &Audio_IsActive>(),
    Bind<"audio_falloff_set_model", &Audio_SetFalloffModel, Id>(),
    Bind<"audio_channel_num", &Audio_SetChannelCount, Id>(),
    {"audio_play_sound", AudioPlaySound, 3},
    Bind<"audio_play_sound_on", &Audio_PlaySound, Id, Id, Id, F>(),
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
    Bind<"audio_get_type", &Audio_GetType, Id>(),
    Bind<"audio_get_name", &Audio_GetName, Id>(),
    Bind<"audio_sound_gain", &Audio_SetSoundGain, Id, F, Id>(),
    Bind<"audio_sound_pitch", &Audio_SetPitch, Id, F>(),
    Bind<"audio_sound_get_gain", &Audio_GetGain, Id>(),
    Bind<"audio_sound_get_pitch", &Audio_GetPitch, Id>(),
    Bind<"audio_sound_length", &Audio_GetLength, Id>(),
    Bind<"audio_sound_set_track_position", &Audio_SetTrackPosition, Id, F>(),
    Bind<"audio_sound_get_track_position", &Audio_GetTrackPos, Id>(),
    Bind<"audio_sound_get_listener_mask", &Audio_GetVoiceListenerMask, ArgInt>(),
    Bind<"audio_sound_set_listener_mask", &Audio_SetVoiceListenerMask, ArgInt, ArgInt>(),
    Bind<"audio_emitter_create", &Audio_EmitterCreate>(),
    Bind<"audio_emitter_free", &Audio_EmitterFree, Id>(),
    Bind<"audio_emitter_exists", &Audio_EmitterExists, Id>(),
    Bind<"audio_emitter_position", &Audio_SetEmitterPosition, Id, F, F, F>(),
    Bind<"audio_emitter_velocity", &Audio_SetEmitterVelocity, Id, F, F, F>(),
    Bind<"audio_emitter_gain", &Audio_SetEmitterGain, Id, F>(),
    Bind<"audio_emitter_pitch", &Audio_SetEmitterPitch, Id, F>(),
    Bind<"audio_emitter_falloff", &Audio_SetEmitterFalloff, Id, F, F, F>(),
    Bind<"audio_emitter_get_gain", &Audio_GetEmitterGain, Id>(),
    Bind<"audio_emitter_get_pitch", &Audio_GetEmitterPitch, Id>(),
    Bind<"audio_emitter_get_x", &AudioEmitterCoordinate<0>, Id>(),
    Bind<"audio_emitter_get_y", &AudioEmitterCoordinate<1>, Id>(),
    Bind<"audio_emitter_get_z", &AudioEmitterCoordinate<2>, Id>(),
    Bind<"audio_emitter_get_vx", &AudioEmitterCoordinate<3>, Id>(),
    Bind<"audio_emitter_get_vy", &AudioEmitterCoordinate<4>, Id>(),
    Bind<"audio_emitter_get_vz", &AudioEmitterCoordinate<5>, Id>(),
    Bind<"audio_emitter_get_listener_mask", &Audio_GetEmitterListenerMask, ArgInt>(),
    Bind<"audio_emitter_set_listener_mask", &Audio_SetEmitterListenerMask, ArgInt, ArgInt>(),
    Bind<"audio_group_load", &AudioGroup_LoadFile, Id>(),
    Bind<"audio_group_unload", &AudioGroup_Unload, Id>(),
    Bind<"audio_group_is_loaded", &AudioGroup_IsLoaded, Id>(),
    Bind<"audio_group_load_progress", &AudioGroup_GetProgress, Id>(),
    Bind<"audio_group_name", &AudioGroup_GetName, Id>(),
    Bind<"audio_group_stop_all", &Audio_StopGroupVoices, Id>(),
    StrictReals<&Audio_SetGroupGain, false, Id, F, Id>("audio_group_set_gain"),
    StrictReals<&Audio_CreateBufferSound, true, Id, Id, Id, Id, Id, Id>("audio_create_buffer_sound"),
    Bind<"audio_free_buffer_sound", &Audio_FreeBufferSound, Id>(),
    StrictReals<&Audio_CreatePlayQueue, true, Id, Id, Id>("audio_create_play_queue"),
    StrictReals<&Audio_QueueSound, false, Id, Id, Id, Id>("audio_queue_sound"),
    StrictReals<&Audio_FreePlayQueue, false, Id>("audio_free_play_queue"),
    {"audio_create_stream", &Strict<&AudioCreateStream, false, VALUE_STRING>::Call<Text>, 1},
    StrictReals<&Audio_DestroyStream, false, Id>("audio_destroy_stream"),
    StrictReals<&Audio_StartRecording, false, Id>("audio_start_recording"),
    StrictReals<&Audio_StopRecording, false, Id>("audio_stop_recording"),
    Bind<"audio_get_recorder_count", &Audio_GetRecorderCount>(),
    StrictReals<&Audio_GetRecorderInfo, false, Id>("audio_get_recorder_info"),
    StrictReals<&AudioCreateSyncGroup, false, Real>("audio_create_sync_group"),
    StrictReals<&Audio_DestroySyncGroup, false, Id>("audio_destroy_sync_group"),
    StrictReals<&Audio_PlayInSyncGroup, false, Id, Id>("audio_play_in_sync_group"),
    StrictReals<&Audio_StartSyncGroup, false, Id>("audio_start_sync_group"),
    StrictReals<&Audio_StopSyncGroup, false, Id>("audio_stop_sync_group"),
    StrictReals<&Audio_PauseSyncGroup, false, Id>("audio_pause_sync_group"),
    StrictReals<&Audio_ResumeSyncGroup, false, Id>("audio_resume_sync_group"),
    StrictReals<&Audio_GetSyncGroupPosition, false, Id>("audio_sync_group_get_track_pos"),
    StrictReals<&Audio_SyncGroupIsPlaying, false, Id>("audio_sync_group_is_playing"),
    StrictReals<&AudioSyncGroupDebug, false, Id>("audio_sync_group_debug"),
    StrictReals<&AudioDebug, false, Real>("audio_debug"),
    DeprecatedRow<kPlayMusic, 2>("audio_play_music"),
    DeprecatedRow<kStopMusic, 0>("audio_stop_music"),
    DeprecatedRow<kPauseMusic, 0>("audio_pause_music"),
    DeprecatedRow<kResumeMusic, 0>("audio_resume_music"),
    DeprecatedRow<kMusicIsPlaying, 0>("audio_music_is_playing"),
    DeprecatedRow<kMusicGain, 2>("audio_music_gain"),
};

}  // namespace

// This registers the whole table at once, in row order.
void RegisterSoundFunctions() { RegisterBuiltinTable(kSoundFunctions); }
