// The engine's runs (conversion, analysis) on a worker thread with an observer that posts to the
// thread that started it, the way the window does: every report is copied
// into a closure and run later by the starting thread, which meanwhile
// changes the options the worker reads. Built with ThreadSanitizer by
// scripts/tsan.sh; in the ordinary build it checks the same outcomes.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "TestFiles.h"
#include "analysis/LogAnalysis.h"
#include "convert/ConversionRun.h"
#include "xml/XmlCursor.h"

namespace corvantis {
namespace {

// What the toolkit's CallAfter is to the window: closures queued by any
// thread, run by the owner's thread.
class PostQueue {
public:
    void Post(std::function<void()> task) {
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_ready.notify_one();
    }
    // Runs what is queued; waits a little for more when nothing is.
    void RunPending() {
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait_for(lock, std::chrono::milliseconds(1), [this] { return !m_tasks.empty(); });
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) task();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
};

// The state the window keeps on its own thread, changed only by posts.
struct ShownState {
    int percent = -1;
    int progressPosts = 0;
    std::string totals;
    bool finished = false;
    bool cancelled = false;
    std::string error;
};

class PostingObserver final : public ConversionObserver {
public:
    PostingObserver(PostQueue& queue, ShownState& shown) : m_queue(queue), m_shown(shown) {}

    void OnStart(std::uint64_t length) override {
        m_length = length;
        Post(0);
    }
    void OnProgress(std::uint64_t bytesRead, std::uint64_t) override {
        if (m_length == 0) return;
        const int percent = static_cast<int>(bytesRead * 100 / m_length);
        if (percent != m_lastPercent) Post(percent);
    }
    void OnTotals(const std::string& visitors, const std::string& pages, const std::string& kb) override {
        m_queue.Post([shown = &m_shown, text = visitors + "/" + pages + "/" + kb] { shown->totals = text; });
    }

private:
    void Post(int percent) {
        m_lastPercent = percent;
        m_queue.Post([shown = &m_shown, percent] {
            shown->percent = percent;
            ++shown->progressPosts;
        });
    }

    PostQueue& m_queue;
    ShownState& m_shown;
    std::uint64_t m_length = 0;
    int m_lastPercent = -1;
};

std::string ManyLines(int count) {
    std::string text;
    const std::string tail = " - - [31/Mar/2005:14:05:09 +0300] \"GET /page HTTP/1.1\" 200 4321 \"-\" \"agent\"\n";
    for (int line = 0; line < count; ++line)
        text += "10.1." + std::to_string(line % 250) + "." + std::to_string(line % 7) + tail;
    return text;
}

class WorkerObserverTest : public testing::Test {
protected:
    // Starts the run on a worker; its last act is the post of its outcome.
    void Start() {
        options.sourcePaths = {source};
        options.outputPath = output;
        options.localTime = &localTime;
        options.cancel = &cancel;
        options.startTime = 1112277960;
        options.startTimeUtc = true;
        worker = std::thread([this] {
            PostingObserver observer(queue, shown);
            try {
                const ConversionSummary summary = ConvertLog(cursor, options, observer);
                queue.Post([this, cancelled = summary.cancelled] {
                    shown.cancelled = cancelled;
                    shown.finished = true;
                });
            } catch (const std::exception& error) {
                queue.Post([this, text = std::string(error.what())] {
                    shown.error = text;
                    shown.finished = true;
                });
            }
        });
    }
    // The owner's loop: runs posts, and `between` between them.
    void RunUntilFinished(const std::function<void()>& between = {}) {
        while (!shown.finished) {
            queue.RunPending();
            if (between) between();
        }
        worker.join();
    }

