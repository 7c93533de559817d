#include "support/DateTime.h"

bool DateTimeZoneLocal = true;

void Date_ResetZone() { DateTimeZoneLocal = true; }

bool DateBreakDown(int64_t seconds, struct tm* out) {
  const time_t t = static_cast<time_t>(seconds);
  return (DateTimeZoneLocal ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

bool GetCurrentDateTime(struct tm* out) { return DateBreakDown(static_cast<int64_t>(time(nullptr)), out); }
