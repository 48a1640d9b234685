// Usage maps: the set of pages a table (or index, or long-value column) owns, stored as one row of a
// type-0x01 page, either inline as a bitmap or as a list of bitmap pages (format constants in Format.h).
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

} // namespace

std::optional<NamedPage> usageMapPastEnd(const Database::Impl& db, std::uint32_t pointer, std::uint32_t pageCount,
                                         bool listed) {
    namespace um = format::usageMap;
    if (const std::uint32_t rowPage = format::pointerPage(pointer); rowPage >= pageCount) {
        return NamedPage{NamedPage::Role::MapRow, rowPage};
    }
    Page page;
    const RowSpan span = db.pointedRow(pointer, AnyOwner, page, "a usage map");
    const std::uint8_t* row = page.data() + span.start;
    const std::size_t size = span.end - span.start;
    if (size < 1) {
        db.bad("a usage map row is empty");
    }
    if (row[0] == um::Inline) {
        if (size < um::InlineBitmap) {
            db.bad("an inline usage map row is too short");
        }
        if (!listed) {
            return std::nullopt;
        }
        const auto past = firstBitFrom(row + um::InlineBitmap, size - um::InlineBitmap,
                                       format::u32(row + um::InlineStart), pageCount);
        return past ? std::optional(NamedPage{NamedPage::Role::Listed, *past}) : std::nullopt;
    }
    if (row[0] != um::Reference) {
        db.bad("a usage map has an unknown kind");
    }
    Page bitmap;
    // Slots for pages past the largest file cover none of a file's pages and are no writer's: Access
    // leaves other numbers than 0 in some.
    const std::size_t slots =
        std::min<std::size_t>((size - 1) / sizeof(std::uint32_t),
                              (format::MaxFilePages + um::PagesPerBitmapPage - 1) / um::PagesPerBitmapPage);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint32_t bitmapPage = format::u32(row + 1 + sizeof(std::uint32_t) * slot);
        if (bitmapPage == 0) {
            continue;
        }
        if (bitmapPage >= pageCount) {
            return NamedPage{NamedPage::Role::BitmapPage, bitmapPage};
        }
        if (!listed) {
            continue;
        }
        db.readPage(bitmapPage, bitmap);
        if (bitmap[format::page::Type] != format::page::TypeUsageBitmap) {
            db.bad("a usage map names page " + std::to_string(bitmapPage) + ", which is not a usage bitmap page");
        }
        if (const auto past =
                firstBitFrom(bitmap.data() + um::BitmapPageHeader, format::PageSize - um::BitmapPageHeader,
                             static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage, pageCount)) {
            return NamedPage{NamedPage::Role::Listed, *past};
        }
    }
    return std::nullopt;
}

std::uint32_t lastUsageMapPage(const Database::Impl& db, std::uint32_t pointer, std::uint32_t below) {
    namespace um = format::usageMap;
    Page page;
    const RowSpan span = db.pointedRow(pointer, AnyOwner, page, "a usage map");
    const std::uint8_t* row = page.data() + span.start;
    const std::size_t size = span.end - span.start;
    if (size < 1) {
        db.bad("a usage map row is empty");
    }
    if (row[0] == um::Inline) {
        if (size < um::InlineBitmap) {
            db.bad("an inline usage map row is too short");
        }
        return lastBit(row + um::InlineBitmap, size - um::InlineBitmap, format::u32(row + um::InlineStart), below);
    }
    if (row[0] != um::Reference) {
        db.bad("a usage map has an unknown kind");
    }
    Page bitmap;
    for (std::size_t slot = (size - 1) / sizeof(std::uint32_t); slot-- > 0;) {
        const std::uint64_t firstPage = static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage;
        const std::uint32_t bitmapPage = format::u32(row + 1 + sizeof(std::uint32_t) * slot);
        if (bitmapPage == 0 || firstPage >= below) {
            continue;
        }
        db.readPage(bitmapPage, bitmap);
        if (bitmap[format::page::Type] != format::page::TypeUsageBitmap) {
            db.bad("a usage map names page " + std::to_string(bitmapPage) + ", which is not a usage bitmap page");
        }
        const std::uint32_t last =
            lastBit(bitmap.data() + um::BitmapPageHeader, format::PageSize - um::BitmapPageHeader, firstPage, below);
        if (last != 0) {
            return last;
        }
    }
    return 0;
}

std::vector<std::uint32_t> readUsageMap(const Database::Impl& db, std::uint32_t pointer, std::uint32_t pageCount) {
    namespace um = format::usageMap;
    Page page;
    const RowSpan span = db.pointedRow(pointer, AnyOwner, page, "a usage map");
    const std::uint8_t* row = page.data() + span.start;
    const std::size_t size = span.end - span.start;
    std::vector<std::uint32_t> pages;
    if (size < 1) {
        db.bad("a usage map row is empty");
    }
    if (row[0] == um::Inline) {
        if (size < um::InlineBitmap) {
            db.bad("an inline usage map row is too short");
        }
        addBits(row + um::InlineBitmap, size - um::InlineBitmap, format::u32(row + um::InlineStart), pageCount, pages);
        return pages;
    }
    if (row[0] != um::Reference) {
        db.bad("a usage map has an unknown kind");
    }
    Page bitmap;
    const std::size_t slots = (size - 1) / sizeof(std::uint32_t);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint32_t bitmapPage = format::u32(row + 1 + sizeof(std::uint32_t) * slot);
        if (bitmapPage == 0) {
            continue;
        }
        db.readPage(bitmapPage, bitmap);
        if (bitmap[format::page::Type] != format::page::TypeUsageBitmap) {
            db.bad("a usage map names page " + std::to_string(bitmapPage) + ", which is not a usage bitmap page");
        }
        addBits(bitmap.data() + um::BitmapPageHeader, format::PageSize - um::BitmapPageHeader,
                static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage, pageCount, pages);
    }
    return pages;
}

} // namespace varzelun::jet
