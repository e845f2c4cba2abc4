#include "convert/TextArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace corvantis {

char* TextArena::Allocate(std::size_t size, std::uint64_t& ref) {
    if (size > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    if (m_chunks.empty() || m_chunks[m_current].size - m_offset < size) {
        if (!m_chunks.empty()) ++m_current;
        m_offset = 0;
        if (m_current == m_chunks.size() || m_chunks[m_current].size < size) {
            // A string larger than a chunk gets a chunk of its own size.
            Chunk chunk = NewChunk(std::max(m_chunkSize, size));
            m_capacity += chunk.size;
            if (m_current == m_chunks.size()) {
                m_chunks.push_back(std::move(chunk));
            } else {
                m_capacity -= m_chunks[m_current].size;
                m_chunks[m_current] = std::move(chunk);
            }
        }
    }
    ref = (static_cast<std::uint64_t>(m_current) << 32) | m_offset;
    char* bytes = m_chunks[m_current].data.get() + m_offset;
    m_offset += size;
    m_used += size;
    return bytes;
}

std::uint64_t TextArena::Append(std::string_view bytes) {
    std::uint64_t ref = 0;
    char* target = Allocate(bytes.size(), ref);
    if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    return ref;
}

// Chunks of large pages where they fit: the model of a big log is hundreds of
// megabytes written once, and a fault per 4 KiB page was a tenth of the run.
TextArena::Chunk TextArena::NewChunk(std::size_t size) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    Chunk chunk;
    chunk.size = size;
    if (size >= kLargePage && size % kLargePage == 0) {
        chunk.data.reset(static_cast<char*>(std::aligned_alloc(kLargePage, size)));
        if (chunk.data) ::madvise(chunk.data.get(), size, MADV_HUGEPAGE);
    } else {
        chunk.data.reset(static_cast<char*>(std::malloc(size)));
    }
    if (!chunk.data) throw std::bad_alloc();
    return chunk;
}

void TextArena::Reset() {
    m_current = 0;
    m_offset = 0;
    m_used = 0;
}

void TextArena::Release() {
    m_chunks.clear();
    Reset();
    m_capacity = 0;
}

}  // namespace corvantis
