#include "support/PendingChunk.h"

#include <cstring>

#include "platform/Renew.h"
#include "support/Support_State.h"

namespace {

// This is a linear search comparing reader texts with strcmp; a null reader finds nothing.
PendingChunkRecord* FindRecord(const char* reader) {
  if (reader == nullptr) return nullptr;
  for (int32_t i = 0; i < g_support.pending.count; ++i) {
    if (std::strcmp(g_support.pending.records[i].reader, reader) == 0) return &g_support.pending.records[i];
  }
  return nullptr;
}

}  // namespace

void PendingChunk_Record(const char* reader, const BoundedReader& chunk) {
  if (reader == nullptr) return;
  PendingChunkRecord* record = FindRecord(reader);
  if (record == nullptr) {
    // When the table is full, a new reader's payload is dropped without notice; readers already
    // recorded are still updated.
    if (g_support.pending.count >= kMaxPendingChunks) return;
    record = &g_support.pending.records[g_support.pending.count++];
    record->reader = reader;
  }
  record->payload = chunk.Payload();
  // The counter rises on every call, replacements included. A reader's order therefore marks the
  // last payload it was handed.
  record->order = g_support.pending.nextOrder++;
}

bool PendingChunk_Find(const char* reader, ChunkPayload* payload, int32_t* order) {
  const PendingChunkRecord* record = FindRecord(reader);
  if (record == nullptr) return false;
  if (payload != nullptr) *payload = record->payload;
  if (order != nullptr) *order = record->order;
  return true;
}

void PendingChunk_ForgetAll() { Renew(g_support.pending); }
