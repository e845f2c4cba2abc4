#pragma once
// Log time stamps and the move to the computer's local time.

#include <string>
#include <string_view>

namespace corvantis {

// The computer's bias in minutes (UTC = local + bias), from the zone's standard
// offset without daylight saving (tzset()/timezone, so TZ decides). Queried
// afresh on every call. Always returns true.
bool GetLocalTimeBias(int* bias);

// The logged date token ("10/Oct/2000:13:55:36") and zone token ("-0700")
// moved to local time and written as "10/Oct/2000:22:55:36 +0200"; empty text
// when the inputs do not fit. The first form queries the bias itself.
std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken);
std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken, int bias);

}  // namespace corvantis