    test::TempDir dir;
    std::string source = dir.File("access.log");
    std::string output = dir.File("access.xml");
    std::atomic<bool> localTime{false};
    std::atomic<bool> cancel{false};
    ConversionOptions options;
    CXmlCursor cursor;
    PostQueue queue;
    ShownState shown;
    std::thread worker;
};

TEST_F(WorkerObserverTest, AConversionPostsItsProgressAndTotalsWhileTheOwnerChangesTheLocalTimeOption) {
    test::WriteFile(source, ManyLines(20000));
    Start();
    int toggles = 0;
    RunUntilFinished([&] { localTime.store(++toggles % 2 == 0); });
    EXPECT_EQ(shown.error, "");
    EXPECT_FALSE(shown.cancelled);
    EXPECT_GE(shown.percent, 95);  // line ends are not counted, so it stops short of 100
    EXPECT_LE(shown.progressPosts, 101);
    EXPECT_EQ(shown.totals, "20000/20000/80000");
    EXPECT_TRUE(std::filesystem::exists(output));
}

TEST_F(WorkerObserverTest, CancelSetByTheOwnerStopsTheRunAndNothingIsSaved) {
    test::WriteFile(source, ManyLines(50000));
    Start();
    RunUntilFinished([&] {
        if (shown.progressPosts > 0) cancel.store(true);
    });
    EXPECT_TRUE(shown.cancelled);
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(WorkerObserverTest, AFailureIsPostedAsText) {
    source = dir.File("missing.log");
    Start();
    RunUntilFinished();
    EXPECT_NE(shown.error.find("missing.log"), std::string::npos) << shown.error;
}

// The analysis as the window runs it: progress posted, the result handed
// over in one post through a shared pointer, cancel set by the owner.
class AnalysisPoster final : public AnalysisObserver {
public:
    AnalysisPoster(PostQueue& queue, ShownState& shown) : m_queue(queue), m_shown(shown) {}
    void OnStart(std::uint64_t length) override { m_length = length; }
    void OnProgress(std::uint64_t bytesRead) override {
        if (m_length == 0) return;
        const int percent = static_cast<int>(bytesRead * 100 / m_length);
        if (percent == m_lastPercent) return;
        m_lastPercent = percent;
        m_queue.Post([shown = &m_shown, percent] {
            shown->percent = percent;
            ++shown->progressPosts;
        });
    }

private:
    PostQueue& m_queue;
    ShownState& m_shown;
    std::uint64_t m_length = 0;
    int m_lastPercent = -1;
};

std::string ManyVisitorsXml(int count) {
    std::string text = "<?xml version=\"1.0\"?>\n<dataroot totalvisitors=\"" + std::to_string(count) + "\">";
    for (int index = 0; index < count; ++index) {
        text += "<visitor host=\"h" + std::to_string(index) +
                "\" visits=\"1\" pages=\"1\" bytes=\"1\"><visits><visit "
                "date=\"d\"><cmd>GET</cmd></visit></visits></visitor>";
    }
    return text + "</dataroot>\n";
}

class AnalysisWorkerTest : public testing::Test {
protected:
    void Start() {
        worker = std::thread([this] {
            AnalysisPoster observer(queue, shown);
            auto result = std::make_shared<AnalysisResult>(AnalyzeXmlLogFile(path, &observer, &cancel));
            queue.Post([this, result] {
                rows = result->rows.size();
                shown.cancelled = result->cancelled;
                shown.finished = true;
            });
        });
    }
    void RunUntilFinished(const std::function<void()>& between = {}) {
        while (!shown.finished) {
            queue.RunPending();
            if (between) between();
        }
        worker.join();
    }

    test::TempDir dir;
    std::string path = dir.File("log.xml");
    std::atomic<bool> cancel{false};
    PostQueue queue;
    ShownState shown;
    std::size_t rows = 0;
    std::thread worker;
};

TEST_F(AnalysisWorkerTest, RowsArriveInOnePostAfterTheProgress) {
    test::WriteFile(path, ManyVisitorsXml(60000));
    Start();
    RunUntilFinished();
    EXPECT_FALSE(shown.cancelled);
    EXPECT_EQ(rows, 60000u);
    EXPECT_GT(shown.progressPosts, 0);
}

TEST_F(AnalysisWorkerTest, CancelSetByTheOwnerStopsTheRead) {
    test::WriteFile(path, ManyVisitorsXml(60000));
    cancel = true;  // before the first piece is read: the run stops after it
    Start();
    RunUntilFinished();
    EXPECT_TRUE(shown.cancelled);
    EXPECT_EQ(rows, 0u);
}

}  // namespace
}  // namespace corvantis
