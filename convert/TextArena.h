#pragma once
// Append-only storage for many small byte strings: large chunks, no
// allocation per string. A reference names a string's first byte; the
// caller keeps its length. Reset() forgets the strings but keeps the chunks,
// so a model that empties and refills the arena (a spill) does not return
// memory to the system only to ask for it again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace corvantis {

class TextArena {
public:
    explicit TextArena(std::size_t chunkSize = std::size_t{1} << 20) : m_chunkSize(chunkSize) {}

    // `size` contiguous bytes for the caller to fill; `ref` names them.
    char* Allocate(std::size_t size, std::uint64_t& ref);
    std::uint64_t Append(std::string_view bytes);
    const char* At(std::uint64_t ref) const { return m_chunks[ref >> 32].data.get() + (ref & 0xFFFFFFFFu); }

    void Reset();
    void Release();
    // Bytes handed out since the last Reset().
    std::size_t Used() const { return m_used; }
    // Bytes held from the system.
    std::size_t Capacity() const { return m_capacity; }

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    struct Chunk {
        std::unique_ptr<char, Free> data;
        std::size_t size = 0;
    };
    static Chunk NewChunk(std::size_t size);
    std::size_t m_chunkSize;
    std::vector<Chunk> m_chunks;
    std::size_t m_current = 0;  // chunk being filled
    std::size_t m_offset = 0;   // its first free byte
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

}  // namespace corvantis
