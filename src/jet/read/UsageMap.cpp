// Usage maps: the set of pages a table (or index, or long-value column) owns, stored as one row of a
// type-0x01 page, either inline as a bitmap or as a list of bitmap pages (format constants in Format.h).
//
// The map's row (format::usageMap):
// OFFSET SIZE MEANING
// 0      1    kind: Inline 0x00, Reference 0x01
// Inline:
// 1      4    InlineStart: the first page the bitmap covers
// 5      ...  InlineBitmap: bit b of byte k set = page InlineStart + 8k + b is in the map
// Reference:
// 1+4j   4    bitmap page j (type 0x05; 0 = none): bit b of its byte BitmapPageHeader (4) + k set =
//             page j * PagesPerBitmapPage + 8k + b is in the map
#include "DatabaseImpl.h"

#include <algorithm>

namespace varzelun::jet {

namespace {

void addBits(const std::uint8_t* bitmap, std::size_t size, std::uint64_t firstPage, std::uint32_t pageCount,
             std::vector<std::uint32_t>& pages) {
    for (std::size_t byte = 0; byte < size; ++byte) {
        if (bitmap[byte] == 0) {
            continue;
        }
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((bitmap[byte] >> bit) & 1u) {
                const std::uint64_t number = firstPage + 8 * byte + bit;
                // Pages outside the file are ignored, as other readers do.
                if (number > 0 && number < pageCount) {
                    pages.push_back(static_cast<std::uint32_t>(number));
                }
            }
        }
    }
}

// The highest page below `below` whose bit is set in `bitmap` (bit i of byte j: page firstPage + 8j + i),
// or 0.
std::uint32_t lastBit(const std::uint8_t* bitmap, std::size_t size, std::uint64_t firstPage, std::uint32_t below) {
    if (below <= firstPage) {
        return 0;
    }
    const std::uint64_t span = std::min<std::uint64_t>(below - firstPage, 8 * static_cast<std::uint64_t>(size));
    for (std::uint64_t bit = span; bit-- > 0;) {
        if (bitmap[bit / 8] == 0) {
            bit -= bit % 8; // the rest of this byte
            continue;
        }
        if ((bitmap[bit / 8] >> (bit % 8)) & 1u) {
            const std::uint64_t number = firstPage + bit;
            return number > 0 ? static_cast<std::uint32_t>(number) : 0;
        }
    }
    return 0;
}

// The first page at or after `from` whose bit is set in `bitmap` (as in lastBit), if any.
std::optional<std::uint32_t> firstBitFrom(const std::uint8_t* bitmap, std::size_t size, std::uint64_t firstPage,
                                          std::uint64_t from) {
    const std::uint64_t bits = 8 * static_cast<std::uint64_t>(size);
    for (std::uint64_t bit = from > firstPage ? from - firstPage : 0; bit < bits;) {
        if (bitmap[bit / 8] == 0) {
            bit += 8 - bit % 8; // the rest of this byte
            continue;
        }
        if ((bitmap[bit / 8] >> (bit % 8)) & 1u) {
            const std::uint64_t number = firstPage + bit;
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(number, 0xFFFFFFFF));
        }
        ++bit;
    }
    return std::nullopt;
}

// A usage map's row, read into `page` through its row pointer, with its kind checked: `bitmap` and
// `bitmapSize` are the inline bitmap (its first page in `firstPage`), or for a reference map
// `slots` page numbers of bitmap pages from `references` on.
struct MapRow {
    bool isInline = false;
    const std::uint8_t* bitmap = nullptr;
    std::size_t bitmapSize = 0;
    std::uint64_t firstPage = 0;
    const std::uint8_t* references = nullptr;
    std::size_t slots = 0;
    std::uint32_t bitmapPage(std::size_t slot) const { return format::u32(references + sizeof(std::uint32_t) * slot); }
};

MapRow readMapRow(const Database::Impl& db, std::uint32_t pointer, Page& page) {
    namespace um = format::usageMap;
    const RowSpan span = db.pointedRow(pointer, AnyOwner, page, "a usage map");
    const std::uint8_t* row = page.data() + span.start;
    const std::size_t size = span.end - span.start;
    if (size < 1) {
        db.bad("a usage map row is empty");
    }
    MapRow map;
    if (row[0] == um::Inline) {
        if (size < um::InlineBitmap) {
            db.bad("an inline usage map row is too short");
        }
        map.isInline = true;
        map.bitmap = row + um::InlineBitmap;
        map.bitmapSize = size - um::InlineBitmap;
        map.firstPage = format::u32(row + um::InlineStart);
        return map;
    }
    if (row[0] != um::Reference) {
        db.bad("a usage map has an unknown kind");
    }
    map.references = row + 1;
    map.slots = (size - 1) / sizeof(std::uint32_t);
    return map;
}

