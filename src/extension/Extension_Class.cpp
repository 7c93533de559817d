/*
 * Gives the extension records their out-of-line members. A function's argument kinds default to
 * real, and reads and writes outside the sixteen stored slots are answered or ignored. All three
 * count setters share one helper that grows or shrinks a record list.
 */
#include "extension/Extension_Class.h"

namespace {

// Grows `list` to `count` records made by `make`, or shrinks it deleting the rest.
template <typename T>
void SetCount(cARRAY_CLASS<T>& list, int32_t count) {
  const int32_t from = list.GetLength();
  list.SetLength(count);
  // Only slots past the old length get fresh default records, so when `count` is not larger than
  // before this loop does nothing.
  for (int32_t i = from; i < list.GetLength(); ++i) list[i] = new T();
}

}  // namespace

CExtensionFunction::CExtensionFunction() {
  for (int32_t& kind : m_argumentKinds) kind = kExtensionKindReal;
}

int32_t CExtensionFunction::GetArgumentKind(int32_t index) const {
  return index >= 0 && index < kExtensionStoredKinds ? m_argumentKinds[index] : kExtensionKindReal;
}

void CExtensionFunction::SetArgumentKind(int32_t index, int32_t kind) {
  if (index >= 0 && index < kExtensionStoredKinds) m_argumentKinds[index] = kind;
}

void CExtensionFile::SetFunctionCount(int32_t count) { SetCount(m_functions, count); }

void CExtensionFile::SetConstantCount(int32_t count) { SetCount(m_constants, count); }

void CExtensionPackage::SetFileCount(int32_t count) { SetCount(m_files, count); }
