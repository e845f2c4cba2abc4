/*
 * Tests put rotated log names in oldest-first order and detect a list given newest first. Rotation
 * is read from the name alone. A higher number or an earlier date means older, and a compression
 * suffix does not change the order. Names with no rotation keep their given order.
 */
#include "convert/RotatedLogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantis {
namespace {

// Folder digits never count as rotation numbers, a short number after a dash is not a date, and a
// bare number is treated as an unrotated name.
TEST(OrderRotatedLogs, PutsTheOldestFirst) {
    struct Case {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> oldestFirst;
    };
    const Case cases[] = {
        {"as the shell globs numbered names",
         {"access.log", "access.log.1", "access.log.10.gz", "access.log.2.gz"},
         {"access.log.10.gz", "access.log.2.gz", "access.log.1", "access.log"}},
        {"already oldest first", {"a.log.2", "a.log.1", "a.log"}, {"a.log.2", "a.log.1", "a.log"}},
        {"dated names",
         {"access.log", "access.log-20240201.gz", "access.log-20240131"},
         {"access.log-20240131", "access.log-20240201.gz", "access.log"}},
        {"compressions alike", {"x.1.zst", "x.3.xz", "x.2.bz2"}, {"x.3.xz", "x.2.bz2", "x.1.zst"}},
        {"folders do not count",
         {"/var/log/9/a.log", "/var/log/1/a.log.1"},
         {"/var/log/1/a.log.1", "/var/log/9/a.log"}},
        {"names without a number keep their order", {"b.log", "a.log", "-"}, {"b.log", "a.log", "-"}},
        {"a short number after a dash is not a date", {"site-2.log", "site-1"}, {"site-2.log", "site-1"}},
        {"digits alone are no rotation", {"2024", "a.1"}, {"a.1", "2024"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrderRotatedLogs(c.given), c.oldestFirst);
    }
}

// A list is newest first when any log comes before an older rotation of that same log, even with
// other names between them. Names in different folders are different logs.
TEST(OrderRotatedLogs, TellsWhenALogComesBeforeItsOlderRotation) {
    struct Case {
        std::vector<std::string> given;
        bool newestFirst;
    };
    const Case cases[] = {
        {{"access.log", "access.log.1"}, true},
        {{"access.log.1", "access.log.2.gz"}, true},
        {{"access.log-20240201", "access.log-20240131.gz"}, true},
        {{"access.log.2.gz", "access.log.1", "access.log"}, false},
        {{"a.log", "b.log.1"}, false},  // two different logs
        {{"a.log", "b.log", "a.log.1"}, true},
        {{"logs/a.log.1", "old/a.log.2"}, false},  // different folders, different logs
        {{"one.log"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        EXPECT_EQ(LooksNewestFirst(c.given), c.newestFirst);
    }
}

}  // namespace
}  // namespace corvantis
