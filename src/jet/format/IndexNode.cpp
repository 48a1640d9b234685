// An index page the writer changes (IndexNode.h).
#include "IndexNode.h"

#include "Format.h"

#include <algorithm>
#include <cstring>

namespace varzelun::jet {

namespace {

namespace ip = format::indexPage;

// Negative, zero or positive as `a` comes before, equals or follows `b` (bytes compared unsigned).
int compare(IndexNode::Key a, IndexNode::Key b) {
    const std::size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (order != 0) {
        return order;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

IndexNode::IndexNode(const IndexPage& page)
    : number(page.number), leaf(page.leaf), owner(page.owner), previous(page.previous), next(page.next),
      tail(page.tail) {
    m_entries.reserve(page.entries.size());
    for (const IndexPage::Entry& entry : page.entries) {
        append(entry.key, entry.row, entry.child, m_entries.size());
    }
}

IndexPage IndexNode::page() const {
    IndexPage page;
    page.number = number;
    page.leaf = leaf;
    page.owner = owner;
    page.previous = previous;
    page.next = next;
    page.tail = tail;
    page.entries.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Key bytes = key(i);
        page.entries.push_back({{bytes.begin(), bytes.end()}, m_entries[i].row, m_entries[i].child});
    }
    return page;
}

bool IndexNode::holds(std::size_t at, Key key, RowLocation row) const {
    return at < m_entries.size() && m_entries[at].row == row && compare(this->key(at), key) == 0;
}

std::size_t IndexNode::lowerBound(Key key, RowLocation row) const {
    const auto before = [&](const Entry& entry) {
        const int order = compare({m_keys.data() + entry.keyAt, entry.keySize}, key);
        if (order != 0) {
            return order < 0;
        }
        return entry.row.page != row.page ? entry.row.page < row.page : entry.row.slot < row.slot;
    };
    return static_cast<std::size_t>(std::partition_point(m_entries.begin(), m_entries.end(), before) -
                                    m_entries.begin());
}

void IndexNode::append(Key key, RowLocation row, std::uint32_t child, std::size_t at) {
    if (!m_keys.empty() && key.data() >= m_keys.data() && key.data() < m_keys.data() + m_keys.size()) {
        const std::vector<std::uint8_t> copy(key.begin(), key.end()); // the buffer may move below
        append(copy, row, child, at);
        return;
    }
    // Removed keys stay in the buffer until they are as many bytes as the live ones.
    if (m_keys.size() + key.size() > 2 * (m_keyBytes + key.size()) + ip::Capacity) {
        std::vector<std::uint8_t> keys;
        keys.reserve(2 * (m_keyBytes + key.size()));
        for (Entry& entry : m_entries) {
            const auto start = m_keys.begin() + entry.keyAt;
            entry.keyAt = static_cast<std::uint32_t>(keys.size());
            keys.insert(keys.end(), start, start + entry.keySize);
        }
        m_keys = std::move(keys);
    }
    const Entry entry{static_cast<std::uint32_t>(m_keys.size()), static_cast<std::uint32_t>(key.size()), row, child};
    m_keys.insert(m_keys.end(), key.begin(), key.end());
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    m_keyBytes += key.size();
}

void IndexNode::insert(std::size_t at, Key key, RowLocation row, std::uint32_t child) {
    append(key, row, child, at);
}

void IndexNode::erase(std::size_t at) {
    m_keyBytes -= m_entries[at].keySize;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
}

void IndexNode::set(std::size_t at, Key key, RowLocation row) {
    const std::uint32_t child = m_entries[at].child;
    erase(at);
    append(key, row, child, at);
}

void IndexNode::moveTo(std::size_t first, std::size_t last, IndexNode& to) {
    for (std::size_t i = first; i < last; ++i) {
        to.append(key(i), m_entries[i].row, m_entries[i].child, to.m_entries.size());
    }
    for (std::size_t i = first; i < last; ++i) {
        m_keyBytes -= m_entries[i].keySize;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(first),
                    m_entries.begin() + static_cast<std::ptrdiff_t>(last));
}

void IndexNode::clear() {
    m_keys.clear();
    m_entries.clear();
    m_keyBytes = 0;
}

std::size_t IndexNode::storedSize() const {
    if (m_entries.empty()) {
        return 0;
    }
    const std::size_t tailSize = ip::RowReferenceSize + (leaf ? 0 : ip::ChildPointerSize);
    std::size_t prefix = 0;
    if (m_entries.size() > 1) {
        const Key first = key(0);
        const Key last = key(m_entries.size() - 1);
        const std::size_t n = std::min(first.size(), last.size());
        while (prefix < n && first[prefix] == last[prefix]) {
            ++prefix;
        }
    }
    return m_keyBytes + m_entries.size() * tailSize - (m_entries.size() - 1) * prefix;
}

} // namespace varzelun::jet
