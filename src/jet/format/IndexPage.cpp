// Decoding one index page. Offsets are in Format.h (namespace indexPage); the page reads:
//
// OFFSET SIZE MEANING
// 0x00   1    page type: 0x04 leaf, 0x03 intermediate
// 0x02   2    free space
// 0x04   4    owning TDEF page
// 0x0C   4    previous page at this level (0 = none)
// 0x10   4    next page at this level (0 = none)
// 0x14   4    tail page (intermediate pages; 0 = none)
// 0x18   2    prefix length k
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
#include "IndexPage.h"

#include "Format.h"

#include <algorithm>
#include <cassert>

namespace varzelun::jet {

namespace {

namespace ip = format::indexPage;

[[noreturn]] void badPage(const std::string& fileName, std::uint32_t number, const std::string& what) {
    throw BadFileError(fileName + ": index page " + std::to_string(number) + " " + what);
}

using format::bigEndian;
using format::putBigEndian;

using format::put16;
using format::put32;

std::size_t commonPrefix(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t limit) {
    const std::size_t n = std::min({a.size(), b.size(), limit});
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

} // namespace

IndexPage IndexPage::decode(std::span<const std::uint8_t> bytes, std::uint32_t number, const std::string& fileName) {
    assert(bytes.size() == format::PageSize);
    const std::uint8_t* page = bytes.data();
    IndexPage decoded;
    decoded.number = number;
    if (page[format::page::Type] != ip::TypeLeaf && page[format::page::Type] != ip::TypeIntermediate) {
        badPage(fileName, number, "is not an index page");
    }
    decoded.leaf = page[format::page::Type] == ip::TypeLeaf;
    decoded.freeSpace = format::u16(page + ip::FreeSpace);
    decoded.owner = format::u32(page + ip::Owner);
    decoded.previous = format::u32(page + ip::Previous);
    decoded.next = format::u32(page + ip::Next);
    decoded.tail = format::u32(page + ip::Tail);
    decoded.prefixLength = format::u16(page + ip::PrefixLength);

    const std::size_t tailSize = ip::RowReferenceSize + (decoded.leaf ? 0 : ip::ChildPointerSize);
    const std::uint8_t* prefix = page + ip::Entries; // the first entry holds the shared prefix
    std::size_t start = 0;                           // of the next entry, relative to ip::Entries
    for (std::size_t end = 0; end < ip::EndBitmapSize * 8; ++end) {
        if (((static_cast<unsigned>(page[ip::EndBitmap + end / 8]) >> (end % 8)) & 1u) == 0) {
            continue;
        }
        if (end > ip::Capacity) {
            badPage(fileName, number, "has an entry that ends outside the page");
        }
        if (end == start) {
            badPage(fileName, number, "has an empty entry");
        }
        const std::size_t shared = decoded.entries.empty() ? 0 : decoded.prefixLength;
        const std::size_t size = shared + (end - start);
        if (decoded.entries.empty() && decoded.prefixLength > size) {
            badPage(fileName, number,
                    "shares a prefix of " + std::to_string(decoded.prefixLength) +
                        " bytes, longer than its first entry");
        }
        if (size <= tailSize) {
            badPage(fileName, number, "has an entry too short to hold a key and a row");
        }
        Entry entry;
        entry.key.reserve(size - tailSize);
        const std::uint8_t* stored = page + ip::Entries + start;
        const std::size_t keyFromPrefix = std::min(shared, size - tailSize);
        entry.key.assign(prefix, prefix + keyFromPrefix);
        entry.key.insert(entry.key.end(), stored, stored + (size - tailSize - keyFromPrefix));
        // The row reference (and child) may itself lie partly in the prefix: rebuild the whole tail.
        std::uint8_t tail[ip::RowReferenceSize + ip::ChildPointerSize];
        for (std::size_t i = 0; i < tailSize; ++i) {
            const std::size_t at = size - tailSize + i;
            tail[i] = at < shared ? prefix[at] : stored[at - shared];
        }
        entry.row.page = bigEndian(tail, 3);
        entry.row.slot = tail[3];
        if (!decoded.leaf) {
            entry.child = bigEndian(tail + ip::RowReferenceSize, ip::ChildPointerSize);
        }
        decoded.entries.push_back(std::move(entry));
        start = end;
    }
    return decoded;
}

void IndexPage::encode(std::span<std::uint8_t> bytes) const {
    assert(bytes.size() == format::PageSize);
    std::uint8_t* page = bytes.data();
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    page[format::page::Type] = leaf ? ip::TypeLeaf : ip::TypeIntermediate;
    page[1] = 0x01;
    put32(page + ip::Owner, owner);
    put32(page + ip::Previous, previous);
    put32(page + ip::Next, next);
    put32(page + ip::Tail, leaf ? 0 : tail);
    page[ip::Level] = leaf ? 0 : 1;
    // Entries in index order share what their first and last share; the others are checked too, so
    // that a page out of order is still encoded as it is.
    std::size_t prefix = 0;
    if (entries.size() > 1) {
        prefix = entries.front().key.size();
        for (std::size_t i = entries.size(); i-- > 1 && prefix > 0;) {
            prefix = commonPrefix(entries.front().key, entries[i].key, prefix);
        }
    }
    put16(page + ip::PrefixLength, prefix);
    const std::size_t tailSize = ip::RowReferenceSize + (leaf ? 0 : ip::ChildPointerSize);
    std::size_t position = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::size_t skip = i == 0 ? 0 : prefix;
        const std::size_t size = entry.key.size() + tailSize - skip;
        if (position + size > ip::Capacity) {
            throw Error("internal error: index entries no longer fit their page");
        }
        std::uint8_t* at = page + ip::Entries + position;
        std::copy(entry.key.begin() + static_cast<std::ptrdiff_t>(skip), entry.key.end(), at);
        at += entry.key.size() - skip;
        putBigEndian(at, entry.row.page, 3);
        at[3] = static_cast<std::uint8_t>(entry.row.slot);
        if (!leaf) {
            putBigEndian(at + ip::RowReferenceSize, entry.child, ip::ChildPointerSize);
        }
        position += size;
        page[ip::EndBitmap + position / 8] |= static_cast<std::uint8_t>(1u << (position % 8));
    }
    put16(page + ip::FreeSpace, ip::Capacity - position);
}

std::vector<std::uint32_t> IndexPage::children() const {
    std::vector<std::uint32_t> pages;
    if (leaf) {
        return pages;
    }
    pages.reserve(entries.size() + 1);
    for (const Entry& entry : entries) {
        pages.push_back(entry.child);
    }
    if (tail != 0) {
        pages.push_back(tail);
    }
    return pages;
}

} // namespace varzelun::jet
