// The game's cloud files, publishing a cloud file to the workshop, and the screenshot library,
// over the client's remote-storage, user, utilities and screenshots interfaces.
//
// Every operation answers a real ("1/0": 1 for true) and 0 when the interface it needs is
// missing. Failures are debug console lines (the texts below); nothing reaches the game as an
// event. Local files (a file to upload, a screenshot) are looked for in the save area first, then
// in the game folder, through the resolvers of support/LoadSave.h only.
//
// A workshop publish shares its file (and its preview, when one is named) and, once every share
// succeeded, publishes: idle -> sharing -> publishing -> idle, or back to idle as soon as a share
// failed. A share or a publish the client gives no call handle for ends at once as a failed one.
//
// State: g_steam.remote (steam/Steam_State.h). Main thread only; receivers run inside Steam_Update.
#pragma once

#include <cstdint>

// Called by Steam_StartAPI and Steam_Shutdown (steam/Steam_Init.h). Create: the publish call
// result, no publish in progress. Destroy: it (a pending publish disarmed), the kept texts and
// every file-share handler still waiting.
void Steam_CreateRemoteStorage();
void Steam_DestroyRemoteStorage();
// Create: the screenshot-request callback (nothing requested yet), then the client is asked to
// leave screenshots to the game (HookScreenshots). Destroy: the callback.
void Steam_CreateScreenshotCallback();
void Steam_DestroyScreenshotCallback();

double Steam_IsCloudEnabledForApp();
double Steam_IsCloudEnabledForAccount();
double Steam_FilePersisted(const char* name);
// The total and the available bytes of the quota, as signed 32-bit numbers.
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();

// Forgets the cloud file, writes `size` bytes of `data` as its whole content and syncs it to every
// platform (-1): 1. A refused write (a negative size is refused here) answers 0 and syncs nothing.
double Steam_FileWrite(const char* name, const void* data, int32_t size);
// Writes the whole local file `local` as cloud file `name`, as Steam_FileWrite. 0 after "Failed
// to find local file %s\n" (in neither place) or "ERROR!!! :: Failed to open file: %s\n" (with
// the resolved path: not a readable regular file).
double Steam_FileWriteFile(const char* name, const char* local);
// The cloud file's bytes with a 0 after them, in a new memory-manager block (the caller frees
// it), or null: after "File read failed: file does not exist\n", for an empty file, or when the
// client reads fewer bytes than the file's size.
char* Steam_FileRead(const char* name);
double Steam_FileDelete(const char* name);
double Steam_FileExists(const char* name);
// The cloud file's size in bytes (0 when missing).
double Steam_FileSize(const char* name);
// Shares the cloud file: 1 after "Uploading %s to cloud...\n", its result line coming later
// ("File share success\n", "File share failed with error: %d\n", "File share failed : IO
// Failure\n"). 0 after "File share failed: must be logged on\n", "File share failed: \"%s\" does
// not exist, must write first\n", or the I/O failure line when the client gave no call handle.
double Steam_FileShare(const char* name);
// Starts a workshop publish of cloud file `file` with cloud file `preview` ("" for none): 1. 0
// after "Workshop publish already in progress...\n", "Write file \"%s\" to remote storage
// first\n" (the file, or the preview), "Workshop publish error - user must be logged on\n", or
// when every share failed at once. The shares log as Steam_FileShare's do (the I/O failure as
// "File share failed: IO Failure\n"); the publish ends with "workshop publish success\n" or "Error
// publishing to workshop - error code %d\n" (0 when the client gave no call handle).
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);

// 1 when the client asked for a screenshot since the last call that answered 1 (requests in
// between count once), else 0.
double Steam_IsScreenshotRequested();
// Adds the local image file to the screenshot library: its handle as an unsigned 32-bit number,
// or -1 after "steam_send_screenshot: failed to find file %s\n".
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
