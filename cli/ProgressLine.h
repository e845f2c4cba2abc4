#pragma once
// The terminal's view of a conversion: one line on stderr, redrawn a few times
// a second, with the share of the source read, the speed and the time left.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/ConversionRun.h"

namespace corvantis {

class ProgressLine final : public ConversionObserver {
public:
    using Clock = std::chrono::steady_clock;

    // Draws nothing unless `enabled`. The share read is shown once the run
    // has said how large its sources are.
    ProgressLine(std::FILE* out, bool enabled);

    void OnSourceFiles(std::uint64_t totalFileBytes) override { m_fileSize = totalFileBytes; }
    void OnProgress(std::uint64_t bytesRead, std::uint64_t sourceBytesConsumed) override;
    // Removes the line, so that whatever follows starts on a clean line.
    void Clear();

    // The line for `consumed` bytes after `elapsed`, without the leading
    // carriage return.
    static std::string Render(std::uint64_t consumed, std::uint64_t fileSize, std::chrono::duration<double> elapsed);

private:
    std::FILE* m_out;
    std::uint64_t m_fileSize = 0;
    bool m_enabled;
    bool m_drawn = false;
    std::uint32_t m_calls = 0;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
};

}  // namespace corvantis
