/*
 * Keeps the player's stats, achievements and leaderboards over the client's user-stats interface.
 * Steam_CreateUserStats requests the current stats; OnReceived sets statsReady, which gates every
 * stat call, and each accepted change sets storePending until Steam_StoreStatsRetry stores it. A
 * leaderboard name gets a record in g_steam.stats.boards and a find the first time it is used;
 * uploads and downloads for a board not yet found wait in g_steam.stats.queue and are sent or
 * dropped when the find answers. Upload results are posted at once as events, while a download
 * fills the data block of an async record that the async pump later turns into its event through
 * Steam_LeaderboardDownloadEvent. Every handler lists itself in g_steam.stats.handlers, so
 * Steam_DestroyUserStats can free the ones still waiting and finish their downloads with -1.
 */
#include "steam/Steam_UserStats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "steam/Steam_Callback.h"
#include "steam/Steam_Init.h"
#include "steam/Steam_State.h"
#include "support/Base64.h"
#include "support/LoadSave_Request.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"

// The completion of a download's async record, run by the async pump: the event map, event 69.
int32_t Steam_LeaderboardDownloadEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);

namespace {

// The bytes of details an upload carries at most.
constexpr int32_t kDetailBytes = kLeaderboardMaxDetails * 4;

// The data block of a download's async record, filled when the result comes.
struct LeaderboardDownloadData {
  SteamLeaderboard handle;
  // Copied through BoardName, so it is NUL-padded and may use all 128 bytes unterminated.
  char name[kLeaderboardNameSize];
  // Clamped to 0..kLeaderboardMaxEntries by OnDownloaded, and clamped again when read.
  int32_t count;  // at most kLeaderboardMaxEntries
  LeaderboardEntry_t entries[kLeaderboardMaxEntries];
  // One slot per entry: the detail words the client returned for it and how many are valid.
  struct {
    int32_t count;  // at most kLeaderboardMaxDetails
    int32_t words[kLeaderboardMaxDetails];
  } details[kLeaderboardMaxEntries];
};

// A leaderboard name kept on 128 bytes: the first 128 bytes of `name` at most, NUL-padded.
struct BoardName {
  // Zero-initialised so the bytes after a short name are NUL, which lets Is compare all 128 bytes.
  char bytes[kLeaderboardNameSize] = {};
  explicit BoardName(const char* name) {
    // strnlen caps the copy at 128 bytes: "abc" copies 3 bytes and leaves 125 zeros, while a
    // 200-byte name keeps only its first 128. Two names that agree on those 128 bytes are the same
    // board. A null name leaves every byte zero.
    if (name != nullptr) std::memcpy(bytes, name, strnlen(name, sizeof(bytes)));
  }
  // Compares the whole fixed width, so both sides must be padded the same way, as BoardName and
  // the records filled from it are.
  bool Is(const char (&kept)[kLeaderboardNameSize]) const { return std::memcmp(bytes, kept, sizeof(bytes)) == 0; }
  void CopyTo(char (&kept)[kLeaderboardNameSize]) const { std::memcpy(kept, bytes, sizeof(bytes)); }
  // The name as a terminated text.
  std::string Text() const { return std::string(bytes, strnlen(bytes, sizeof(bytes))); }
};

// With no poster installed, the map is destroyed because nothing else would take it.
void PostEvent(int32_t map) {
  if (g_steamProcess.poster != nullptr) {
    g_steamProcess.poster(map, kSteamAsyncEvent);
  } else {
    DsMap_Destroy(map);
  }
}

// The running async record with `id`, or null.
HTTP_REQ_CONTEXT* FindRecord(int32_t id) {
  // A linear walk over the support async queue by m_next, matching on m_id.
  for (HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next) {
    if (r->m_id == id) return r;
  }
  return nullptr;
}

// A download that will get no result: its record finishes with the result word -1, so its event
// comes with status -1.
void FailDownload(int32_t id) {
  HTTP_REQ_CONTEXT* record = FindRecord(id);
  // A missing or already finished record is left alone, so a result that already arrived is not
  // overwritten.
  if (record == nullptr || record->m_status == kRequestFinished) return;
  // Steam_LeaderboardDownloadEvent reads a negative m_httpStatus as failure and builds a map with
  // status -1.
  record->m_httpStatus = -1;
  record->m_status = kRequestFinished;
}

// A result counts only when the high 32 bits of the game id are zero and the low 32 equal the app
// id: with app id 480, 480 matches, but 480 with any high bit set does not. With no utils
// interface every result is ignored.
bool IsThisGame(uint64_t gameId) {
  SteamUtilsApi* utils = Steam_Utils();
  return utils != nullptr && (gameId >> 32) == 0 && static_cast<uint32_t>(gameId) == utils->GetAppID();
}

// The board's index in g_steam.stats.boards, or -1. Indexes shift when a failed board is
// swap-removed, so callers look up again rather than keeping one.
int32_t FindBoard(const BoardName& name) {
  const GrowArray<LeaderboardRecord>& boards = g_steam.stats.boards;
  for (int32_t i = 0; i < boards.Count(); ++i) {
    if (name.Is(boards[i].name)) return i;
  }
  return -1;
}

// The new record starts with handle 0 and both flags 0.
LeaderboardRecord& AddBoard(const BoardName& name) {
  LeaderboardRecord& record = g_steam.stats.boards.Push();
  record = LeaderboardRecord{};
  name.CopyTo(record.name);
  return record;
}

}  // namespace

