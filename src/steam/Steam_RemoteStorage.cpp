/*
 * Wraps the client's remote storage and screenshots interfaces for the game: cloud file queries,
 * reads and writes, file shares, a workshop publish and the screenshot-request flag. Entries that
 * need an interface answer 0, null or -1 without it. Each share becomes a heap
 * CFileShareResultHandler, listed in g_steam.remote.shares until its result arrives inside
 * Steam_Update. A publish first shares its file and, when given, its preview, and counts their
 * results down in g_steam.remote. Only when every share came back well does it issue
 * PublishWorkshopFile, whose result goes to the RemoteStorageCallbacks object that
 * Steam_CreateRemoteStorage makes; Steam_DestroyRemoteStorage frees that object and every waiting
 * handler.
 */
#include "steam/Steam_RemoteStorage.h"

#include <algorithm>
#include <string>

#include "base/VCL.h"
#include "platform/MemoryManager.h"
#include "steam/Steam_Callback.h"
#include "steam/Steam_Init.h"
#include "steam/Steam_State.h"
#include "support/LoadSave.h"

// The publish call result's receiver.
class RemoteStorageCallbacks {
 public:
  // Ends the publish through EndPublish: failed when the I/O flag is set or the record's code is
  // not 1, with that code in the log line.
  void OnPublishResult(const RemoteStoragePublishFileResult_t* result, bool ioFailure);

  // Set by Publish to the PublishWorkshopFile handle; the object itself lives in
  // g_steam.remote.publish.
  CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_publish;
};

// The screenshot-request callback's receiver, with the requested flag.
class ScreenshotCallbacks {
 public:
  // Binds the callback member to this object's handler, so the object must outlive any delivery to
  // it.
  ScreenshotCallbacks() : m_callback(this, &ScreenshotCallbacks::OnScreenshotRequested) {}
  // Only raises the flag; Steam_IsScreenshotRequested reads and lowers it, so several requests
  // between two polls count as one.
  void OnScreenshotRequested(const ScreenshotRequested_t*) { m_requested = 1; }

  uint8_t m_requested = 0;

 private:
  CCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_callback;
};

// One FileShare call's result: hands it to its receiver, then frees itself.
class CFileShareResultHandler {
 public:
  using Receiver = void (*)(const RemoteStorageFileShareResult_t* result, bool ioFailure);

  // A handler waiting for `call`'s result; null (nothing made) for kSteamCallNone.
  static CFileShareResultHandler* Start(SteamCall call, Receiver receiver) {
    // Without a handle nothing is made, and the caller reports the failure itself by calling its
    // receiver with ioFailure true.
    if (call == kSteamCallNone) return nullptr;
    auto* handler = new CFileShareResultHandler(receiver);
    // Listed before Set, so Steam_DestroyRemoteStorage can free a handler that is still waiting.
    g_steam.remote.shares.push_back(handler);
    handler->m_result.Set(call, handler, &CFileShareResultHandler::OnResult);
    return handler;
  }

  // The receiver runs first, then the handler unlists and deletes itself; nothing of the object
  // may be touched after that. The library forgets a call result's registration before Run, so
  // deleting here is allowed.
  void OnResult(const RemoteStorageFileShareResult_t* result, bool ioFailure) {
    m_receiver(result, ioFailure);
    std::erase(g_steam.remote.shares, this);
    delete this;
  }

 private:
  explicit CFileShareResultHandler(Receiver receiver) : m_receiver(receiver) {}

  Receiver m_receiver;
  CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_result;
};