// Reads bitmap page `number` of a reference map into `page` and returns its bitmap, of
// BitmapBytes bytes; throws when the page is of another type.
constexpr std::size_t BitmapBytes = format::PageSize - format::usageMap::BitmapPageHeader;
const std::uint8_t* readBitmapPage(const Database::Impl& db, std::uint32_t number, Page& page) {
    db.readPage(number, page);
    if (page[format::page::Type] != format::page::TypeUsageBitmap) {
        db.bad("a usage map names page " + std::to_string(number) + ", which is not a usage bitmap page");
    }
    return page.data() + format::usageMap::BitmapPageHeader;
}

} // namespace

std::optional<NamedPage> usageMapPastEnd(const Database::Impl& db, std::uint32_t pointer, std::uint32_t pageCount,
                                         bool listed) {
    namespace um = format::usageMap;
    if (const std::uint32_t rowPage = format::pointerPage(pointer); rowPage >= pageCount) {
        return NamedPage{NamedPage::Role::MapRow, rowPage};
    }
    Page page;
    const MapRow map = readMapRow(db, pointer, page);
    if (map.isInline) {
        if (!listed) {
            return std::nullopt;
        }
        const auto past = firstBitFrom(map.bitmap, map.bitmapSize, map.firstPage, pageCount);
        return past ? std::optional(NamedPage{NamedPage::Role::Listed, *past}) : std::nullopt;
    }
    Page bitmap;
    // Slots for pages past the largest file cover none of a file's pages and are no writer's: Access
    // leaves other numbers than 0 in some.
    const std::size_t slots =
        std::min<std::size_t>(map.slots, (format::MaxFilePages + um::PagesPerBitmapPage - 1) / um::PagesPerBitmapPage);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint32_t bitmapPage = map.bitmapPage(slot);
        if (bitmapPage == 0) {
            continue;
        }
        if (bitmapPage >= pageCount) {
            return NamedPage{NamedPage::Role::BitmapPage, bitmapPage};
        }
        if (!listed) {
            continue;
        }
        if (const auto past = firstBitFrom(readBitmapPage(db, bitmapPage, bitmap), BitmapBytes,
                                           static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage, pageCount)) {
            return NamedPage{NamedPage::Role::Listed, *past};
        }
    }
    return std::nullopt;
}

std::uint32_t lastUsageMapPage(const Database::Impl& db, std::uint32_t pointer, std::uint32_t below) {
    namespace um = format::usageMap;
    Page page;
    const MapRow map = readMapRow(db, pointer, page);
    if (map.isInline) {
        return lastBit(map.bitmap, map.bitmapSize, map.firstPage, below);
    }
    Page bitmap;
    for (std::size_t slot = map.slots; slot-- > 0;) {
        const std::uint64_t firstPage = static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage;
        const std::uint32_t bitmapPage = map.bitmapPage(slot);
        if (bitmapPage == 0 || firstPage >= below) {
            continue;
        }
        const std::uint32_t last = lastBit(readBitmapPage(db, bitmapPage, bitmap), BitmapBytes, firstPage, below);
        if (last != 0) {
            return last;
        }
    }
    return 0;
}

std::vector<std::uint32_t> readUsageMap(const Database::Impl& db, std::uint32_t pointer, std::uint32_t pageCount) {
    namespace um = format::usageMap;
    Page page;
    const MapRow map = readMapRow(db, pointer, page);
    std::vector<std::uint32_t> pages;
    if (map.isInline) {
        addBits(map.bitmap, map.bitmapSize, map.firstPage, pageCount, pages);
        return pages;
    }
    Page bitmap;
    for (std::size_t slot = 0; slot < map.slots; ++slot) {
        const std::uint32_t bitmapPage = map.bitmapPage(slot);
        if (bitmapPage == 0) {
            continue;
        }
        addBits(readBitmapPage(db, bitmapPage, bitmap), BitmapBytes,
                static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage, pageCount, pages);
    }
    return pages;
}

} // namespace varzelun::jet
