/*
 * Keeps one self-overwriting status line on the output stream, driven by the run's callbacks.
 * OnSourceFiles stores the total source size, and Render uses it for the share read and the time
 * left. OnProgress filters twice, first by call count and then by elapsed time, before it draws.
 * Clear erases the line only when something has been drawn.
 */
#include "cli/ProgressLine.h"

#include <algorithm>

namespace corvantis {
namespace {

// The clock is looked at only every so many lines, the line redrawn at most
// this often.
constexpr std::uint32_t kLinesPerClockCheck = 4096;
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

// Rounds to whole seconds and adds an hour field only from 3600 on: 90.4 gives "1:30", and 3725
// gives "1:02:05".
std::string FormatDuration(double seconds) {
    auto total = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, bool enabled)
    : m_out(out), m_enabled(enabled), m_start(Clock::now()), m_lastDraw(m_start) {}

// Time left is the unread bytes divided by the average speed so far. For example, 50e6 of 200e6
// bytes in 10 s gives "25.0%  5.0 MB/s  0:30 left". The share is capped at 100%, and "--:--" is
// shown until both bytes and seconds are above zero.
std::string ProgressLine::Render(std::uint64_t consumed, std::uint64_t fileSize,
                                 std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    const double megabytes = static_cast<double>(consumed) / 1e6;
    const double rate = seconds > 0 ? megabytes / seconds : 0.0;
    char text[128];
    if (fileSize > 0) {
        const double share = std::min(1.0, static_cast<double>(consumed) / static_cast<double>(fileSize));
        std::string left = "--:--";
        if (consumed > 0 && seconds > 0) {
            const double bytesPerSecond = static_cast<double>(consumed) / seconds;
            left = FormatDuration(static_cast<double>(fileSize - std::min(fileSize, consumed)) / bytesPerSecond);
        }
        std::snprintf(text, sizeof text, "%5.1f%%  %.1f MB/s  %s left", share * 100.0, rate, left.c_str());
    } else {
        std::snprintf(text, sizeof text, "%.1f MB read  %.1f MB/s", megabytes, rate);
    }
    return text;
}

void ProgressLine::OnProgress(std::uint64_t bytesRead, std::uint64_t sourceBytesConsumed) {
    (void)bytesRead;
    // Reading the clock only on every 4096th call keeps the cost per line low.
    if (!m_enabled || ++m_calls % kLinesPerClockCheck != 0) return;
    const auto now = Clock::now();
    if (now - m_lastDraw < kRedrawInterval) return;
    m_lastDraw = now;
    // The carriage return goes back to the line start, and ESC[K erases what a longer earlier line
    // left behind.
    std::fprintf(m_out, "\r%s\033[K", Render(sourceBytesConsumed, m_fileSize, now - m_start).c_str());
    std::fflush(m_out);
    m_drawn = true;
}

void ProgressLine::Clear() {
    if (!m_drawn) return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_drawn = false;
}

}  // namespace corvantis