namespace {

// The share result code of a success; the publish's error code when no call was made.
constexpr int32_t kShareSuccess = 1;
constexpr int32_t kNoResultCode = 0;

double OneOrZero(bool value) { return value ? 1 : 0; }

bool LoggedOn() {
  SteamUserApi* user = Steam_User();
  return user != nullptr && user->BLoggedOn();
}

bool CloudFileExists(SteamRemoteStorageApi* storage, const char* name) { return storage->FileExists(name); }

// The local file `name`: its path in the save area when it is there, else in the game folder;
// false when it is in neither. `fromSave` tells which.
bool ResolveLocalFile(const char* name, char (&path)[kLoadSavePathSize], bool* fromSave) {
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_ResolveSavePath(path, kLoadSavePathSize, name);
    *fromSave = true;
    return true;
  }
  if (LoadSave_GameFileExists(name)) {
    LoadSave_ResolveGamePath(path, kLoadSavePathSize, name);
    *fromSave = false;
    return true;
  }
  return false;
}

// The receiver for a plain Steam_FileShare; it only logs. With ioFailure set the record is not
// read, so a null result is accepted.
void OnFileShared(const RemoteStorageFileShareResult_t* result, bool ioFailure) {
  if (ioFailure) {
    DebugConsole->Output("File share failed : IO Failure\n");
  } else if (result->m_result == kShareSuccess) {
    DebugConsole->Output("File share success\n");
  } else {
    DebugConsole->Output("File share failed with error: %d\n", result->m_result);
  }
}

// The publish ends: failed with `code`, or done.
void EndPublish(bool failed, int32_t code) {
  if (failed) {
    DebugConsole->Output("Error publishing to workshop - error code %d\n", code);
  } else {
    DebugConsole->Output("workshop publish success\n");
  }
  // Clearing the flag lets a new publish start; the kept file, preview, title and description stay
  // until the next publish or Steam_DestroyRemoteStorage.
  g_steam.remote.publishInProgress = 0;
}

// Every share of the publish came back well: publish the kept file.
void Publish() {
  // The app id comes from the utilities, 0 without them; visibility, tags and file type are all
  // passed as 0 or none. A missing handle or callbacks object ends the publish as failed with code
  // 0.
  SteamRemoteState& remote = g_steam.remote;
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  SteamUtilsApi* utils = Steam_Utils();
  const SteamCall call =
      storage != nullptr
          ? storage->PublishWorkshopFile(remote.file.c_str(), remote.preview.c_str(), utils != nullptr ? utils->GetAppID() : 0,
                                         remote.title.c_str(), remote.description.c_str(), 0, nullptr, 0, 0)
          : kSteamCallNone;
  if (call == kSteamCallNone || remote.publish == nullptr) {
    EndPublish(true, kNoResultCode);
    return;
  }
  remote.publish->m_publish.Set(call, remote.publish, &RemoteStorageCallbacks::OnPublishResult);
}

// One share of the publish came back (or failed at once: `ioFailure` with no result).
void OnPublishFileShared(const RemoteStorageFileShareResult_t* result, bool ioFailure) {
  // Each result counts pendingShares down; a failure only marks shareFailed, so the publish still
  // waits for the other share. Example: file and preview give 2; a success brings it to 1 and
  // returns, then a failure brings it to 0 and ends the publish.
  SteamRemoteState& remote = g_steam.remote;
  if (ioFailure) {
    DebugConsole->Output("File share failed: IO Failure\n");
    remote.shareFailed = 1;
  } else if (result->m_result == kShareSuccess) {
    DebugConsole->Output("File share success\n");
  } else {
    DebugConsole->Output("File share failed with error: %d\n", result->m_result);
    remote.shareFailed = 1;
  }
  if (--remote.pendingShares > 0) return;
  if (remote.shareFailed != 0) {
    // Ends without EndPublish, so only the share's own failure line is logged.
    remote.publishInProgress = 0;
    return;
  }
  Publish();
}

// Shares one file of the publish; a share the client gives no handle for fails at once.
void SharePublishFile(SteamRemoteStorageApi* storage, const char* name) {
  // An immediate failure goes through the same counting path as a late one, keeping pendingShares
  // consistent.
  if (CFileShareResultHandler::Start(storage->FileShare(name), OnPublishFileShared) == nullptr) {
    OnPublishFileShared(nullptr, true);
  }
}

}  // namespace

