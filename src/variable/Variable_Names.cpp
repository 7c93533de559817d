/*
 * Maps variable names to ids and back. Built-in names map to their table index, and user names map
 * to kUserVariableBase plus their position in the user name table, which adds each unseen name.
 * GetVariableId tries the built-in table first, so a name matching a built-in variable never gets
 * a user id.
 */
#include "variable/Variable_Names.h"

#include "platform/MemoryManager.h"
#include "platform/NameTable.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_State.h"

namespace {

// The most names the table can hold: every position must still make an int32 id.
constexpr int64_t kMaxUserVariables = static_cast<int64_t>(INT32_MAX) - kUserVariableBase;

}  // namespace

int32_t FindUserVariable(const char* name) {
  const int32_t position = g_variable.userNames.FindFirst(name);
  return position >= 0 ? kUserVariableBase + position : -1;
}

int32_t FindOrAddUserVariable(const char* name) {
  if (name == nullptr) return -1;
  const int32_t found = FindUserVariable(name);
  if (found >= 0) return found;
  // The cap keeps kUserVariableBase plus any position within int32; reaching it goes to
  // OutOfMemoryHandler.
  if (g_variable.userNames.Count() >= kMaxUserVariables) OutOfMemoryHandler();
  return kUserVariableBase + g_variable.userNames.Add(name);
}

const char* UserVariableName(int32_t id) {
  // Computed in 64 bits so a very negative id cannot overflow. For example, id 100,005 gives
  // position 5.
  const int64_t position = static_cast<int64_t>(id) - kUserVariableBase;
  if (position < 0 || position >= g_variable.userNames.Count()) return "<unknown variable>";
  return g_variable.userNames.Name(static_cast<int32_t>(position));
}

int32_t UserVariableCount() { return g_variable.userNames.Count(); }

void FreeUserVariables() { g_variable.userNames.FreeAll(); }

int32_t GetVariableId(const char* name) {
  const int32_t builtin = FindBuiltinVariable(name);
  if (builtin >= 0) return builtin;
  return FindOrAddUserVariable(name);
}

const char* VariableName(int32_t id) {
  // Ids below the user base, including negative ids and the unused 10,000 to 99,999 range, fall to
  // BuiltinVariableName's unknown text.
  if (id < kUserVariableBase) return BuiltinVariableName(id);
  return UserVariableName(id);
}
