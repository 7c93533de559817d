// The game's calendar: the time-zone setting of the date built-ins (function/Function_Misc.h) and
// the current date and time that the built-in variables read. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>

// Dates are made and taken apart in local time while g_support.dateZoneLocal is set (the start),
// in UTC otherwise (support/Support_State.h).
void Date_SetZoneLocal(bool local);

// The calendar record of Unix second `seconds` in local time or UTC by the time zone; false
// (and `out` left alone) when the platform cannot express that moment.
bool DateBreakDown(int64_t seconds, struct tm* out);
// DateBreakDown of the current time.
bool GetCurrentDateTime(struct tm* out);
