// Usage-map edits: setting and clearing bits of inline and reference maps, turning an inline map into
// a reference map when a page lies outside its window.
#include "UsageMapWriter.h"

#include <cstring>

namespace varzelun::jet {

namespace {

namespace um = format::usageMap;

// Edits usage maps in place through the pager. Each edit locates the map's row, branches on its
// kind byte and changes one bit, in the row itself or in the bitmap page its slot names. Adding a
// page may convert an inline row or allocate a bitmap page, and that allocation also updates the
// global map. Marking the global map never allocates, which keeps allocation from recursing.
constexpr std::uint32_t GlobalMapPage = 1;
constexpr std::uint16_t GlobalMapRow = 0;
constexpr std::uint8_t BitmapPageSecond = 0x01; // byte 1 of a bitmap page, as on every typed page

using format::put32;

// Holds offsets rather than a pointer, so the row can be addressed again through pager.read or
// pager.write after other pages have been touched.
struct MapRow {
    std::uint32_t page = 0;
    std::size_t start = 0;
    std::size_t size = 0;
};

// The slot is checked against the row count before its span is looked up. Callers count on at
// least one byte: they read the kind at byte 0 and compute size - 1 unsigned.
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

// Bits count from the lowest of each byte: bit 10 is mask 0x04 in byte 1.
void setBit(std::uint8_t* bitmap, std::uint64_t bit, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (value) {
        bitmap[bit / 8] |= mask;
    } else {
        bitmap[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

// Sets `page` in a reference map, allocating its bitmap page when the slot has none.
void addToReferenceMap(const Database::Impl& db, Pager& pager, const MapRow& row, std::uint32_t page) {
    // Slot and bit are the quotient and remainder of the page number, so a reference map has no
    // start field and its reach is fixed by the row's size.
    const std::size_t slot = page / um::PagesPerBitmapPage;
    const std::size_t slots = (row.size - 1) / 4;
    if (slot >= slots) {
        throw Error(db.name + ": a usage map has no room for page " + std::to_string(page) +
                    "; the change was not written");
    }
    std::uint32_t bitmapPage = format::u32(pager.read(row.page).data() + row.start + 1 + 4 * slot);
    if (bitmapPage == 0) {
        bitmapPage = allocatePage(db, pager);
        Page& fresh = pager.write(bitmapPage);
        fresh[format::page::Type] = format::page::TypeUsageBitmap;
        fresh[1] = BitmapPageSecond;
        // Links the new bitmap page into its slot, after the kind byte and the earlier four-byte
        // pointers. Without this the bit set below could not be found from the row.
        put32(pager.write(row.page).data() + row.start + 1 + 4 * slot, bitmapPage);
    } else if (bitmapPage >= pager.pageCount() ||
               pager.read(bitmapPage)[format::page::Type] != format::page::TypeUsageBitmap) {
        db.bad("a usage map names page " + std::to_string(bitmapPage) + ", which is not a usage bitmap page");
    }
    setBit(pager.write(bitmapPage).data() + um::BitmapPageHeader, page % um::PagesPerBitmapPage, true);
}

// Sets or clears the bit of `page` in the global map, where a set bit means free; a page outside
// the map's range is left alone (readers take it for free).
void markInGlobalMap(const Database::Impl& db, Pager& pager, std::uint32_t page, bool free) {
    const MapRow row = findRow(db, pager, GlobalMapPage, GlobalMapRow);
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    if (bytes[0] == um::Inline && row.size >= um::InlineBitmap) {
        const std::uint32_t first = format::u32(bytes + um::InlineStart);
        const std::uint64_t bits = 8 * static_cast<std::uint64_t>(row.size - um::InlineBitmap);
        // page >= first must hold before the subtraction, which is unsigned and would wrap. A
        // window of 64 bits starting at 100 takes pages 100 to 163.
        if (page >= first && page - first < bits) {
            setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, page - first, free);
        }
    } else if (bytes[0] == um::Reference) {
        const std::size_t slot = page / um::PagesPerBitmapPage;
        // A slot beyond the row counts as empty, so the pointer is read only when it lies inside
        // the row.
        const std::uint32_t bitmapPage = slot < (row.size - 1) / 4 ? format::u32(bytes + 1 + 4 * slot) : 0;
        if (bitmapPage != 0 && bitmapPage < pager.pageCount() &&
            pager.read(bitmapPage)[format::page::Type] == format::page::TypeUsageBitmap) {
            setBit(pager.write(bitmapPage).data() + um::BitmapPageHeader, page % um::PagesPerBitmapPage, free);
        }
    }
}

} // namespace

// An inline row keeps its size and position even when converted, so pointers to the map stay
// valid.
void addToUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page) {
    const MapRow row = findRow(db, pager, format::pointerPage(pointer), format::pointerRow(pointer));
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    if (bytes[0] == um::Reference) {
        addToReferenceMap(db, pager, row, page);
        return;
    }
    if (bytes[0] != um::Inline || row.size < um::InlineBitmap) {
        db.bad("a usage map has an unknown kind");
    }
    const std::uint32_t first = format::u32(bytes + um::InlineStart);
    const std::uint64_t bits = 8 * static_cast<std::uint64_t>(row.size - um::InlineBitmap);
    if (page >= first && page - first < bits) {
        setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, page - first, true);
        return;
    }
    // The page lies outside the window: the same row becomes a reference map holding the same pages.
    std::vector<std::uint32_t> pages;
    // Collected before the row is cleared, because the pointers will overwrite the bitmap that
    // holds these bits.
    for (std::uint64_t bit = 0; bit < bits; ++bit) {
        if ((bytes[um::InlineBitmap + bit / 8] >> (bit % 8)) & 1u) {
            pages.push_back(static_cast<std::uint32_t>(first + bit));
        }
    }
    // Tested before anything is written, so a new page beyond the last slot leaves the inline map
    // as it was. A 69-byte row has 17 slots and takes slot numbers 0 to 16.
    if ((row.size - 1) / 4 <= page / um::PagesPerBitmapPage) {
        throw Error(db.name + ": a usage map has no room for page " + std::to_string(page) +
                    "; the change was not written");
    }
    std::uint8_t* rewritten = pager.write(row.page).data() + row.start;
    // Clearing leaves every slot 0, which the additions below read as having no bitmap page;
    // leftover bitmap bytes would be taken for page numbers.
    std::memset(rewritten, 0, row.size);
    rewritten[0] = um::Reference;
    for (const std::uint32_t kept : pages) {
        // The first page in a slot's range allocates the bitmap page, and later ones in that range
        // share it.
        addToReferenceMap(db, pager, row, kept);
    }
    addToReferenceMap(db, pager, row, page);
}

// Only the global map is updated here; entering the page in its owner's map is a separate call to
// addToUsageMap.
std::uint32_t allocatePage(const Database::Impl& db, Pager& pager) {
    const std::uint32_t page = pager.allocate();
    markInGlobalMap(db, pager, page, false);
    return page;
}

// A page the map cannot hold, or whose slot is empty, is already absent, so nothing is written. A
// reference map stays one, and its bitmap pages remain allocated even when their last bit is
// cleared.
void removeFromUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page) {
    const MapRow row = findRow(db, pager, format::pointerPage(pointer), format::pointerRow(pointer));
    const std::uint8_t* bytes = pager.read(row.page).data() + row.start;
    if (bytes[0] == um::Reference) {
        const std::size_t slot = page / um::PagesPerBitmapPage;
        const std::uint32_t bitmapPage = slot < (row.size - 1) / 4 ? format::u32(bytes + 1 + 4 * slot) : 0;
        if (bitmapPage == 0) {
            return;
        }
        if (bitmapPage >= pager.pageCount() ||
            pager.read(bitmapPage)[format::page::Type] != format::page::TypeUsageBitmap) {
            db.bad("a usage map names page " + std::to_string(bitmapPage) + ", which is not a usage bitmap page");
        }
        setBit(pager.write(bitmapPage).data() + um::BitmapPageHeader, page % um::PagesPerBitmapPage, false);
        return;
    }
    if (bytes[0] != um::Inline || row.size < um::InlineBitmap) {
        db.bad("a usage map has an unknown kind");
    }
    const std::uint32_t first = format::u32(bytes + um::InlineStart);
    const std::uint64_t bits = 8 * static_cast<std::uint64_t>(row.size - um::InlineBitmap);
    if (page >= first && page - first < bits) {
        setBit(pager.write(row.page).data() + row.start + um::InlineBitmap, page - first, false);
    }
}

// Wipes the whole page, type byte included, then marks it free. The owner's usage map is not
// touched, so its bit has to be cleared with removeFromUsageMap.
void freePage(const Database::Impl& db, Pager& pager, std::uint32_t page) {
    pager.write(page).fill(0);
    markInGlobalMap(db, pager, page, true);
}

} // namespace varzelun::jet
