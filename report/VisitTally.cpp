/*
 * Moves per-visit counting onto a second thread through three Batch buffers that circulate between
 * the reader and that thread. Add fills m_filling; once it is full, Hand queues it on m_full and
 * Add waits for a batch from m_spare. Count takes the oldest queued batch, counts it into m_counts
 * outside the lock, clears it and returns it as a spare. Finish queues any partial batch and sets
 * m_closed so the queue is drained, while Stop empties the queue first; a failure on the thread
 * waits in m_failure for the reader to rethrow.
 */
#include "report/VisitTally.h"

#include "agents/AgentClassifier.h"
#include "base/Error.h"

namespace corvantis {
namespace {

constexpr std::size_t kBatchVisits = 4096;
// 4 << 20 is 4 MiB; Full is checked after each Add, so the last visit may carry a batch past it.
constexpr std::size_t kBatchBytes = 4 << 20;
constexpr std::size_t kBatches = 3;  // one filling, one counting, one waiting
constexpr std::size_t kFields = 5;

}  // namespace

// The texts of many visits in one buffer, each field found by its end.
class VisitTally::Batch {
public:
    void Add(const VisitTexts& visit) {
        for (const std::string_view field : {visit.date, visit.request, visit.status, visit.referrer, visit.agent}) {
            m_text.append(field);
            m_ends.push_back(m_text.size());
        }
    }
    std::size_t Size() const { return m_ends.size() / kFields; }
    bool Full() const { return Size() >= kBatchVisits || m_text.size() >= kBatchBytes; }
    VisitTexts operator[](std::size_t visit) const {
        const std::size_t first = visit * kFields;
        const auto field = [&](std::size_t i) {
            // Ends are cumulative, so a field starts where the one before it ended: with a
            // 2-character date and a 5-character request, ends are 2 and 7 and the request is the
            // 5 characters from 2.
            const std::size_t start = first + i == 0 ? 0 : m_ends[first + i - 1];
            return std::string_view(m_text).substr(start, m_ends[first + i] - start);
        };
        return {field(0), field(1), field(2), field(3), field(4)};
    }
    void Clear() {
        m_text.clear();
        m_ends.clear();
    }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

VisitTally::VisitTally(std::string agentPatterns)
    : m_filling(std::make_unique<Batch>()), m_agentPatterns(std::move(agentPatterns)) {
    for (std::size_t i = 1; i < kBatches; ++i) m_spare.push_back(std::make_unique<Batch>());
    m_thread = std::thread([this] { Count(); });
}

VisitTally::~VisitTally() {
    Stop();
}

void VisitTally::Stop() {
    // Once Finish has joined the thread, the destructor's call returns here.
    if (!m_thread.joinable()) return;
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        // With the queue empty, the thread ends at its next wait rather than counting what was
        // waiting.
        m_full.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void VisitTally::Add(const VisitTexts& visit) {
    m_filling->Add(visit);
    if (!m_filling->Full()) return;
    Hand(std::move(m_filling));
    std::unique_lock lock(m_mutex);
    // Also wakes on a failure, since no batch would come back then.
    m_changed.wait(lock, [&] { return !m_spare.empty() || m_failure; });
    if (m_failure) std::rethrow_exception(m_failure);
    m_filling = std::move(m_spare.back());
    m_spare.pop_back();
}

void VisitTally::Hand(std::unique_ptr<Batch> batch) {
    {
        const std::lock_guard lock(m_mutex);
        m_full.push_back(std::move(batch));
    }
    m_changed.notify_all();
}

void VisitTally::Count() {
    std::unique_ptr<AgentClassifier> agents;
    try {
        agents = std::make_unique<AgentClassifier>(m_agentPatterns);
    } catch (const Error& e) {
        m_counts.agentsUnavailable = e.what();
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
        m_full.clear();
        m_changed.notify_all();
        return;
    }
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return !m_full.empty() || m_closed; });
            // Only closed and empty ends the loop, so batches queued before closing are still
            // counted, which Finish relies on.
            if (m_full.empty()) return;
            batch = std::move(m_full.front());
            m_full.erase(m_full.begin());
        }
        try {
            for (std::size_t i = 0; i < batch->Size(); ++i) m_counts.Add((*batch)[i], agents.get());
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_full.clear();
            m_changed.notify_all();
            return;
        }
        batch->Clear();
        {
            const std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
}

VisitCounts VisitTally::Finish() {
    // m_filling is null if an earlier Add rethrew after handing its batch over.
    if (m_filling && m_filling->Size() > 0) Hand(std::move(m_filling));
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;  // the thread counts what is waiting, then ends
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_failure) std::rethrow_exception(m_failure);
    // The thread has ended, so m_counts is no longer shared.
    return std::move(m_counts);
}

}  // namespace corvantis
