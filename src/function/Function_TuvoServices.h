// The game services' per-step side: the pending queue of achievement and score posts with its
// cache file and state machine, the one-step pause flag of os_is_paused, and the completion of
// cloud requests. The service calls go through the back-ends of os/OS_Services.h.
//
// The queue lives in g_function.achievements (function/Function_State.h). Its file,
// "playerachievementcache.dat" in the save area, mirrors the queue after every insert, removal or
// move: per entry, in queue order, the kind (4 bytes, little-endian), the name and a NUL, the
// value (4 bytes, little-endian); an empty queue is an empty file. Everything runs on the main
// thread, except AchievementQueue_SetState, which a back-end may call from any thread.
#pragma once

#include <cstdint>

// The largest count at which a post is still queued (so at most 2,049 entries).
constexpr int32_t kAchievementQueueLimit = 2048;
// Steps waited after a failed or unpostable entry.
constexpr int32_t kAchievementBackoffSteps = 600;
// The asynchronous event of cloud answers.
constexpr int32_t kEventCloud = 67;

// Appends a post and rewrites the file; nothing when the queue already holds more than
// kAchievementQueueLimit entries.
void AchievementQueue_Add(int32_t kind, const char* name, int32_t value);
// A back-end's answer for the entry being sent: 2 sent, 3 failed.
void AchievementQueue_SetState(int32_t state);
// The number of pending entries.
int32_t AchievementQueue_Count();
// Empties the queue (the file is left as it is).
void AchievementQueue_Clear();
// Only while the queue is empty: reads the cache file and queues its records in file order. A
// truncated file gives its complete records; a name with no NUL before the end ends the reading.
// A missing file leaves the queue empty.
void LoadAchievementCache();
// Writes the cache file and clears the changed flag.
void SaveAchievementCache();
// One step of the state machine: runs while the service is available and the queue holds entries.
void ProcessAchievementQueue();

// Once per step after the input step: the platform's service tick, the queue's state machine and
// the pause update ("Pause event has been registered for this frame\n" when the window lost the
// activation since the last step, "Pause event has been unregistered\n" on the step after).
void TuvoServices_Update();
// At shutdown, before the other finalisers: writes the cache file once more.
void TuvoServices_Shutdown();
// The paused-this-step flag read by os_is_paused.
bool TuvoServices_IsPaused();

// The cloud back-ends' completion: builds {"id", "errorString", "resultString", "status",
// "description"} from the answer (status below 0: the text is the error string; 0: a result
// string, a NUL and a description; above 0: the result string; an absent string is the real 0)
// and posts it as asynchronous event 67. Main thread.
void CloudRequest_Complete(int32_t id, int32_t status, const char* text, int32_t length);

// ---- Back-ends that reach above the platform layer ----

// A new ds_map holding, for every adapter of the graphics layer's table (i = 0, 1, ...),
// "video_adapter_%d_name" and "video_adapter_%d_device_name" (as the table keeps them),
// "video_adapter_%d_driver_version_high" (the OpenGL "major.minor" of the adapter's driver text as
// major x 65536 + minor, 0 when it does not parse), "video_adapter_%d_driver_version_low" (0) and
// "video_adapter_%d_device_identifier" (the zero identifier). Answers its index.
int32_t FillVideoAdapterInfo();
// Opens the address with the desktop's opener through ExecuteShell (spawned, never a shell), in
// the current directory; answers 0.
double OS_OpenURL(const char* url);

// Installs the poster of asynchronous events (the frame loop's, at start-up).
void TuvoServices_SetEventPoster(void (*poster)(int32_t mapIndex, int32_t eventNumber));

// The built-ins of the achievement service and the cloud, and os_is_paused, in their fixed order
// (function/Function_Tuvo.cpp registers them among the group's rows).
struct BuiltinSpec;
extern const BuiltinSpec kPauseFunctions[2];
extern const BuiltinSpec kAchievementFunctions[27];
