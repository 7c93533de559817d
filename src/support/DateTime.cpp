/*
 * Converts Unix seconds into a calendar record, using the reentrant local or UTC conversion that
 * the shared zone flag selects.
 */
#include "support/DateTime.h"

#include "support/Support_State.h"

void Date_SetZoneLocal(bool local) { g_support.dateZoneLocal = local; }

bool DateBreakDown(int64_t seconds, struct tm* out) {
  const time_t t = static_cast<time_t>(seconds);
  return (g_support.dateZoneLocal ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

bool GetCurrentDateTime(struct tm* out) { return DateBreakDown(static_cast<int64_t>(time(nullptr)), out); }
