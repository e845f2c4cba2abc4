#pragma once
// The order of a rotated set of logs. Rotation renames the live log
// `access.log` to `access.log.1` (and older ones to .2, .3 ..., often
// compressed: `access.log.2.gz`) or, with dated names, to
// `access.log-20240131[.gz]`. Shell globbing lists such a set newest first,
// while a conversion must read the oldest first for its first visits to be
// right.

#include <string>
#include <vector>

namespace corvantis {

// `paths` oldest first: numbered names by falling number, then dated names
// by rising date, then names without either (the live log). Names of the same
// rank keep their order. Only the file name counts, not its folder.
std::vector<std::string> OrderRotatedLogs(std::vector<std::string> paths);

// True when some log comes before an older rotation of itself
// (`access.log access.log.1`), the order globbing gives; logs of other names
// do not count.
bool LooksNewestFirst(const std::vector<std::string>& paths);

}  // namespace corvantis
