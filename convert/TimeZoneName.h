#pragma once
// Whether the C library knows the time zone TZ names. For a name it does not
// know (a misspelt "Europe/Pari", a zone file tzdata lacks) it says nothing
// and uses UTC, so --local-time would write UTC while the user expects the
// zone they named.

#include <string>

namespace corvantis {

// TZ's value when the C library will not know it: neither a zone file (an
// absolute path, or a name below TZDIR or /usr/share/zoneinfo; a leading
// ':' is dropped) nor a POSIX zone with its standard offset ("EST5EDT",
// "<+0330>-3:30"). Empty when TZ is unset, empty (which means UTC) or known.
std::string UnknownTimeZone();

// The same test for a given TZ value and zone-file folder (tests).
bool IsKnownTimeZone(const std::string& value, const std::string& zoneFolder);

}  // namespace corvantis
