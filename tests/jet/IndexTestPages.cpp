// Encoding hand-made index pages (layout in Format.h, namespace indexPage).
#include "IndexTestPages.h"

#include "Format.h"

namespace varzelun::jet::testing {

namespace {

// Overwrites bytes in place and never grows the vector, so the field must already lie inside it.
void putLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void appendBig(std::vector<std::uint8_t>& bytes, std::uint32_t value, std::size_t size) {
    // Counting down puts the high byte first: page 0x012345 in three bytes becomes 01 23 45.
    // Higher bits than `size` holds are dropped.
    for (std::size_t i = size; i-- > 0;) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

std::vector<std::uint8_t> indexPageBytes(const IndexPageContent& content) {
    namespace ip = format::indexPage;
    std::vector<std::uint8_t> page(format::PageSize, 0);
    page[0] = content.leaf ? ip::TypeLeaf : ip::TypeIntermediate;
    page[1] = 0x01;
    putLittle(page, ip::Owner, content.owner, 4);
    putLittle(page, ip::Previous, content.previous, 4);
    putLittle(page, ip::Next, content.next, 4);
    putLittle(page, ip::Tail, content.tail, 4);
    putLittle(page, ip::PrefixLength, content.prefixLength, 2);
    page[ip::Level] = content.leaf ? 0 : 1;
    // Counts from the start of the entry area, not of the page.
    std::size_t end = 0;
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const IndexPage::Entry& entry = content.entries[i];
        std::vector<std::uint8_t> whole = entry.key;
        appendBig(whole, entry.row.page, 3);
        appendBig(whole, entry.row.slot, 1);
        if (!content.leaf) {
            appendBig(whole, entry.child, 4);
        }
        // Only the first entry keeps the shared prefix, from which a reader can restore the
        // others.
        const std::size_t skip = i == 0 ? 0 : content.prefixLength;
        std::copy(whole.begin() + static_cast<std::ptrdiff_t>(skip), whole.end(),
                  page.begin() + static_cast<std::ptrdiff_t>(ip::Entries + end));
        end += whole.size() - skip;
        // The bit marks the offset just past the entry. With 5-byte keys on a leaf and a prefix of
        // 3, the first entry takes 9 bytes and sets bit 9; the second takes 6 and sets bit 15.
        page[ip::EndBitmap + end / 8] |= static_cast<std::uint8_t>(1u << (end % 8));
    }
    putLittle(page, ip::FreeSpace, static_cast<std::uint32_t>(ip::Capacity - end), 2);
    return page;
}

} // namespace varzelun::jet::testing
