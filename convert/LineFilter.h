#pragma once
// The run's filters over the lines its format read: the time range
// (--since, --until) and the robots (--exclude-robots). A line they leave out
// is skipped with its reason, as a line the format refuses is.

#include <memory>
#include <string>

#include "convert/AccessLogRecord.h"
#include "convert/LogLineParser.h"
#include "convert/TimeRange.h"

namespace corvantis {

class AgentClassifier;

class LineFilter {
public:
    // Robots are told by the user-agent patterns at `agentPatternsPath`,
    // loaded here: Error (ErrorCode::Io) naming the file when they cannot be.
    LineFilter(const TimeRange& range, bool excludeRobots, const std::string& agentPatternsPath);
    ~LineFilter();
    LineFilter(const LineFilter&) = delete;
    LineFilter& operator=(const LineFilter&) = delete;

    bool Active() const { return m_range.Active() || m_robots != nullptr; }
    // True when the filter needs the line's time as the log wrote it: the
    // format must then read it without local time, and Check moves it.
    bool ReadsLogTime() const { return m_range.Active(); }

    // Accepted for a line to keep, or why it is left out. With `localTime`
    // (and ReadsLogTime()) a kept line's date is moved to local time here.
    LineRejection Check(CAccessLogRecord& record, bool localTime);

private:
    TimeRange m_range;
    std::unique_ptr<AgentClassifier> m_robots;
    std::string m_date;  // the logged date while it is moved to local time
};

}  // namespace corvantis