// ---- Callback objects ----

class UserStatCallbacks {
 public:
  // Each member ties one callback type to its receiver on this object.
  UserStatCallbacks()
      : m_received(this, &UserStatCallbacks::OnReceived),
        m_stored(this, &UserStatCallbacks::OnStored),
        m_achievementStored(this, &UserStatCallbacks::OnAchievementStored) {}

 private:
  void OnReceived(const UserStatsReceived_t* result) {
    if (!IsThisGame(result->m_gameId)) return;
    // Only result 1 sets statsReady; a failure leaves it 0 and nothing here asks again, so every
    // stat call keeps answering 0.
    if (result->m_result == 1) {
      DebugConsole->Output("Received stats and achievements from Steam\n");
      g_steam.stats.statsReady = 1;
    } else {
      DebugConsole->Output("RequestStats - failed: %d\n", result->m_result);
    }
  }
  void OnStored(const UserStatsStored_t* result) {
    if (!IsThisGame(result->m_gameId)) return;
    if (result->m_result == 1) {
      DebugConsole->Output("StoreStats - success\n");
    } else if (result->m_result == 8) {
      DebugConsole->Output("StoreStats - some failed to validate\n");
    } else {
      DebugConsole->Output("Error storing stats\n");
    }
  }
  void OnAchievementStored(const UserAchievementStored_t* result) {
    if (!IsThisGame(result->m_gameId)) return;
    // The result code is not checked; any result for this game logs success.
    DebugConsole->Output("achievement store SUCCESS\n");
  }

  CCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
  CCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
  CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
};

// A leaderboard call waiting for its result; listed in g_steam.stats.handlers while it lives, so
// shutdown frees those still waiting. Each frees itself after its receiver ran.
class SteamLeaderboardHandler {
 public:
  // The list lets Steam_DestroyUserStats reach handlers whose result never came.
  SteamLeaderboardHandler() { g_steam.stats.handlers.push_back(this); }
  virtual ~SteamLeaderboardHandler() {
    std::vector<SteamLeaderboardHandler*>& list = g_steam.stats.handlers;
    // Removing itself here is what lets the shutdown loop pop handlers until the list is empty.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  SteamLeaderboardHandler(const SteamLeaderboardHandler&) = delete;
  SteamLeaderboardHandler& operator=(const SteamLeaderboardHandler&) = delete;
  // The async record a freed handler leaves waiting (downloads), or -1.
  virtual int32_t WaitingRecord() const { return -1; }
};

class CLeaderboardFindHandler final : public SteamLeaderboardHandler {
 public:
  // sort and display are only passed on when create is set.
  CLeaderboardFindHandler(const BoardName& name, bool create, int32_t sort, int32_t display)
      : m_name(name), m_create(create ? 1 : 0), m_sort(sort), m_display(display) {}
  // Sends the find (or find-or-create) and waits for its result.
  void Send() {
    SteamUserStatsApi* stats = Steam_UserStats();
    const std::string name = m_name.Text();
    // With no stats interface the call handle is kSteamCallNone.
    const SteamCall call = stats == nullptr    ? kSteamCallNone
                           : m_create != 0     ? stats->FindOrCreateLeaderboard(name.c_str(), m_sort, m_display)
                                               : stats->FindLeaderboard(name.c_str());
    // Re-arms the same call result, which is how OnFound retries after an I/O failure without a
    // new handler.
    m_result.Set(call, this, &CLeaderboardFindHandler::OnFound);
  }

