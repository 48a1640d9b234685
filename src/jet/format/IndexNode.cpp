// Index pages in their decoded form (IndexNode.h). The page reads:
//
// OFFSET SIZE MEANING
// 0x00   1    page type: 0x04 leaf, 0x03 intermediate
// 0x01   1    0x01
// 0x02   2    free space
// 0x04   4    owning TDEF page
// 0x0C   4    previous page at this level (0 = none)
// 0x10   4    next page at this level (0 = none)
// 0x14   4    tail page (intermediate pages; 0 = none)
// 0x18   2    prefix length k
// 0x1A   1    level: 0 leaf, 1 intermediate
// 0x1B   453  entry-end bitmap: bit p (bit p % 8 of byte p / 8) set when an entry ends at 0x1E0 + p
// 0x1E0       entries back to back; each after the first omits its first k bytes, which are the
//             first entry's
//
// An entry, once its prefix is restored:
// OFFSET   SIZE MEANING
// 0        n    key bytes
// n        3    table row's data page, big-endian
// n+3      1    table row's slot
// n+4      4    intermediate pages only: child page, big-endian
#include "IndexNode.h"

#include "Format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace varzelun::jet {

namespace {

namespace ip = format::indexPage;

// Negative, zero or positive as `a` comes before, equals or follows `b` (bytes compared unsigned).
// Entries and key bytes a decoded or split page has room for beyond its own.
constexpr std::size_t SpareEntries = 16;
constexpr std::size_t SpareKeyBytes = 256;

// The number of bits set in each byte value.
constexpr std::array<std::uint8_t, 256> BitsSet = [] {
    std::array<std::uint8_t, 256> bits{};
    for (std::size_t i = 1; i < bits.size(); ++i) {
        bits[i] = static_cast<std::uint8_t>(bits[i / 2] + (i & 1u));
    }
    return bits;
}();

[[noreturn]] void badPage(const std::string& fileName, std::uint32_t number, const std::string& what) {
    throw BadFileError(fileName + ": index page " + std::to_string(number) + " " + what);
}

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

IndexNode IndexNode::decode(std::span<const std::uint8_t> bytes, std::uint32_t number, const std::string& fileName) {
    assert(bytes.size() == format::PageSize);
    const std::uint8_t* page = bytes.data();
    if (page[format::page::Type] != ip::TypeLeaf && page[format::page::Type] != ip::TypeIntermediate) {
        badPage(fileName, number, "is not an index page");
    }
    IndexNode node;
    node.number = number;
    node.leaf = page[format::page::Type] == ip::TypeLeaf;
    node.owner = format::u32(page + ip::Owner);
    node.previous = format::u32(page + ip::Previous);
    node.next = format::u32(page + ip::Next);
    node.tail = format::u32(page + ip::Tail);
    const std::size_t prefixLength = format::u16(page + ip::PrefixLength);

    const std::size_t tailSize = ip::RowReferenceSize + (node.leaf ? 0 : ip::ChildPointerSize);
    const std::uint8_t* prefix = page + ip::Entries; // the first entry holds the shared prefix
    const std::uint8_t* bitmap = page + ip::EndBitmap;
    std::size_t ends = 0;
    for (std::size_t b = 0; b < ip::EndBitmapSize; ++b) {
        ends += BitsSet[bitmap[b]];
    }
    // Room for a few more entries: a page the writer decodes usually gains some, and doubling both
    // buffers for the first one would take twice the memory for every page a change touches.
    node.m_entries.reserve(ends + SpareEntries);
    node.m_keys.reserve(ip::Capacity + ends * prefixLength + SpareKeyBytes);
    std::size_t start = 0; // of the next entry, relative to ip::Entries
    for (std::size_t b = 0; b < ip::EndBitmapSize; ++b) {
        for (unsigned bits = bitmap[b]; bits != 0; bits &= bits - 1) {
            const std::size_t end = 8 * b + static_cast<std::size_t>(std::countr_zero(bits));
            if (end > ip::Capacity) {
                badPage(fileName, number, "has an entry that ends outside the page");
            }
            if (end == start) {
                badPage(fileName, number, "has an empty entry");
            }
            const bool first = node.m_entries.empty();
            const std::size_t shared = first ? 0 : prefixLength;
            const std::size_t size = shared + (end - start);
            if (first && prefixLength > size) {
                badPage(fileName, number,
                        "shares a prefix of " + std::to_string(prefixLength) + " bytes, longer than its first entry");
            }
            if (size <= tailSize) {
                badPage(fileName, number, "has an entry too short to hold a key and a row");
            }
            const std::uint8_t* stored = page + ip::Entries + start;
            const std::size_t keySize = size - tailSize;
            const std::size_t keyFromPrefix = std::min(shared, keySize);
            Entry entry{static_cast<std::uint32_t>(node.m_keys.size()), static_cast<std::uint32_t>(keySize), {}, 0};
            node.m_keys.insert(node.m_keys.end(), prefix, prefix + keyFromPrefix);
            node.m_keys.insert(node.m_keys.end(), stored, stored + (keySize - keyFromPrefix));
            // The row reference (and child) may itself lie partly in the prefix: rebuild the whole tail.
            std::uint8_t tail[ip::RowReferenceSize + ip::ChildPointerSize];
            if (shared <= keySize) {
                std::memcpy(tail, stored + (keySize - shared), tailSize);
            } else {
                for (std::size_t i = 0; i < tailSize; ++i) {
                    const std::size_t at = keySize + i;
                    tail[i] = at < shared ? prefix[at] : stored[at - shared];
                }
            }
            entry.row.page = format::bigEndian(tail, 3);
            entry.row.slot = tail[3];
            if (!node.leaf) {
                entry.child = format::bigEndian(tail + ip::RowReferenceSize, ip::ChildPointerSize);
            }
            node.m_entries.push_back(entry);
            node.m_keyBytes += keySize;
            start = end;
        }
    }
    return node;
}

void IndexNode::encode(std::span<std::uint8_t> bytes) const {
    assert(bytes.size() == format::PageSize);
    std::uint8_t* page = bytes.data();
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    page[format::page::Type] = leaf ? ip::TypeLeaf : ip::TypeIntermediate;
    page[1] = 0x01;
    format::put32(page + ip::Owner, owner);
    format::put32(page + ip::Previous, previous);
    format::put32(page + ip::Next, next);
    format::put32(page + ip::Tail, leaf ? 0 : tail);
    page[ip::Level] = leaf ? 0 : 1;
    // Entries in index order share what their first and last share; the others are checked too, so
    // that a page out of order is still encoded as it is.
    std::size_t prefix = 0;
    if (m_entries.size() > 1) {
        const Key first = key(0);
        prefix = first.size();
        for (std::size_t i = m_entries.size(); i-- > 1 && prefix > 0;) {
            const Key other = key(i);
            const std::size_t n = std::min(prefix, other.size());
            std::size_t same = 0;
            while (same < n && first[same] == other[same]) {
                ++same;
            }
            prefix = same;
        }
    }
    format::put16(page + ip::PrefixLength, prefix);
    const std::size_t tailSize = ip::RowReferenceSize + (leaf ? 0 : ip::ChildPointerSize);
    std::size_t position = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const std::size_t skip = i == 0 ? 0 : prefix;
        const std::size_t size = entry.keySize + tailSize - skip;
        if (position + size > ip::Capacity) {
            throw InternalError("index entries no longer fit their page");
        }
        std::uint8_t* at = page + ip::Entries + position;
        if (entry.keySize > skip) {
            std::memcpy(at, m_keys.data() + entry.keyAt + skip, entry.keySize - skip);
            at += entry.keySize - skip;
        }
        format::putBigEndian(at, entry.row.page, 3);
        at[3] = static_cast<std::uint8_t>(entry.row.slot);
        if (!leaf) {
            format::putBigEndian(at + ip::RowReferenceSize, entry.child, ip::ChildPointerSize);
        }
        position += size;
        page[ip::EndBitmap + position / 8] |= static_cast<std::uint8_t>(1u << (position % 8));
    }
    format::put16(page + ip::FreeSpace, ip::Capacity - position);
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
    std::size_t bytes = 0;
    for (std::size_t i = first; i < last; ++i) {
        bytes += m_entries[i].keySize;
    }
    to.m_entries.reserve(to.m_entries.size() + (last - first) + SpareEntries);
    to.m_keys.reserve(to.m_keys.size() + bytes + SpareKeyBytes);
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
