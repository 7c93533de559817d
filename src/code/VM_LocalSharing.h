// The hand-over of a new local's node to the sites of its variable (VMShareNewLocal), inline for
// the store steps that make a call's locals. Main thread only, as the machine.
//
// The translation holding the running step is remembered in g_VM.localSharing (the one a store ran
// in last, with the range of its steps); a step outside that range has its translation looked for
// out of line (VM_Translate.cpp), and so is a local made before its translation grouped its sites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "code/VM_Decoded.h"
#include "code/VM_State.h"
#include "variable/Variable_Main.h"

// A site keeps the node it found in four fields one after another, written here as two pairs.
static_assert(offsetof(VMVarSite, epoch) == offsetof(VMVarSite, list) + 8 &&
              offsetof(VMVarSite, node) == offsetof(VMVarSite, list) + 16 &&
              offsetof(VMVarSite, stamp) == offsetof(VMVarSite, list) + 24);

// Fills a site's four fields of the node it found (list, epoch, node, stamp) from two pairs.
[[gnu::always_inline]] inline void VMKeepFound(VMVarSite* site, __m128i listEpoch, __m128i nodeStamp) {
  uint8_t* fields = reinterpret_cast<uint8_t*>(&site->list);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(fields), listEpoch);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(fields + 16), nodeStamp);
}

// Gives every site of a group (of VMDecoded::localGroups or listGroups) the node found.
[[gnu::always_inline]] inline bool VMKeepFoundInSites(const VMLocalGroup& g, __m128i listEpoch, __m128i nodeStamp) {
  VMVarSite* const* site = g.first;
  VMVarSite* const* const end = g.last;
  do {  // an even count, never 0 (VMGroupLocalSites)
    VMKeepFound(site[0], listEpoch, nodeStamp);
    VMKeepFound(site[1], listEpoch, nodeStamp);
    site += 2;
  } while (site != end);
  return true;
}

// Gives every site of a local's group (1-based, of `groups`, a translation's VMDecoded::localGroups)
// the node found.
[[gnu::always_inline]] inline bool VMKeepFoundInGroup(const VMLocalGroup* groups, uint16_t group, __m128i listEpoch,
                                                      __m128i nodeStamp) {
  return VMKeepFoundInSites(groups[static_cast<size_t>(group) - 1], listEpoch, nodeStamp);
}

// VMShareNewLocal's work for a site whose step is not among the steps remembered, or whose
// translation has not grouped its sites yet (localGroup 0).
bool VMShareNewLocalFinding(VMVarSite& stored, const VMStep& step, __m128i listEpoch, __m128i nodeStamp);

// VMShareNewLocal inline. A site with a group is one of its group's sites, so the group's walk
// writes it too.
[[gnu::always_inline]] inline bool VMShareNewLocalInline(const VMStep& step, VMVarSite& stored,
                                                         const CVariableList* list, VariableNode* node,
                                                         uint64_t stamp) {
  const __m128i listEpoch = _mm_set_epi64x(static_cast<int64_t>(list->m_Epoch),
                                           static_cast<int64_t>(reinterpret_cast<uintptr_t>(list)));
  const __m128i nodeStamp =
      _mm_set_epi64x(static_cast<int64_t>(stamp), static_cast<int64_t>(reinterpret_cast<uintptr_t>(node)));
  const uint16_t group = stored.localGroup;
  const VMLocalSharing& sharing = g_VM.localSharing;
  // A step within the range remembered belongs to sharing.decoded (never null there), and a site
  // with a group to a translation whose groups are built.
  if (group == 0 || &step < sharing.begin || &step >= sharing.end) [[unlikely]]
    return VMShareNewLocalFinding(stored, step, listEpoch, nodeStamp);
  return VMKeepFoundInGroup(sharing.groups, group, listEpoch, nodeStamp);
}

// A node just found in `list` for a user variable's site of another list than the locals, in the
// run marked `stamp`: every site of the variable's group (VMVarSite::listGroup) keeps it with the
// mark, as its own look-up in the run would find it, when the step is among the steps remembered
// (g_VM.localSharing: the group is then that translation's). Nothing otherwise: with no group yet,
// or for a step of another translation, each site finds the node by its own look-up.
[[gnu::always_inline]] inline void VMShareListNode(const VMStep& step, const VMVarSite& site, const CVariableList* list,
                                                   VariableNode* node, uint64_t stamp) {
  const int32_t group = site.listGroup;
  const VMLocalSharing& sharing = g_VM.localSharing;
  if (group == 0 || &step < sharing.begin || &step >= sharing.end) return;
  const __m128i listEpoch = _mm_set_epi64x(static_cast<int64_t>(list->m_Epoch),
                                           static_cast<int64_t>(reinterpret_cast<uintptr_t>(list)));
  const __m128i nodeStamp =
      _mm_set_epi64x(static_cast<int64_t>(stamp), static_cast<int64_t>(reinterpret_cast<uintptr_t>(node)));
  VMKeepFoundInSites(sharing.decoded->listGroups[group - 1], listEpoch, nodeStamp);
}