 private:
  void OnFound(const LeaderboardFindResult_t* result, bool ioFailure);

  BoardName m_name;
  CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result;
  uint8_t m_create;
  int32_t m_sort;
  int32_t m_display;
};

class CLeaderboardUploadHandler final : public SteamLeaderboardHandler {
 public:
  // The call is made by SendUpload before construction; the handler only waits for its answer.
  CLeaderboardUploadHandler(int32_t postId, SteamCall call) : m_postId(postId) {
    m_result.Set(call, this, &CLeaderboardUploadHandler::OnUploaded);
  }

 private:
  void OnUploaded(const LeaderboardScoreUploaded_t* result, bool ioFailure);

  int32_t m_postId;
  CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_result;
};

class CLeaderboardDownloadHandler final : public SteamLeaderboardHandler {
 public:
  // m_asyncId is the async record that OnDownloaded fills, and the one shutdown finishes with -1
  // if no result came.
  CLeaderboardDownloadHandler(int32_t asyncId, SteamCall call) : m_asyncId(asyncId) {
    m_result.Set(call, this, &CLeaderboardDownloadHandler::OnDownloaded);
  }
  int32_t WaitingRecord() const override { return m_asyncId; }

 private:
  void OnDownloaded(const LeaderboardScoresDownloaded_t* result, bool ioFailure);

