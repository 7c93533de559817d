// The support folder's records. SupportState is the runtime's: a member of the runtime record,
// reached through g_support; each member releases what it owns when it goes. SupportProcess is
// the process's own, never reset. Main thread only, but where a member says otherwise.
#pragma once

#include <cstdint>

#include "base/BoundedReader.h"
#include "support/FrameLoop.h"
#include "support/LoadBudget.h"
#include "support/LoadSave.h"
#include "support/LoadSave_Request.h"
#include "support/Support_Data_Structures.h"

struct GameHeaderInfo;

// The chunks recorded for readers that run later (support/PendingChunk.h): one record per
// reader; there are far fewer readers than slots.
struct PendingChunkRecord {
  const char* reader;
  ChunkPayload payload;
  int32_t order;
};
constexpr int32_t kMaxPendingChunks = 64;
struct PendingChunkState {
  PendingChunkRecord records[kMaxPendingChunks] = {};
  int32_t count = 0;
  int32_t nextOrder = 0;
};

// The directory the temporary directory is made under, and the temporary directory itself
// (memory-manager texts). The record owns the directory on disk: it deletes it, with everything
// in it, when it goes.
struct TempDirectoryState {
  char* base = nullptr;
  char* directory = nullptr;

  TempDirectoryState() = default;
  ~TempDirectoryState();
  TempDirectoryState(const TempDirectoryState&) = delete;
  TempDirectoryState& operator=(const TempDirectoryState&) = delete;
};

struct SupportState {
  // The date built-ins' time zone: local time when set, UTC otherwise (support/DateTime.h).
  bool dateZoneLocal = true;
  PermittedPaths permitted;
  TempDirectoryState temp;
  PendingChunkState pending;
  // Before the request queue, whose records destroy their header maps when they go.
  DataStructureState dataStructures;
  AsyncQueueState asyncQueue;
  FrameLoopState frameLoop;
  // What the game file being loaded has made the runtime decode (support/LoadBudget.h).
  LoadBudgetState loadBudget;
};
extern SupportState& g_support;

// The process's own part, kept by every reset.
struct SupportProcess {
  // Where the loaded game's header is (support/GameHeader.h), installed at start-up; null: the
  // defaults.
  const GameHeaderInfo* loadedHeader = nullptr;
  // The serial of the next map made; never lowered, so serials stay unique for the process.
  uint64_t nextMapSerial = 1;
};
extern SupportProcess& g_supportProcess;
