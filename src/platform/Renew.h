// Puts a record back to a fresh one in place: its destructor releases what it holds, then a
// default-constructed record takes its storage. Used where a record is reset as a whole; the
// record needs neither copy nor move, and no temporary of it is made (some are large).
#pragma once

#include <new>

template <typename T>
void Renew(T& record) {
  record.~T();
  new (&record) T();
}