  int32_t m_asyncId;
  CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_result;
};

namespace {

// With no stats interface nothing is sent and no upload event follows. With no details a null
// pointer is passed; the handler is not kept here because it lists itself in
// g_steam.stats.handlers.
void SendUpload(SteamLeaderboard handle, int32_t score, const int32_t* details, int32_t detailCount, int32_t postId) {
  SteamUserStatsApi* stats = Steam_UserStats();
  if (stats == nullptr) return;
  const SteamCall call =
      stats->UploadLeaderboardScore(handle, kSteamUploadKeepBest, score, detailCount > 0 ? details : nullptr, detailCount);
  new CLeaderboardUploadHandler(postId, call);
}

void SendDownload(SteamLeaderboard handle, int32_t type, int32_t start, int32_t end, int32_t asyncId) {
  SteamUserStatsApi* stats = Steam_UserStats();
  if (stats == nullptr) return;
  new CLeaderboardDownloadHandler(asyncId, stats->DownloadLeaderboardEntries(handle, type, start, end));
}

// A dropped download still finishes its async record with -1, so the game gets a status -1 event;
// a dropped upload posts nothing.
void FreeRequest(LeaderboardRequest* request) {
  if (request->isUpload == 0) FailDownload(request->asyncId);
  delete request;
}

// Sends and removes every queued request whose leaderboard is found, from the newest.
void SendQueuedRequests() {
  SteamUserStatsApi* stats = Steam_UserStats();
  LeaderboardRequest** link = &g_steam.stats.queue;
  while (*link != nullptr) {
    LeaderboardRequest* request = *link;
    const BoardName name(request->name);
    const int32_t board = FindBoard(name);
    // A request stays queued while its board is unknown, not yet found, or the stats interface is
    // missing.
    if (board < 0 || g_steam.stats.boards[board].found == 0 || stats == nullptr) {
      link = &request->next;
      continue;
    }
    *link = request->next;
    const SteamLeaderboard handle = g_steam.stats.boards[board].handle;
    if (request->isUpload != 0) {
      DebugConsole->Output("Sending queued LB post: %s, %d \n", stats->GetLeaderboardName(handle), request->score);
      SendUpload(handle, request->score, request->details, request->detailCount, request->postId);
    } else {
      DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.Text().c_str(), request->asyncId,
                           request->requestType, request->rangeStart, request->rangeEnd);
      SendDownload(handle, request->requestType, request->rangeStart, request->rangeEnd, request->asyncId);
    }
    // Safe to free only after the send: SendUpload reads the details from the request during the
    // call.
    delete request;
  }
}

// Removes and frees every queued request of `name`; a download's record finishes with -1.
void DropQueuedRequests(const BoardName& name) {
  // The same link walk as SendQueuedRequests, matching on all 128 name bytes.
  LeaderboardRequest** link = &g_steam.stats.queue;
  while (*link != nullptr) {
    LeaderboardRequest* request = *link;
    if (!name.Is(request->name)) {
      link = &request->next;
      continue;
    }
    *link = request->next;
    FreeRequest(request);
  }
}

// The handle of a found leaderboard in *handle (true); otherwise a find is under way (one is
// sent for a name never seen) and the answer is false.
bool Steam_FindLeaderboard(const BoardName& name, SteamLeaderboard* handle) {
  // A known name answers its found flag even when its find is still under way, and then the handle
  // is 0. A first call for "hs" adds a record, sends a find and answers false; a second call
  // before the result answers false again without a second find.
  const int32_t board = FindBoard(name);
  if (board >= 0) {
    *handle = g_steam.stats.boards[board].handle;
    return g_steam.stats.boards[board].found != 0;
  }
  AddBoard(name);
  (new CLeaderboardFindHandler(name, false, 0, 0))->Send();
  return false;
}

// Nothing is sent when the board is found or a find-or-create was already sent. A name with only a
// plain find under way still gets a find-or-create, so two handlers may answer for it.
void Steam_FindOrCreateLeaderboard(const BoardName& name, int32_t sort, int32_t display) {
  int32_t board = FindBoard(name);
  if (board >= 0 && (g_steam.stats.boards[board].found != 0 || g_steam.stats.boards[board].createRequested != 0)) {
    return;
  }
  if (board < 0) {
    AddBoard(name);
    // Push appends, so the new record is the last one.
    board = g_steam.stats.boards.Count() - 1;
  }
  g_steam.stats.boards[board].createRequested = 1;
  (new CLeaderboardFindHandler(name, true, sort, display))->Send();
}

bool LoggedOn() {
  SteamUserApi* user = Steam_User();
  return user != nullptr && user->BLoggedOn();
}

// Pushed at the head, so the queue runs newest first; the caller fills in the rest.
LeaderboardRequest* QueueRequest(const BoardName& name) {
  LeaderboardRequest* request = new LeaderboardRequest();
  name.CopyTo(request->name);
  request->next = g_steam.stats.queue;
  g_steam.stats.queue = request;
  return request;
}

// Answers the async record's id, both when the download is sent now and when it waits in the queue
// for its board, and -1 with no record made when not logged on. The record's data block is a
// LeaderboardDownloadData, and Steam_LeaderboardDownloadEvent completes it.
double Download(const char* name, int32_t type, int32_t start, int32_t end) {
  if (!LoggedOn()) {
    DebugConsole->Output("Download scores failed: must be logged on\n");
    return -1;
  }
  HTTP_REQ_CONTEXT* record = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(LeaderboardDownloadData)),
                                                  Steam_LeaderboardDownloadEvent, nullptr, nullptr);
  const int32_t id = record->m_id;
  const BoardName board(name);
  SteamLeaderboard handle = 0;
  if (Steam_FindLeaderboard(board, &handle)) {
    SendDownload(handle, type, start, end, id);
  } else {
    LeaderboardRequest* request = QueueRequest(board);
    request->requestType = type;
    request->rangeStart = start;
    request->rangeEnd = end;
    request->asyncId = id;
  }
  return id;
}

