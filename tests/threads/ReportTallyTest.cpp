// The report counts visits on a second thread while the first one parses
// (VisitTally): many batches, a stop half-way, a document that fails after
// some batches were handed over. Built with ThreadSanitizer by scripts/tsan.sh.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "TestFiles.h"
#include "base/Error.h"
#include "report/ReportData.h"

namespace corvantis {
namespace {

// `visitors` visitors of `visits` visits each, every visit on its own page.
std::string Log(int visitors, int visits) {
    std::string xml = "<dataroot totalvisitors='" + std::to_string(visitors * visits) + "'>";
    for (int v = 0; v < visitors; ++v) {
        xml += "<visitor host='10.0." + std::to_string(v) + "' visits='" + std::to_string(visits) + "'><visits>";
        for (int i = 0; i < visits; ++i) {
            xml += "<visit date='31/Mar/2005:14:05:09 +0300'><request>/p" + std::to_string(i % 5000) +
                   "</request><httpcode>200</httpcode><referrer>https://r" + std::to_string(v % 3) +
                   ".example/</referrer></visit>";
        }
        xml += "</visits></visitor>";
    }
    return xml + "</dataroot>";
}

TEST(ReportTally, CountsEveryBatchHandedOver) {
    const ReportData data = ReadReportDataBytes(Log(30, 1000));
    EXPECT_EQ(data.perVisit.visits, 30000u);
    EXPECT_EQ(data.perVisit.entryPages.Total(), 30000u);
    EXPECT_EQ(data.perVisit.entryPages.Distinct(), 1000u);
    EXPECT_EQ(data.perVisit.referrers.Top(1).front().count, 10000u);
    EXPECT_EQ(data.perVisit.times.Dated(), 30000u);
}

TEST(ReportTally, StopsCleanlyWhenTheReadStopsOrFails) {
    test::TempDir dir;
    test::WriteFile(dir.File("log.xml"), Log(60, 1000));
    const std::atomic<bool> cancel = true;  // checked after the first piece
    EXPECT_FALSE(ReadReportData(dir.File("log.xml"), nullptr, &cancel).has_value());

    std::string broken = Log(20, 1000);
    broken.resize(broken.size() - 40);
    broken += "<oops>";
    EXPECT_THROW(ReadReportDataBytes(broken), Error);
}

}  // namespace
}  // namespace corvantis