void RemoteStorageCallbacks::OnPublishResult(const RemoteStoragePublishFileResult_t* result, bool ioFailure) {
  EndPublish(ioFailure || result->m_result != kShareSuccess, result->m_result);
}

// ---- Lifecycle ----

void Steam_CreateRemoteStorage() {
  // Destroying first makes a repeated create free the old object and any pending shares.
  Steam_DestroyRemoteStorage();
  g_steam.remote.publish = new RemoteStorageCallbacks();
}

void Steam_DestroyRemoteStorage() {
  SteamRemoteState& remote = g_steam.remote;
  delete remote.publish;
  remote.publish = nullptr;
  // Each handler unregisters as it goes.
  std::vector<CFileShareResultHandler*> shares;
  // Swapping the list out leaves remote.shares empty while the handlers are deleted.
  shares.swap(remote.shares);
  for (CFileShareResultHandler* handler : shares) delete handler;
  remote.publishInProgress = 0;
  remote.shareFailed = 0;
  remote.pendingShares = 0;
  remote.file.clear();
  remote.preview.clear();
  remote.title.clear();
  remote.description.clear();
}

void Steam_CreateScreenshotCallback() {
  // Deleting the old receiver first makes a repeated create safe from leaks.
  delete g_steam.remote.screenshots;
  g_steam.remote.screenshots = new ScreenshotCallbacks();
  // Hooking is asked only when the interface exists; the receiver object is made either way.
  if (SteamScreenshotsApi* screenshots = Steam_Screenshots()) screenshots->HookScreenshots(true);
}

void Steam_DestroyScreenshotCallback() {
  delete g_steam.remote.screenshots;
  g_steam.remote.screenshots = nullptr;
}

// ---- Cloud files ----

double Steam_IsCloudEnabledForApp() {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  return OneOrZero(storage != nullptr && storage->IsCloudEnabledForApp());
}

double Steam_IsCloudEnabledForAccount() {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  return OneOrZero(storage != nullptr && storage->IsCloudEnabledForAccount());
}

double Steam_FilePersisted(const char* name) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  return OneOrZero(storage != nullptr && storage->FilePersisted(name));
}

namespace {

// The quota's total (or available) bytes, 0 when the client answers none.
double Quota(bool total) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  int32_t all = 0;
  int32_t available = 0;
  // Both counts start at 0, and a refused query answers 0 for either figure.
  if (storage == nullptr || !storage->GetQuota(&all, &available)) return 0;
  return total ? all : available;
}

}  // namespace

double Steam_GetQuotaTotal() { return Quota(true); }
double Steam_GetQuotaFree() { return Quota(false); }

double Steam_FileWrite(const char* name, const void* data, int32_t size) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  if (storage == nullptr) return 0;
  // The forget runs before any check, even for a negative size that then answers 0.
  storage->FileForget(name);
  if (size < 0 || !storage->FileWrite(name, data, size)) return 0;
  // After a successful write the file is marked for every platform (-1).
  storage->SetSyncPlatforms(name, -1);
  return 1;
}

double Steam_FileWriteFile(const char* name, const char* local) {
  char path[kLoadSavePathSize];
  bool fromSave = false;
  if (!ResolveLocalFile(local, path, &fromSave)) {
    DebugConsole->Output("Failed to find local file %s\n", local);
    return 0;
  }
  // Read again through the resolver, so that nothing outside its place is reached.
  int size = 0;
  // The read goes through the same place the resolver chose; the block is freed with MemoryManager
  // once written.
  void* block = fromSave ? LoadSave_ReadSaveFile(local, &size) : LoadSave_ReadGameFile(local, &size);
  if (block == nullptr) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return 0;
  }
  const double written = Steam_FileWrite(name, block, size);
  MemoryManager::Free(block);
  return written;
}

