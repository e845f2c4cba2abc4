#include "convert/HostIndex.h"

#include <functional>

namespace corvantis {

std::size_t HostIndex::Hash(std::string_view host) { return std::hash<std::string_view>{}(host); }

XmlElement HostIndex::Find(std::string_view host) const {
    if (m_slots.empty()) return {};
    const std::size_t hash = Hash(host);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.element) return {};
        if (slot.hash == hash && slot.host == host) return slot.element;
    }
}

void HostIndex::Insert(std::string_view host, XmlElement element) {
    // At most half full, so probes stay short and a free slot always exists.
    if ((m_size + 1) * 2 > m_slots.size()) Grow();
    const std::size_t hash = Hash(host);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].element) i = (i + 1) & mask;
    m_slots[i] = Slot{hash, element, std::string(host)};
    ++m_size;
}

void HostIndex::Grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots = std::vector<Slot>(old.empty() ? 1024 : old.size() * 2);
    const std::size_t mask = m_slots.size() - 1;
    for (Slot& slot : old) {
        if (!slot.element) continue;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].element) i = (i + 1) & mask;
        m_slots[i] = std::move(slot);
    }
}

void HostIndex::Clear() {
    m_slots.clear();
    m_size = 0;
}

}  // namespace corvantis
