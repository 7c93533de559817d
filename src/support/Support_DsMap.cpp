#include <cstring>

#include "platform/GrowArray.h"
#include "support/CRC32.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"

namespace {

using Node = Hash<DsMapEntry>::Node;

// The key match of FindNext and FindPrevious: no epsilon, reals with ==.
bool SameKey(const ScriptValue* a, const ScriptValue* b) {
  if (a->Kind() != b->Kind()) return false;
  switch (a->Kind()) {
    case VALUE_STRING:
      if (a->str == nullptr || b->str == nullptr) return a->str == b->str;
      return std::strcmp(a->str, b->str) == 0;
    case VALUE_REAL: return a->real == b->real;
    case VALUE_INT32: return a->i32 == b->i32;
    case VALUE_UNDEFINED: return true;
    default: return a->bits == b->bits;
  }
}

bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

DsMapEntry::DsMapEntry(const ScriptValue* k, const ScriptValue* v) : key(DsCopyOf(k)), value(DsCopyOf(v)) {}

DsMapEntry::~DsMapEntry() {
  ReleaseValue(&key);
  ReleaseValue(&value);
}

uint32_t DsMapKeyHash(const ScriptValue* key) {
  if (key->kind == VALUE_STRING) return CRC32String(key->str);
  uint64_t payload = key->bits;
  if (key->Kind() == VALUE_INT32) payload = static_cast<uint32_t>(key->i32);
  return CRC32Buffer(&payload, sizeof(payload));
}

CDS_Map::CDS_Map() : m_hash(new Hash<DsMapEntry>(kDsMapDefaultBuckets)), m_serial(g_supportProcess.nextMapSerial++) {}

CDS_Map::CDS_Map(int32_t bucketCount)
    : m_hash(new Hash<DsMapEntry>(IsPowerOfTwo(bucketCount) && bucketCount <= 65536 ? bucketCount
                                                                                      : kDsMapDefaultBuckets)),
      m_serial(g_supportProcess.nextMapSerial++) {}

CDS_Map::~CDS_Map() {
  Clear();
  delete m_hash;
  MemoryManager::Free(m_index);
}

// ---- The hash index ----

// The slot of a hash, or the free slot where it would go (linear probing from a multiplicative
// spread of the hash).
CDS_Map::IndexSlotRecord* CDS_Map::IndexSlot(uint32_t hash) const {
  uint32_t i = static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & m_indexMask;
  while (m_index[i].first != nullptr && m_index[i].hash != hash) i = (i + 1) & m_indexMask;
  return &m_index[i];
}

void CDS_Map::IndexRebuild(uint32_t slots) {
  IndexSlotRecord* old = m_index;
  const uint32_t oldSlots = m_index != nullptr ? m_indexMask + 1 : 0;
  m_index = static_cast<IndexSlotRecord*>(Grow_Resize(nullptr, slots, sizeof(IndexSlotRecord)));
  m_indexMask = slots - 1;
  for (uint32_t i = 0; i < oldSlots; ++i) {
    if (old[i].first != nullptr) *IndexSlot(old[i].hash) = old[i];
  }
  MemoryManager::Free(old);
}

void CDS_Map::IndexAdd(DsMapEntry* entry, uint32_t hash) {
  // At most half the slots are used.
  if (m_index == nullptr) IndexRebuild(16);
  else if (static_cast<uint32_t>(m_indexUsed + 1) * 2 > m_indexMask + 1) IndexRebuild((m_indexMask + 1) * 2);
  IndexSlotRecord* slot = IndexSlot(hash);
  if (slot->first == nullptr) {
    *slot = {hash, entry};
    ++m_indexUsed;
    return;
  }
  // An entry appended to its bucket comes last among the entries of its hash.
  DsMapEntry* e = slot->first;
  while (e->sameHash != nullptr) e = e->sameHash;
  e->sameHash = entry;
}

void CDS_Map::IndexRemove(DsMapEntry* entry, uint32_t hash) {
  IndexSlotRecord* slot = IndexSlot(hash);
  if (slot->first != entry) {
    DsMapEntry* e = slot->first;
    while (e->sameHash != entry) e = e->sameHash;
    e->sameHash = entry->sameHash;
    return;
  }
  if (entry->sameHash != nullptr) {
    slot->first = entry->sameHash;
    return;
  }
  // Free the slot, then move back the slots after it that probed past it.
  uint32_t i = static_cast<uint32_t>(slot - m_index);
  m_index[i] = {};
  --m_indexUsed;
  for (uint32_t j = (i + 1) & m_indexMask; m_index[j].first != nullptr; j = (j + 1) & m_indexMask) {
    const IndexSlotRecord moved = m_index[j];
    m_index[j] = {};
    *IndexSlot(moved.hash) = moved;
  }
}

// Whether a key is a text whose hash is its text's (DsMapKeyHash): the keys the memo serves.
[[gnu::always_inline]] inline bool IsMemoKey(const ScriptValue* key) {
  return key->kind == VALUE_STRING && key->str != nullptr;
}

Node* CDS_Map::FindNode(const ScriptValue* key, uint32_t hash) const {
  if (m_index == nullptr) return nullptr;
  DsMapEntry* e = IndexSlot(hash)->first;
  if (IsMemoKey(key)) {
    // A text key matches an entry whose key is a text with the same bytes (ValuesEqual's rule for
    // two texts, one of them not null), compared here without the general match's call.
    for (; e; e = e->sameHash) {
      const ScriptValue& k = e->key;
      if (k.Kind() == VALUE_STRING && k.str != nullptr && (k.str == key->str || std::strcmp(k.str, key->str) == 0))
        return e->node;
    }
    return nullptr;
  }
  for (; e; e = e->sameHash) {
    if (ValuesEqual(&e->key, key)) return e->node;
  }
  return nullptr;
}

CDS_Map::Node* CDS_Map::Lookup(const ScriptValue* key, uint32_t* hash) const {
  // The memo's key has the same text as the key that found it, so a key with that text has its
  // hash and finds the same first equal entry.
  if (const DsMapEntry* last = m_lastText; last != nullptr && IsMemoKey(key) && std::strcmp(last->key.str, key->str) == 0)
    return last->node;
  *hash = DsMapKeyHash(key);
  Node* n = FindNode(key, *hash);
  m_lastText = n != nullptr && IsMemoKey(key) ? n->value : nullptr;
  return n;
}

template <bool kRemember>
void CDS_Map::Append(const ScriptValue* key, const ScriptValue* value, uint32_t hash) {
  DsMapEntry* entry = new DsMapEntry(key, value);
  entry->node = m_hash->Insert(static_cast<int32_t>(hash), entry);
  IndexAdd(entry, hash);
  // Found by nothing before it was added, the entry is the first equal one of its key.
  m_lastText = kRemember && IsMemoKey(key) ? entry : nullptr;
}
template void CDS_Map::Append<false>(const ScriptValue*, const ScriptValue*, uint32_t);

void CDS_Map::RemoveNode(Node* node) {
  m_lastText = nullptr;
  IndexRemove(node->value, static_cast<uint32_t>(node->key));
  m_hash->RemoveNode(node, kHashDelete);
}

void CDS_Map::RemoveEveryNode() {
  m_lastText = nullptr;
  m_hash->Clear(kHashDelete);
  MemoryManager::Free(m_index);
  m_index = nullptr;
  m_indexMask = 0;
  m_indexUsed = 0;
}

DsMapEntry* CDS_Map::Find(const ScriptValue* key) const {
  uint32_t hash = 0;
  Node* n = Lookup(key, &hash);
  return n ? n->value : nullptr;
}

bool CDS_Map::Add(const ScriptValue* key, const ScriptValue* value) {
  uint32_t hash = 0;
  if (Lookup(key, &hash) != nullptr) return false;
  Append<true>(key, value, hash);
  return true;
}

bool CDS_Map::AddStringKey(const char* key, double real, const char* text) {
  ScriptValue k{};
  SetString(&k, key);
  ScriptValue v{};
  if (text != nullptr) SetString(&v, text); else SetReal(&v, real);
  const bool added = Add(&k, &v);
  ReleaseValue(&k);
  ReleaseValue(&v);
  return added;
}

void CDS_Map::Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* out) {
  uint32_t hash = 0;
  Node* n = Lookup(key, &hash);
  if (n == nullptr) {
    if (out != nullptr) CopyValue(out, value);
    Append<true>(key, value, hash);
    return;
  }
  DsMapEntry* e = n->value;
  if (out != nullptr) CopyValue(out, &e->value);
  // Copies first: the new key and value may share storage with the old ones.
  ScriptValue newKey = DsCopyOf(key);
  ScriptValue newValue = DsCopyOf(value);
  ReleaseValue(&e->key);
  ReleaseValue(&e->value);
  // (a memo of this entry stays right: the new key is equal to the one it was found by)
  e->key = newKey;
  e->value = newValue;
}

