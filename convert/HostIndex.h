#pragma once
// The index from a host, as the document stores it, to its `visitor` element.
// An open-addressing table: a lookup costs one probe of a flat array in the
// common case, where a node-based map would chase a pointer per lookup.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlCursor.h"

namespace corvantis {

class HostIndex {
public:
    // The element of `host`, or a null element.
    XmlElement Find(std::string_view host) const;
    // Adds `host`, which must not be in the index yet.
    void Insert(std::string_view host, XmlElement element);
    std::size_t Size() const { return m_size; }
    void Clear();

private:
    struct Slot {
        std::size_t hash = 0;
        XmlElement element;  // null: the slot is free
        std::string host;
    };
    static std::size_t Hash(std::string_view host);
    void Grow();

    std::vector<Slot> m_slots;  // size is zero or a power of two
    std::size_t m_size = 0;
};

}  // namespace corvantis
