// Usage-map edits: setting and clearing bits of inline and reference maps, turning an inline map into
// a reference map when a page lies outside its window; the global map's free pages.
#include "UsageMapWriter.h"

#include "PageRows.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace varzelun::jet {

namespace {

namespace um = format::usageMap;

using um::GlobalMapPage;
using um::GlobalMapRow;
constexpr std::uint8_t BitmapPageSecond = 0x01; // byte 1 of a bitmap page, as on every typed page
// The global map's window grows in steps of this many pages (the 64 bitmap bytes of a usual map row).
constexpr std::uint32_t GlobalMapStep = 512;
// A reference map row of this length has a slot for every page a Jet 4 file can hold.
constexpr std::size_t ReferenceRowLength = 69;
// Pages never taken from the global map: the header, the global map's own page, the catalog's
// definition. A map that marks them free is wrong about them.
constexpr std::uint32_t FirstReusablePage = 3;

using format::put32;
using format::u32;

struct MapRow {
    std::uint32_t page = 0;
    std::size_t start = 0;
    std::size_t size = 0;
};

MapRow findRow(const Database::Impl& db, Pager& pager, std::uint32_t page, std::uint16_t slot) {
    const Page& bytes = pager.read(page);
    if (bytes[format::page::Type] != format::page::TypeData || slot >= db.rowCount(bytes.data(), page)) {
        db.bad("a usage map points at page " + std::to_string(page) + ", which does not hold it");
    }
    const RowSpan span = db.rowSpan(bytes.data(), page, slot);
    if ((span.flags & format::page::SkipFlag) || span.end - span.start < 1) {
        db.bad("a usage map points at a deleted row (page " + std::to_string(page) + " row " + std::to_string(slot) +
               ")");
    }
    return {page, span.start, static_cast<std::size_t>(span.end - span.start)};
}

MapRow findRow(const Database::Impl& db, Pager& pager, std::uint32_t pointer) {
    return findRow(db, pager, format::pointerPage(pointer), format::pointerRow(pointer));
}

void setBit(std::uint8_t* bitmap, std::uint64_t bit, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (value) {
        bitmap[bit / 8] |= mask;
    } else {
        bitmap[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

bool testBit(const std::uint8_t* bitmap, std::uint64_t bit) {
    return ((bitmap[bit / 8] >> (bit % 8)) & 1u) != 0;
}

// The first set bit at or after `from` among the first `bits` of `bitmap`, or nullopt.
std::optional<std::uint64_t> firstSetBit(const std::uint8_t* bitmap, std::uint64_t from, std::uint64_t bits) {
    for (std::uint64_t bit = from; bit < bits;) {
        if (bit % 8 == 0 && bitmap[bit / 8] == 0) {
            bit += 8;
            continue;
        }
        if (testBit(bitmap, bit)) {
            return bit;
        }
        ++bit;
    }
    return std::nullopt;
}

bool isInline(const std::uint8_t* row, std::size_t size) {
    return row[0] == um::Inline && size >= um::InlineBitmap;
}

// Bits of an inline map row.
std::uint64_t inlineBits(std::size_t size) {
    return 8 * static_cast<std::uint64_t>(size - um::InlineBitmap);
}

std::size_t referenceSlots(std::size_t size) {
    return (size - 1) / 4;
}

// The bitmap page of slot `slot` of a reference map, or 0 when the slot has none.
std::uint32_t bitmapPageOf(const Database::Impl& db, Pager& pager, const MapRow& row, std::size_t slot) {
    const std::uint32_t bitmapPage = u32(pager.read(row.page).data() + row.start + 1 + 4 * slot);
    if (bitmapPage != 0 && (bitmapPage >= pager.pageCount() ||
                            pager.read(bitmapPage)[format::page::Type] != format::page::TypeUsageBitmap)) {
        db.bad("a usage map names page " + std::to_string(bitmapPage) + ", which is not a usage bitmap page");
    }
    return bitmapPage;
}

// The bitmap page of slot `slot` of the global map when it is a reference map: 0 when the slot has
// none, nullopt when it names something else. Other programs' global maps hold such slots (Jet leaves
// words past the last slot it uses as they were), so they are left alone rather than refused.
std::optional<std::uint32_t> globalBitmapPage(Pager& pager, const MapRow& row, std::size_t slot) {
    const std::uint32_t bitmapPage = u32(pager.read(row.page).data() + row.start + 1 + 4 * slot);
    if (bitmapPage == 0) {
        return 0;
    }
    if (bitmapPage >= pager.pageCount() ||
        pager.read(bitmapPage)[format::page::Type] != format::page::TypeUsageBitmap) {
        return std::nullopt;
    }
    return bitmapPage;
}

// A new, empty bitmap page `number`, named by slot `slot` of the reference map `row`.
std::uint32_t newBitmapPage(Pager& pager, const MapRow& row, std::size_t slot, std::uint32_t number) {
    Page& fresh = pager.write(number);
    fresh.fill(0);
    fresh[format::page::Type] = format::page::TypeUsageBitmap;
    fresh[1] = BitmapPageSecond;
    put32(pager.write(row.page).data() + row.start + 1 + 4 * slot, number);
    return number;
}

// Sets `page` in a reference map, allocating its bitmap page when the slot has none.
void addToReferenceMap(const Database::Impl& db, Pager& pager, const MapRow& row, std::uint32_t page) {
    const std::size_t slot = page / um::PagesPerBitmapPage;
    if (slot >= referenceSlots(row.size)) {
        throw Error(db.name + ": a usage map has no room for page " + std::to_string(page) +
                    "; the change was not written");
    }
    std::uint32_t bitmapPage = bitmapPageOf(db, pager, row, slot);
    if (bitmapPage == 0) {
        bitmapPage = newBitmapPage(pager, row, slot, allocatePage(db, pager));
    }
    setBit(pager.write(bitmapPage).data() + um::BitmapPageHeader, page % um::PagesPerBitmapPage, true);
}

// ---------------------------------------------------------------------------------------------------
// The global map.

void markInGlobalMap(const Database::Impl& db, Pager& pager, std::uint32_t page, bool free);

// The global map `row` does not cover `page`: it is rewritten to cover the file and `page` is given
// the bit `free`. Every other page keeps the bit the old map gave it; one it did not cover is used
// below the end of the file and free beyond. When page 1 has no room for the inline row, the map
// becomes a reference map of the same free pages; when it has no room even for that, the pages stay
// out of it (used, as far as this engine is concerned).
void rewriteGlobalMap(const Database::Impl& db, Pager& pager, const MapRow& row, std::uint32_t page, bool free) {
    const std::uint8_t* old = pager.read(row.page).data() + row.start;
    const std::uint32_t oldFirst = u32(old + um::InlineStart);
    const std::uint64_t oldBits = inlineBits(row.size);
    const std::uint32_t pageCount = pager.pageCount();
    const std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t{page} + 1, pageCount);
    const std::uint64_t end = (wanted + GlobalMapStep - 1) / GlobalMapStep * GlobalMapStep;

    std::vector<std::uint8_t> widened(um::InlineBitmap + end / 8, 0);
    widened[0] = um::Inline;
    std::vector<std::uint32_t> freePages; // below the end of the file
    for (std::uint64_t number = 0; number < end; ++number) {
        bool isFree = number >= pageCount;
        if (number == page) {
            isFree = free;
        } else if (number >= oldFirst && number - oldFirst < oldBits) {
            isFree = testBit(old + um::InlineBitmap, number - oldFirst);
        }
        if (isFree) {
            setBit(widened.data() + um::InlineBitmap, number, true);
            if (number < pageCount) {
                freePages.push_back(static_cast<std::uint32_t>(number));
            }
        }
    }
    PageRows rows(pager.read(GlobalMapPage), GlobalMapPage, db);
    rows.rows.at(GlobalMapRow).bytes = std::move(widened);
    if (rows.fits()) {
        rows.store(pager.write(GlobalMapPage));
        return;
    }
    std::vector<std::uint8_t> reference(ReferenceRowLength, 0);
    reference[0] = um::Reference;
    rows.rows.at(GlobalMapRow).bytes = std::move(reference);
    if (!rows.fits()) {
        return;
    }
    rows.store(pager.write(GlobalMapPage));
    for (const std::uint32_t number : freePages) {
        markInGlobalMap(db, pager, number, true);
    }
}

// Sets or clears the bit of `page` in the global map, where a set bit means free.
void markInGlobalMap(const Database::Impl& db, Pager& pager, std::uint32_t page, bool free) {
    const MapRow row = findRow(db, pager, GlobalMapPage, GlobalMapRow);
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    if (isInline(bytes, row.size)) {
        const std::uint32_t first = u32(bytes + um::InlineStart);
        if (page >= first && page - first < inlineBits(row.size)) {
            setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, page - first, free);
        } else {
            rewriteGlobalMap(db, pager, row, page, free);
        }
        return;
    }
    if (bytes[0] != um::Reference) {
        return; // a kind this engine does not know: it neither records nor takes pages there
    }
    const std::size_t slot = page / um::PagesPerBitmapPage;
    if (slot >= referenceSlots(row.size)) {
        return;
    }
    const std::optional<std::uint32_t> named = globalBitmapPage(pager, row, slot);
    if (!named) {
        return;
    }
    std::uint32_t bitmapPage = *named;
    if (bitmapPage == 0) {
        if (!free) {
            return; // a slot without a bitmap page has no free page
        }
        // Its own page is new, so used: its bit is clear in its slot's bitmap, and cleared in another's.
        bitmapPage = newBitmapPage(pager, row, slot, pager.allocate());
        markInGlobalMap(db, pager, bitmapPage, false);
    }
    setBit(pager.write(bitmapPage).data() + um::BitmapPageHeader, page % um::PagesPerBitmapPage, free);
}

// Whether page `number` holds nothing in use, by its own bytes: zero, as freePage leaves a page; a
// type-0x01 page (data, long values, maps) whose rows are all deleted; or a type this engine does not
// write. A page the global map marks free that still holds a definition, index entries, a usage
// bitmap or live rows is not taken: either the map is wrong about it, and writing over it would lose
// what it holds, or another writer freed it as it was, and leaving it unused costs only its room.
bool holdsNothing(Pager& pager, std::uint32_t number) {
    namespace p = format::page;
    constexpr std::uint8_t TypeUnused = 0x00;
    constexpr std::uint16_t Deleted = p::SkipFlag | p::OverflowFlag;
    const Page& page = pager.read(number);
    switch (page[p::Type]) {
    case TypeUnused:
        return true;
    case p::TypeData: {
        const std::size_t count = format::u16(page.data() + p::RowCount);
        if (count > p::MaxRows) {
            return false;
        }
        for (std::size_t slot = 0; slot < count; ++slot) {
            if ((format::u16(page.data() + p::RowOffsets + 2 * slot) & Deleted) != Deleted) {
                return false;
            }
        }
        return true;
    }
    case p::TypeTdef:
    case format::indexPage::TypeIntermediate:
    case format::indexPage::TypeLeaf:
    case p::TypeUsageBitmap:
        return false;
    default:
        return true;
    }
}

// The lowest page below the end of the file that the global map marks free and that holds nothing,
// now marked used; nullopt when there is none.
std::optional<std::uint32_t> takeFreePage(const Database::Impl& db, Pager& pager) {
    const MapRow row = findRow(db, pager, GlobalMapPage, GlobalMapRow);
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    const std::uint32_t pageCount = pager.pageCount();
    // The first page that can be taken of a bitmap whose bit 0 is page `first`, as a bit number.
    const auto firstFree = [&](const std::uint8_t* bitmap, std::uint64_t first,
                               std::uint64_t bits) -> std::optional<std::uint64_t> {
        if (first >= pageCount) {
            return std::nullopt;
        }
        bits = std::min<std::uint64_t>(bits, pageCount - first);
        for (auto bit = firstSetBit(bitmap, first < FirstReusablePage ? FirstReusablePage - first : 0, bits); bit;
             bit = firstSetBit(bitmap, *bit + 1, bits)) {
            if (holdsNothing(pager, static_cast<std::uint32_t>(first + *bit))) {
                return bit;
            }
        }
        return std::nullopt;
    };
    if (isInline(bytes, row.size)) {
        const std::uint32_t first = u32(bytes + um::InlineStart);
        if (const auto bit = firstFree(bytes + um::InlineBitmap, first, inlineBits(row.size))) {
            setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, *bit, false);
            return static_cast<std::uint32_t>(first + *bit);
        }
        return std::nullopt;
    }
    if (bytes[0] != um::Reference) {
        return std::nullopt;
    }
    for (std::size_t slot = 0; slot < referenceSlots(row.size); ++slot) {
        const std::optional<std::uint32_t> bitmapPage = globalBitmapPage(pager, row, slot);
        if (!bitmapPage || *bitmapPage == 0) {
            continue;
        }
        const std::uint64_t first = static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage;
        if (const auto bit =
                firstFree(pager.read(*bitmapPage).data() + um::BitmapPageHeader, first, um::PagesPerBitmapPage)) {
            setBit(pager.write(*bitmapPage).data() + um::BitmapPageHeader, *bit, false);
            return static_cast<std::uint32_t>(first + *bit);
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::uint8_t> inlineUsageMap(std::size_t size, std::span<const std::uint32_t> pages) {
    if (size < um::InlineBitmap) {
        throw InternalError("an inline usage map shorter than its header");
    }
    std::vector<std::uint8_t> row(size, 0);
    row[0] = um::Inline; // from page 0: the start stays zero
    for (const std::uint32_t page : pages) {
        if (page >= inlineBits(size)) {
            throw InternalError("a page lies outside a new usage map");
        }
        setBit(row.data() + um::InlineBitmap, page, true);
    }
    return row;
}

void addToUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page) {
    const MapRow row = findRow(db, pager, pointer);
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    if (bytes[0] == um::Reference) {
        addToReferenceMap(db, pager, row, page);
        return;
    }
    if (!isInline(bytes, row.size)) {
        db.bad("a usage map has an unknown kind");
    }
    const std::uint32_t first = u32(bytes + um::InlineStart);
    const std::uint64_t bits = inlineBits(row.size);
    if (page >= first && page - first < bits) {
        setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, page - first, true);
        return;
    }
    // The page lies outside the window: the same row becomes a reference map holding the same pages.
    std::vector<std::uint32_t> pages;
    for (std::uint64_t bit = 0; bit < bits; ++bit) {
        if (testBit(bytes + um::InlineBitmap, bit)) {
            pages.push_back(static_cast<std::uint32_t>(first + bit));
        }
    }
    if (referenceSlots(row.size) <= page / um::PagesPerBitmapPage) {
        throw Error(db.name + ": a usage map has no room for page " + std::to_string(page) +
                    "; the change was not written");
    }
    std::uint8_t* rewritten = pager.write(row.page).data() + row.start;
    std::memset(rewritten, 0, row.size);
    rewritten[0] = um::Reference;
    for (const std::uint32_t kept : pages) {
        addToReferenceMap(db, pager, row, kept);
    }
    addToReferenceMap(db, pager, row, page);
}

void removeFromUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page) {
    const MapRow row = findRow(db, pager, pointer);
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    if (bytes[0] == um::Reference) {
        const std::size_t slot = page / um::PagesPerBitmapPage;
        const std::uint32_t bitmapPage = slot < referenceSlots(row.size) ? bitmapPageOf(db, pager, row, slot) : 0;
        if (bitmapPage != 0) {
            setBit(pager.write(bitmapPage).data() + um::BitmapPageHeader, page % um::PagesPerBitmapPage, false);
        }
        return;
    }
    if (!isInline(bytes, row.size)) {
        db.bad("a usage map has an unknown kind");
    }
    const std::uint32_t first = u32(bytes + um::InlineStart);
    if (page >= first && page - first < inlineBits(row.size)) {
        setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, page - first, false);
    }
}

