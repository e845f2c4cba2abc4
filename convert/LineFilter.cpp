/*
 * Applies the time range and then the robot check to a record the format has already read. The
 * agent classifier exists only when robots are excluded, and building it loads the patterns.
 */
#include "convert/LineFilter.h"

#include "agents/AgentClassifier.h"
#include "convert/LogLineFields.h"

namespace corvantis {

LineFilter::LineFilter(const TimeRange& range, bool excludeRobots, const std::string& agentPatternsPath)
    : m_range(range), m_robots(excludeRobots ? std::make_unique<AgentClassifier>(agentPatternsPath) : nullptr) {}

LineFilter::~LineFilter() = default;

LineRejection LineFilter::Check(CAccessLogRecord& record, bool localTime) {
    if (m_range.Active()) {
        switch (m_range.Classify(record.m_strDate)) {
            case TimeVerdict::Unreadable: return LineRejection::UnreadableTime;
            case TimeVerdict::Outside: return LineRejection::OutsideTimeRange;
            case TimeVerdict::Inside: break;
        }
        if (localTime) {
            // As the format would have written it: "date zone" read, the
            // local-time form written (Classify found the blank).
            m_date = record.m_strDate;
            // The date is copied first because AssignDate rewrites record.m_strDate from views of
            // it: the part before the first blank and the part after it.
            const std::size_t blank = m_date.find(' ');
            const std::string_view date(m_date);
            logline::AssignDate(record.m_strDate, date.substr(0, blank), date.substr(blank + 1), true);
        }
    }
    // A line outside the range has already returned above, so its agent is never classified.
    if (m_robots && m_robots->Classify(record.m_strAgent).robot) return LineRejection::Robot;
    return LineRejection::Accepted;
}

}  // namespace corvantis
