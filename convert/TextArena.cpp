/*
 * Hands out byte ranges from a list of chunks: the chunk at m_current fills from m_offset, and a
 * request that does not fit moves on to the next one. Reset() only rewinds that cursor, so later
 * requests refill the kept chunks in order.
 */
#include "convert/TextArena.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace corvantis {

char* TextArena::Allocate(std::size_t size, std::uint64_t& ref) {
    // The offset within a chunk must fit the reference's low 32 bits.
    if (size > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    if (m_chunks.empty() || m_chunks[m_current].size - m_offset < size) {
        if (!m_chunks.empty()) ++m_current;
        m_offset = 0;
        // A kept chunk too small for this request is replaced, and m_capacity swaps the old
        // chunk's size for the new one's.
        if (m_current == m_chunks.size() || m_chunks[m_current].size < size) {
            // A string larger than a chunk gets a chunk of its own size.
            Chunk chunk{nullptr, std::max(m_chunkSize, size)};
            chunk.data = std::make_unique_for_overwrite<char[]>(chunk.size);
            m_capacity += chunk.size;
            if (m_current == m_chunks.size()) {
                m_chunks.push_back(std::move(chunk));
            } else {
                m_capacity -= m_chunks[m_current].size;
                m_chunks[m_current] = std::move(chunk);
            }
        }
    }
    // Chunk 2 at offset 100 gives (2 << 32) | 100 = 8589934692, which At() splits back into index
    // and offset.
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
