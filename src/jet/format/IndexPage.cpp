// Index pages as whole entries, through the one codec of index pages (IndexNode.h, which shows the
// bytes of a page).
#include "IndexPage.h"

#include "Format.h"
#include "IndexNode.h"

namespace varzelun::jet {

IndexPage IndexPage::decode(std::span<const std::uint8_t> bytes, std::uint32_t number, const std::string& fileName) {
    IndexPage decoded = IndexNode::decode(bytes, number, fileName).page();
    decoded.freeSpace = format::u16(bytes.data() + format::indexPage::FreeSpace);
    decoded.prefixLength = format::u16(bytes.data() + format::indexPage::PrefixLength);
    return decoded;
}

void IndexPage::encode(std::span<std::uint8_t> bytes) const {
    IndexNode(*this).encode(bytes);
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