// `name` with a backslash before every '"' and '\'.
std::string Escaped(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

// Builds {"entries": [ ... ]}, one object per entry with name, score and rank, plus data when it
// has detail words. Score 100 at rank 3 with no details gives { "name":"x" , "score":100 ,
// "rank":3 }.
std::string EntriesText(const LeaderboardDownloadData& data, int32_t count) {
  SteamFriendsApi* friends = Steam_Friends();
  std::string text = "{\n\"entries\": [\n";
  for (int32_t i = 0; i < count; ++i) {
    const LeaderboardEntry_t& entry = data.entries[i];
    // The name comes from the friends interface; with none, or a null answer, it is empty.
    const char* persona = friends != nullptr ? friends->GetFriendPersonaName(entry.m_user) : nullptr;
    const std::string name = Escaped(persona != nullptr ? persona : "");
    const int32_t words = std::clamp(data.details[i].count, 0, kLeaderboardMaxDetails);
    char line[128];
    // The text opens with the quote that closes the name started on the next line.
    std::snprintf(line, sizeof(line), "\" , \"score\":%d , \"rank\":%d", entry.m_score, entry.m_globalRank);
    text += "{ \"name\":\"" + name + line;
    if (words > 0) {
      uint8_t bytes[kDetailBytes];
      // Each word is split low byte first, 0x04030201 giving 01 02 03 04. This is the packing
      // Steam_UploadScore uses, so uploaded bytes come back the same, padded with zeros to a
      // multiple of 4.
      for (int32_t w = 0; w < words; ++w) {
        const uint32_t word = static_cast<uint32_t>(data.details[i].words[w]);
        for (int32_t b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
      }
      // Sized for the largest detail block, 256 bytes.
      char encoded[Base64EncodedSize(kDetailBytes)];
      // Five uploaded bytes come back as 2 words, so 8 bytes are encoded, the last 3 of them zero.
      Base64Encode(bytes, static_cast<size_t>(words) * 4, encoded);
      text += std::string(", \"data\":\"") + encoded + "\" }";
    } else {
      text += " }";
    }
    // A comma between entries and none after the last one.
    text += i + 1 < count ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

}  // namespace

// The map always carries event_type, id, status, lb_name, num_entries and entries, and the answer
// is the event number for the pump.
int32_t Steam_LeaderboardDownloadEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* outMap) {
  const int32_t id = record->m_id;
  // Failure covers a record finished with -1 (an I/O failure, a dropped request or shutdown), no
  // data block, or a block too small to hold the download data.
  if (record->m_httpStatus < 0 || record->m_data == nullptr ||
      record->m_dataSize < static_cast<int32_t>(sizeof(LeaderboardDownloadData))) {
    *outMap = CreateDsMap({{"event_type", 0, "leaderboard_download"},
                           {"id", static_cast<double>(id), nullptr},
                           {"status", -1, nullptr},
                           {"lb_name", 0, nullptr},
                           {"num_entries", 0, nullptr},
                           {"entries", 0, nullptr}});
    return kSteamAsyncEvent;
  }
  const LeaderboardDownloadData& data = *reinterpret_cast<const LeaderboardDownloadData*>(record->m_data);
  // Clamped again because the count is read back from the record's memory.
  const int32_t count = std::clamp(data.count, 0, kLeaderboardMaxEntries);
  const std::string name = BoardName(data.name).Text();
  const std::string entries = EntriesText(data, count);
  *outMap = CreateDsMap({{"event_type", 0, "leaderboard_download"},
                         {"id", static_cast<double>(id), nullptr},
                         {"status", 0, nullptr},
                         {"lb_name", 0, name.c_str()},
                         {"num_entries", static_cast<double>(count), nullptr},
                         {"entries", 0, entries.c_str()}});
  return kSteamAsyncEvent;
}

// ---- Receivers ----

void CLeaderboardFindHandler::OnFound(const LeaderboardFindResult_t* result, bool ioFailure) {
  // The board is looked up by name again because its index may have changed since the find was
  // sent.
  const std::string name = m_name.Text();
  const int32_t board = FindBoard(m_name);
  // The record can be gone when the board was dropped meanwhile, for example by another handler's
  // failed find for the same name.
  if (board < 0) {
    DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", name.c_str());
    delete this;
    return;
  }
  // An I/O failure retries with no limit; the handler stays alive and waits again.
  if (ioFailure) {
    DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", name.c_str());
    Send();  // the same handler waits again
    return;
  }
  // Storing the handle before SendQueuedRequests lets the queued requests for this name go out in
  // that pass.
  if (result->m_found != 0) {
    DebugConsole->Output("found leaderboard: %s\n", name.c_str());
    g_steam.stats.boards[board].handle = result->m_leaderboard;
    g_steam.stats.boards[board].found = 1;
    SendQueuedRequests();
  } else {
    // The name's queued requests are dropped (downloads end with -1), then the last record is
    // moved into this slot: [a, b, c] with b failing becomes [a, c]. A later call for the name
    // starts a new find.
    DebugConsole->Output("Failed to find leaderboard \"%s\"\n", name.c_str());
    DropQueuedRequests(m_name);
    GrowArray<LeaderboardRecord>& boards = g_steam.stats.boards;
    boards[board] = boards[boards.Count() - 1];
    boards.SetCount(boards.Count() - 1);
  }
  delete this;
}

// The upload event is posted in every case: success 1 only when the client reported success,
// updated 1 only when the stored score changed, both 0 on an I/O failure.
void CLeaderboardUploadHandler::OnUploaded(const LeaderboardScoreUploaded_t* result, bool ioFailure) {
  SteamUserStatsApi* stats = Steam_UserStats();
  const char* board = stats != nullptr ? stats->GetLeaderboardName(result->m_leaderboard) : nullptr;
  const std::string name = board != nullptr ? board : "";
  const int32_t score = result->m_score;
  int32_t success = 0;
  int32_t updated = 0;
  if (ioFailure) {
    DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", score, name.c_str());
  } else if (result->m_success != 0) {
    success = 1;
    updated = result->m_scoreChanged != 0 ? 1 : 0;
    DebugConsole->Output(updated != 0 ? "uploaded score %d to lb %s - score was updated\n"
                                      : "uploaded score %d to lb %s - score was not updated\n",
                         score, name.c_str());
  } else {
    DebugConsole->Output("Failed to upload score %d to \"%s\"\n", score, name.c_str());
  }
  // post_id matches the number Steam_UploadScore answered for this upload, so the game can pair
  // them.
  PostEvent(CreateDsMap({{"event_type", 0, "leaderboard_upload"},
                         {"lb_name", 0, name.c_str()},
                         {"success", static_cast<double>(success), nullptr},
                         {"updated", static_cast<double>(updated), nullptr},
                         {"post_id", static_cast<double>(m_postId), nullptr},
                         {"score", static_cast<double>(score), nullptr}}));
  delete this;
}

// Finds the async record by id; one that is gone or has no data block gets only a log line.
void CLeaderboardDownloadHandler::OnDownloaded(const LeaderboardScoresDownloaded_t* result, bool ioFailure) {
  HTTP_REQ_CONTEXT* record = FindRecord(m_asyncId);
  if (record == nullptr || record->m_data == nullptr) {
    DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
    delete this;
    return;
  }
  // The record finishes with -1 and no data, so its event comes with status -1.
  if (ioFailure) {
    record->m_httpStatus = -1;
    record->m_status = kRequestFinished;
    DebugConsole->Output("Download leaderboard scores: IO Failure\n");
    delete this;
    return;
  }
  // Entries beyond kLeaderboardMaxEntries are ignored, and an entry the client cannot return is
  // cleared to zeros with no details. m_status is set last, so the pump sees a finished record
  // only after the data block is filled.
  record->m_httpStatus = 1;
  LeaderboardDownloadData& data = *reinterpret_cast<LeaderboardDownloadData*>(record->m_data);
  SteamUserStatsApi* stats = Steam_UserStats();
  const char* board = stats != nullptr ? stats->GetLeaderboardName(result->m_leaderboard) : nullptr;
  data.handle = result->m_leaderboard;
  std::memset(data.name, 0, sizeof(data.name));
  // A null name from the client leaves all 128 bytes zero, giving an empty lb_name.
  BoardName(board).CopyTo(data.name);
  data.count = std::clamp(result->m_entryCount, 0, kLeaderboardMaxEntries);
  DebugConsole->Output("got scores for lb:%s %d entries\n", BoardName(data.name).Text().c_str(), data.count);
  for (int32_t i = 0; i < data.count; ++i) {
    if (stats == nullptr || !stats->GetDownloadedLeaderboardEntry(result->m_entries, i, &data.entries[i],
                                                                  data.details[i].words, kLeaderboardMaxDetails)) {
      data.entries[i] = LeaderboardEntry_t{};
      data.details[i].count = 0;
      continue;
    }
    // The entry's detail count is clamped because only 64 words fit in its slot.
    data.details[i].count = std::clamp(data.entries[i].m_details, 0, kLeaderboardMaxDetails);
  }
  record->m_status = kRequestFinished;
  delete this;
}

// ---- Lifecycle ----

void Steam_CreateUserStats() {
  // Deleting any earlier callbacks first lets a second start-up replace them. The stats answer
  // arrives later in OnReceived, and until then every stat call answers 0.
  SteamStatsState& stats = g_steam.stats;
  delete stats.callbacks;
  stats.callbacks = new UserStatCallbacks();
  stats.boards.Free();
  stats.statsReady = 0;
  stats.storePending = 0;
  if (SteamUserStatsApi* api = Steam_UserStats()) api->RequestCurrentStats();
}

// Order matters: queued requests are freed before the handlers, and both finish waiting downloads
// with -1.
void Steam_DestroyUserStats() {
  SteamStatsState& stats = g_steam.stats;
  delete stats.callbacks;
  stats.callbacks = nullptr;
  stats.boards.Free();
  while (stats.queue != nullptr) {
    LeaderboardRequest* request = stats.queue;
    stats.queue = request->next;
    FreeRequest(request);
  }
  // The loop ends because each handler's destructor removes it from the list.
  while (!stats.handlers.empty()) {
    SteamLeaderboardHandler* handler = stats.handlers.back();
    if (handler->WaitingRecord() >= 0) FailDownload(handler->WaitingRecord());
    delete handler;
  }
  stats.statsReady = 0;
  stats.storePending = 0;
}

// Stores only once the stats arrived and a change is pending; a refused or impossible store keeps
// it pending, so the next call tries again.
void Steam_StoreStatsRetry() {
  SteamStatsState& stats = g_steam.stats;
  if (stats.statsReady == 0 || stats.storePending == 0) return;
  DebugConsole->Output("StoreStats called\n");
  SteamUserStatsApi* api = Steam_UserStats();
  stats.storePending = api != nullptr && api->StoreStats() ? 0 : 1;
}

// ---- Stats and achievements ----

namespace {

// The stats interface once the stats arrived, else null.
SteamUserStatsApi* ReadyStats() { return g_steam.stats.statsReady != 0 ? Steam_UserStats() : nullptr; }

// 1 and a store pending when the change was accepted, else 0.
double Changed(bool accepted) {
  if (!accepted) return 0;
  g_steam.stats.storePending = 1;
  return 1;
}

}  // namespace

double Steam_StatsReady() { return g_steam.stats.statsReady != 0 ? 1 : 0; }

double Steam_SetAchievement(const char* name) {
  SteamUserStatsApi* stats = ReadyStats();
  return stats != nullptr ? Changed(stats->SetAchievement(name)) : 0;
}

double Steam_ClearAchievement(const char* name) {
  SteamUserStatsApi* stats = ReadyStats();
  return stats != nullptr ? Changed(stats->ClearAchievement(name)) : 0;
}

double Steam_GetAchievement(const char* name) {
  SteamUserStatsApi* stats = ReadyStats();
  bool achieved = false;
  // 1 only when the call succeeded and the achievement is set.
  return stats != nullptr && stats->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

double Steam_SetStatInt(const char* name, int32_t value) {
  SteamUserStatsApi* stats = ReadyStats();
  return stats != nullptr ? Changed(stats->SetStat(name, value)) : 0;
}

double Steam_SetStatFloat(const char* name, double value) {
  SteamUserStatsApi* stats = ReadyStats();
  // The value is narrowed to float.
  return stats != nullptr ? Changed(stats->SetStat(name, static_cast<float>(value))) : 0;
}

double Steam_SetStatAvgRate(const char* name, double count, double length) {
  SteamUserStatsApi* stats = ReadyStats();
  // The count is narrowed to float; the length stays a double.
  return stats != nullptr ? Changed(stats->UpdateAvgRateStat(name, static_cast<float>(count), length)) : 0;
}

double Steam_GetStatInt(const char* name) {
  SteamUserStatsApi* stats = ReadyStats();
  int32_t value = 0;
  // A failed read answers 0, the same as a stat whose value is 0.
  return stats != nullptr && stats->GetStat(name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name) {
  SteamUserStatsApi* stats = ReadyStats();
  float value = 0;
  return stats != nullptr && stats->GetStat(name, &value) ? value : 0;
}

// Reads the average-rate stat as a float stat.
double Steam_GetStatAvgRate(const char* name) { return Steam_GetStatFloat(name); }

double Steam_ResetAllStats() {
  SteamUserStatsApi* stats = ReadyStats();
  if (stats == nullptr) return 0;
  // false keeps achievements; the client's answer is not checked, so a store is always marked
  // pending.
  stats->ResetAllStats(false);
  return Changed(true);
}

double Steam_ResetAllStatsAchievements() {
  SteamUserStatsApi* stats = ReadyStats();
  if (stats == nullptr) return 0;
  // true resets the achievements too.
  stats->ResetAllStats(true);
  return Changed(true);
}

// ---- Leaderboards ----

double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
  // 1 means the find-or-create was sent or was not needed; its outcome only reaches the debug
  // console.
  if (!LoggedOn()) {
    DebugConsole->Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  Steam_FindOrCreateLeaderboard(BoardName(name), sortMethod, displayType);
  return 1;
}

// Answers the post id, or -1 when not logged on. Details come from the buffer's bytes up to its
// position, capped at its size and at 256 bytes. A buffer index that does not exist still uploads
// the score, with no details.
double Steam_UploadScore(const char* name, int32_t score, int32_t buffer) {
  if (!LoggedOn()) {
    DebugConsole->Output("Upload score failed: must be logged on\n");
    return -1;
  }
  int32_t details[kLeaderboardMaxDetails] = {};
  int32_t detailCount = 0;
  if (buffer >= 0) {
    IBuffer* source = GetBuffer(buffer);
    if (source == nullptr) {
      DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", buffer);
    } else {
      // The bytes written so far, never past the buffer's end.
      int32_t n = std::min(source->m_Position, source->m_Size);
      // Position 5 gives 5 bytes and 2 words: bytes 0-3 low byte first, then byte 4 with three
      // zero bytes.
      if (n >= 1 && source->GetData() != nullptr) {
        if (n > kDetailBytes) {
          DebugConsole->Output(
              "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", n);
          n = kDetailBytes;
        }
        uint8_t bytes[kDetailBytes] = {};
        std::memcpy(bytes, source->GetData(), static_cast<size_t>(n));
        detailCount = (n + 3) / 4;
        for (int32_t w = 0; w < detailCount; ++w) {
          // The top byte is widened to unsigned before the shift by 24, so it cannot overflow a
          // signed int.
          details[w] = static_cast<int32_t>(bytes[w * 4] | bytes[w * 4 + 1] << 8 | bytes[w * 4 + 2] << 16 |
                                            static_cast<uint32_t>(bytes[w * 4 + 3]) << 24);
        }
      }
    }
  }
  // Taken before the send and incremented after, on both the sent and the queued path, so each
  // logged-on call gets its own id.
  const int32_t postId = g_steam.nextPostId;
  const BoardName board(name);
  SteamLeaderboard handle = 0;
  if (Steam_FindLeaderboard(board, &handle)) {
    SendUpload(handle, score, details, detailCount, postId);
  } else {
    LeaderboardRequest* request = QueueRequest(board);
    request->isUpload = 1;
    request->score = score;
    request->postId = postId;
    // All 64 words are copied; only detailCount of them are sent.
    std::memcpy(request->details, details, sizeof(details));
    request->detailCount = detailCount;
  }
  ++g_steam.nextPostId;
  return postId;
}

// Type 0 is the global range from start to end.
double Steam_DownloadScores(const char* name, int32_t start, int32_t end) { return Download(name, 0, start, end); }

// Type 1 is a range relative to the user's own entry.
double Steam_DownloadScoresAroundUser(const char* name, int32_t start, int32_t end) {
  return Download(name, 1, start, end);
}

// Type 2 is the user's friends; the range is passed as 0, 0.
double Steam_DownloadFriendsScores(const char* name) { return Download(name, 2, 0, 0); }