bool CDS_Map::Replace(const ScriptValue* key, const ScriptValue* value) {
  uint32_t hash = 0;
  Node* n = Lookup(key, &hash);
  if (n == nullptr) {
    Append<true>(key, value, hash);  // the key hashed once
    return false;
  }
  DsMapEntry* e = n->value;
  ScriptValue newValue = DsCopyOf(value);
  ReleaseValue(&e->value);
  e->value = newValue;
  return true;
}

bool CDS_Map::Delete(const ScriptValue* key) {
  uint32_t hash = 0;
  Node* n = Lookup(key, &hash);
  if (n == nullptr) return false;
  RemoveNode(n);
  return true;
}

DsMapEntry* CDS_Map::FindFirst() const {
  HashIterator<DsMapEntry> it;
  return it.Begin(m_hash);
}

DsMapEntry* CDS_Map::FindLast() const {
  for (int32_t b = m_hash->Mask(); b >= 0; --b) {
    if (Node* tail = m_hash->Buckets()[b].tail) return tail->value;
  }
  return nullptr;
}

DsMapEntry* CDS_Map::FindNext(const ScriptValue* key) const {
  HashIterator<DsMapEntry> it;
  for (DsMapEntry* e = it.Begin(m_hash); e; e = it.Next()) {
    if (SameKey(&e->key, key)) return it.Next();
  }
  return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const ScriptValue* key) const {
  HashIterator<DsMapEntry> it;
  DsMapEntry* previous = nullptr;
  for (DsMapEntry* e = it.Begin(m_hash); e; e = it.Next()) {
    if (SameKey(&e->key, key)) return previous;
    previous = e;
  }
  return nullptr;
}

void CDS_Map::Copy(const CDS_Map* source) {
  if (source == this) return;
  RemoveAll();
  HashIterator<DsMapEntry> it;
  for (DsMapEntry* e = it.Begin(source->m_hash); e; e = it.Next()) Append(&e->key, &e->value, DsMapKeyHash(&e->key));
}

void CDS_Map::RemoveAll(std::vector<DsMarkRef>* marks) {
  if (marks != nullptr) {
    HashIterator<DsMapEntry> it;
    for (DsMapEntry* e = it.Begin(m_hash); e; e = it.Next()) DsCollectMark(&e->value, marks);
  }
  RemoveEveryNode();
}

void CDS_Map::Clear() {
  if (Empty()) return;
  std::vector<DsMarkRef> marks;
  RemoveAll(&marks);
  DsDestroyMarked(&marks, this);
}