// Answers a MemoryManager block of size + 1 bytes, zero-terminated, which the caller frees.
// Example: a 5-byte file gives 6 bytes with block[5] = 0. An empty file or a short read answers
// null.
char* Steam_FileRead(const char* name) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  if (storage == nullptr) return nullptr;
  if (!CloudFileExists(storage, name)) {
    DebugConsole->Output("File read failed: file does not exist\n");
    return nullptr;
  }
  const int32_t size = storage->GetFileSize(name);
  if (size <= 0) return nullptr;
  char* block = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(size) + 1, __FILE__, __LINE__, false));
  if (storage->FileRead(name, block, size) != size) {
    MemoryManager::Free(block);
    return nullptr;
  }
  block[size] = '\0';
  return block;
}

double Steam_FileDelete(const char* name) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  return OneOrZero(storage != nullptr && storage->FileDelete(name));
}

double Steam_FileExists(const char* name) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  return OneOrZero(storage != nullptr && CloudFileExists(storage, name));
}

double Steam_FileSize(const char* name) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  return storage != nullptr ? storage->GetFileSize(name) : 0;
}

// Answers 1 only when the client gave a handle; the outcome is logged later by OnFileShared.
double Steam_FileShare(const char* name) {
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  if (storage == nullptr) return 0;
  if (!LoggedOn()) {
    DebugConsole->Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!CloudFileExists(storage, name)) {
    DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  DebugConsole->Output("Uploading %s to cloud...\n", name);
  if (CFileShareResultHandler::Start(storage->FileShare(name), OnFileShared) == nullptr) {
    OnFileShared(nullptr, true);
    return 0;
  }
  return 1;
}

// An empty preview skips both its existence check and its share. The answer is 1 while the publish
// is still in progress after the shares start; a single file whose share fails at once ends it, so
// the answer is 0.
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description) {
  SteamRemoteState& remote = g_steam.remote;
  SteamRemoteStorageApi* storage = Steam_RemoteStorage();
  if (storage == nullptr) return 0;
  if (remote.publishInProgress != 0) {
    DebugConsole->Output("Workshop publish already in progress...\n");
    return 0;
  }
  const bool hasPreview = preview[0] != '\0';
  // The file is always checked; the preview only when it is not empty.
  for (const char* name : {file, preview}) {
    if ((name == file || hasPreview) && !CloudFileExists(storage, name)) {
      DebugConsole->Output("Write file \"%s\" to remote storage first\n", name);
      return 0;
    }
  }
  if (!LoggedOn()) {
    DebugConsole->Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  DebugConsole->Output("workshop publish - uploading to cloud...\n");
  // The state is in place before the shares start: a share that fails at once ends the publish.
  remote.publishInProgress = 1;
  remote.shareFailed = 0;
  remote.pendingShares = hasPreview ? 2 : 1;
  remote.file = file;
  remote.preview = preview;
  remote.title = title;
  remote.description = description;
  SharePublishFile(storage, file);
  if (hasPreview) SharePublishFile(storage, preview);
  // With a preview, an immediate failure of the first share leaves pendingShares at 1, so this
  // still answers 1 and the publish ends when the preview's result arrives.
  return OneOrZero(remote.publishInProgress != 0);
}

// ---- Screenshots ----

double Steam_IsScreenshotRequested() {
  // Reading the flag lowers it, so each request is reported once.
  ScreenshotCallbacks* screenshots = g_steam.remote.screenshots;
  if (screenshots == nullptr || screenshots->m_requested == 0) return 0;
  screenshots->m_requested = 0;
  return 1;
}

double Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
  char path[kLoadSavePathSize];
  bool fromSave = false;
  if (!ResolveLocalFile(file, path, &fromSave)) {
    DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
    // -1 marks failure; on success the answer is the screenshot handle the library returns for the
    // resolved path, not the bare name.
    return -1;
  }
  SteamScreenshotsApi* screenshots = Steam_Screenshots();
  if (screenshots == nullptr) return -1;
  return static_cast<double>(screenshots->AddScreenshotToLibrary(path, nullptr, width, height));
}