std::uint32_t nextUsageMapPage(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t from) {
    const MapRow row = findRow(db, pager, pointer);
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    const std::uint64_t start = std::max<std::uint32_t>(from, 1);
    const std::uint32_t pageCount = pager.pageCount();
    // The first set bit, at or after page `start`, of a bitmap whose bit 0 is page `first`.
    const auto next = [&](const std::uint8_t* bitmap, std::uint64_t first, std::uint64_t bits) -> std::uint32_t {
        if (first >= pageCount || first + bits <= start) {
            return 0;
        }
        const auto bit =
            firstSetBit(bitmap, start > first ? start - first : 0, std::min<std::uint64_t>(bits, pageCount - first));
        return bit ? static_cast<std::uint32_t>(first + *bit) : 0;
    };
    if (isInline(bytes, row.size)) {
        return next(bytes + um::InlineBitmap, u32(bytes + um::InlineStart), inlineBits(row.size));
    }
    if (bytes[0] != um::Reference) {
        db.bad("a usage map has an unknown kind");
    }
    for (std::size_t slot = start / um::PagesPerBitmapPage; slot < referenceSlots(row.size); ++slot) {
        const std::uint32_t bitmapPage = bitmapPageOf(db, pager, row, slot);
        if (bitmapPage == 0) {
            continue;
        }
        const std::uint64_t first = static_cast<std::uint64_t>(slot) * um::PagesPerBitmapPage;
        if (const std::uint32_t found =
                next(pager.read(bitmapPage).data() + um::BitmapPageHeader, first, um::PagesPerBitmapPage)) {
            return found;
        }
    }
    return 0;
}

std::uint32_t allocatePage(const Database::Impl& db, Pager& pager) {
    if (const auto taken = takeFreePage(db, pager)) {
        pager.write(*taken).fill(0);
        return *taken;
    }
    const std::uint32_t page = pager.allocate();
    markInGlobalMap(db, pager, page, false);
    return page;
}

void freePage(const Database::Impl& db, Pager& pager, std::uint32_t page) {
    pager.write(page).fill(0);
    markInGlobalMap(db, pager, page, true);
}

} // namespace varzelun::jet
