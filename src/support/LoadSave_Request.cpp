/*
 * Builds, links and frees the records of the asynchronous request queue held in g_support. Each
 * constructed record takes the next id and goes to the head of the queue. AsyncQueue_Unlink takes
 * one record out again. When the queue is destroyed or renewed, the cleanup of each remaining
 * record runs and the record is deleted. Save and load records also own a list of file entries,
 * which AsyncFileEntry_FreeList frees when the record is destroyed.
 */
#include "support/LoadSave_Request.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"


HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, HttpCompletion completion, HttpCleanup cleanup,
                                   void* userData)
    : m_completion(completion),
      m_cleanup(cleanup),
      m_userData(userData),
      m_url(url != nullptr ? MemoryManager::DuplicateText(url) : nullptr) {
  // Only a positive size allocates; 0 or a negative size leaves m_data null and m_dataSize 0.
  if (dataSize > 0) {
    m_data = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(dataSize), __FILE__, __LINE__, false));
    std::memset(m_data, 0xFF, static_cast<size_t>(dataSize));
    m_dataSize = dataSize;
  }
  // The id is taken before linking: with nextId 5, the record gets id 5 and the counter becomes 6.
  // Linking at the head keeps the queue newest first.
  m_id = g_support.asyncQueue.nextId++;
  m_next = g_support.asyncQueue.head;
  g_support.asyncQueue.head = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  MemoryManager::Free(m_url);
  MemoryManager::Free(m_data);
  if (m_headerMap != -1) DsMap_Destroy(m_headerMap);
}

void HTTP_REQ_CONTEXT::SetData(const uint8_t* bytes, int32_t size) {
  // The old data is freed first, so null bytes or size 0 leave the record with no data and zero
  // bytes received.
  MemoryManager::Free(m_data);
  m_data = nullptr;
  m_dataSize = 0;
  m_bytesReceived = 0;
  if (bytes == nullptr || size <= 0) return;
  m_data = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(size), __FILE__, __LINE__, false));
  std::memcpy(m_data, bytes, static_cast<size_t>(size));
  m_dataSize = size;
  // Bytes received is set equal to the size, so the record reads as fully received.
  m_bytesReceived = size;
}

void AsyncFileEntry_FreeList(AsyncFileEntry* list) {
  while (list != nullptr) {
    // The next link is read before the entry is deleted, because the entry is gone afterwards.
    AsyncFileEntry* next = list->next;
    MemoryManager::Free(list->fileName);
    MemoryManager::Free(list->data);
    delete list;
    list = next;
  }
}

// The base constructor passes no url, no data, no cleanup and no user data. It has already queued
// the record and given it an id before these members are set.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncFileEntry* files, const char* groupName, bool save,
                                                         bool group, HttpCompletion completion, HttpHook hook)
    : HTTP_REQ_CONTEXT(nullptr, 0, completion, nullptr, nullptr),
      m_files(files),
      m_groupName(groupName != nullptr ? MemoryManager::DuplicateText(groupName) : nullptr),
      m_save(save ? 1 : 0),
      m_group(group ? 1 : 0) {
  // m_hook belongs to the base class, so it is assigned here and not in the initializer list.
  m_hook = hook;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  AsyncFileEntry_FreeList(m_files);
  MemoryManager::Free(m_groupName);
}

void AsyncQueue_Unlink(HTTP_REQ_CONTEXT* request) {
  // Walking a pointer to each link treats the head and the inner links alike: removing the head
  // record rewrites g_support.asyncQueue.head itself.
  for (HTTP_REQ_CONTEXT** link = &g_support.asyncQueue.head; *link != nullptr; link = &(*link)->m_next) {
    if (*link == request) {
      *link = request->m_next;
      request->m_next = nullptr;
      return;
    }
  }
}

int32_t AsyncQueue_Count() {
  int32_t count = 0;
  for (const HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next) ++count;
  return count;
}

AsyncQueueState::~AsyncQueueState() {
  while (head != nullptr) {
    // The head moves past the record before its cleanup runs, and the loop reads head again on
    // each round.
    HTTP_REQ_CONTEXT* request = head;
    head = request->m_next;
    request->m_next = nullptr;
    if (request->m_cleanup != nullptr) request->m_cleanup(request);
    delete request;
  }
}

void AsyncQueue_FreeAll() { Renew(g_support.asyncQueue); }
