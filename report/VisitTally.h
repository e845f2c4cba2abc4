#pragma once
// The per-visit counting of a report (VisitCounts) on a thread of its own:
// the reader hands over each visit's texts as the parser meets them, in
// batches, and a second thread reads the date and counts the entry page, the
// status and the referring site, so that the counting costs the reader only
// a copy of the texts. The agents' classifier lives on that thread. At most three batches exist (about 4,096 visits or
// 4 MiB of text each): memory stays bounded however fast either side runs.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "report/ReportData.h"

namespace corvantis {

class VisitTally {
public:
    // The counting thread first loads the agents' list at `agentPatterns`
    // while the reader goes on.
    explicit VisitTally(std::string agentPatterns);
    // Stops the counting thread, dropping what it had not counted yet.
    ~VisitTally();
    VisitTally(const VisitTally&) = delete;
    VisitTally& operator=(const VisitTally&) = delete;

    // Copies the texts; may wait while the counting thread catches up.
    void Add(const VisitTexts& visit);
    // Counts what is left and returns the counts; rethrows what stopped the
    // counting thread (memory running out).
    VisitCounts Finish();

private:
    class Batch;
    void Hand(std::unique_ptr<Batch> batch);
    void Count();
    void Stop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Batch>> m_full;   // waiting to be counted, oldest first
    std::vector<std::unique_ptr<Batch>> m_spare;  // counted, to be filled again
    std::unique_ptr<Batch> m_filling;             // the reader's
    bool m_closed = false;
    std::exception_ptr m_failure;
    std::string m_agentPatterns;
    VisitCounts m_counts;  // the counting thread's until it ends
    std::thread m_thread;
};

}  // namespace corvantis
