// Reading a type-0x01 page's row directory into a list and packing it back.
#include "PageRows.h"

#include <algorithm>
#include <cstring>

namespace varzelun::jet {

namespace {

using format::put16;

// A row counts as deleted only when both flags are set, so tests against this mask compare for
// equality; a row with just one of them keeps its bytes.
constexpr std::uint16_t Deleted = format::page::SkipFlag | format::page::OverflowFlag;

} // namespace

PageRows::PageRows(const Page& page, std::uint32_t number, const Database::Impl& db) {
    const std::uint16_t count = db.rowCount(page.data(), number);
    rows.resize(count);
    for (std::uint16_t slot = 0; slot < count; ++slot) {
        const RowSpan span = db.rowSpan(page.data(), number, slot);
        Row& row = rows[slot];
        row.flags = span.flags;
        if ((span.flags & Deleted) == Deleted) {
            continue; // a deleted row's bytes are not kept
        }
        // A kept row must hold at least one byte, start past the whole directory and end inside
        // the page. With 3 rows the lowest start accepted is RowOffsets + 6.
        if (span.start < format::page::RowOffsets + EntrySize * count || span.start >= span.end ||
            span.end > format::PageSize) {
            db.bad("page " + std::to_string(number) + " row " + std::to_string(slot) +
                   ": the row's bounds are out of range");
        }
        row.bytes.assign(page.begin() + span.start, page.begin() + span.end);
    }
}

void PageRows::initialise(std::uint8_t* page, std::uint32_t owner) {
    std::fill_n(page, format::PageSize, std::uint8_t{0});
    page[format::page::Type] = format::page::TypeData;
    page[format::page::Type + 1] = 0x01;
    // No directory entry exists yet, so all the space after the fixed header counts as free;
    // append() relies on this number.
    put16(page + format::page::FreeSpace, format::PageSize - format::page::RowOffsets);
    for (std::size_t i = 0; i < 4; ++i) {
        page[format::page::Owner + i] = static_cast<std::uint8_t>(owner >> (8 * i));
    }
}

std::size_t PageRows::used() const {
    std::size_t total = format::page::RowOffsets + EntrySize * rows.size();
    for (const Row& row : rows) {
        total += row.bytes.size();
    }
    return total;
}

void PageRows::store(Page& page) const {
    namespace p = format::page;
    if (!fits()) {
        throw InternalError("rows stored on a page without room for them");
    }
    std::size_t end = format::PageSize;
    const std::size_t directoryEnd = p::RowOffsets + EntrySize * rows.size();
    // `area` starts at the end of the directory while `end` counts from the start of the page,
    // hence the subtraction when a row is copied in.
    std::vector<std::uint8_t> area(format::PageSize - directoryEnd, 0);
    for (std::size_t slot = 0; slot < rows.size(); ++slot) {
        const Row& row = rows[slot];
        end -= row.bytes.size();
        std::copy(row.bytes.begin(), row.bytes.end(), area.begin() + static_cast<std::ptrdiff_t>(end - directoryEnd));
        // Offset and flags share one entry. Rows of 100 and 50 bytes start at PageSize - 100 and
        // PageSize - 150; an emptied row after them takes no space and repeats the second offset.
        put16(page.data() + p::RowOffsets + EntrySize * slot, end | row.flags);
    }
    std::copy(area.begin(), area.end(), page.begin() + static_cast<std::ptrdiff_t>(directoryEnd));
    put16(page.data() + p::RowCount, rows.size());
    put16(page.data() + p::FreeSpace, format::PageSize - used());
}

std::optional<std::uint16_t> PageRows::append(std::uint8_t* page, std::uint16_t flags,
                                              std::span<const std::uint8_t> row) {
    namespace p = format::page;
    const std::size_t count = format::u16(page + p::RowCount);
    const std::size_t free = format::u16(page + p::FreeSpace);
    if (count >= p::MaxRows || free < row.size() + EntrySize) {
        return std::nullopt;
    }
    std::size_t lowest = format::PageSize;
    for (std::size_t slot = 0; slot < count; ++slot) {
        // The flags are masked off before comparing. Deleted rows count too, so the new row goes
        // below whatever their entries still point at; an empty page leaves `lowest` at PageSize.
        lowest = std::min<std::size_t>(lowest, format::u16(page + p::RowOffsets + EntrySize * slot) & p::OffsetMask);
    }
    const std::size_t directoryEnd = p::RowOffsets + EntrySize * (count + 1);
    // The free-space count can include holes between rows, so the gap itself is checked as well.
    // With 5 rows the directory must end at RowOffsets + 12, the sixth entry included, before the
    // new row begins.
    if (lowest < directoryEnd + row.size()) {
        return std::nullopt;
    }
    const std::size_t start = lowest - row.size();
    std::copy(row.begin(), row.end(), page + start);
    put16(page + p::RowOffsets + EntrySize * count, start | flags);
    put16(page + p::RowCount, count + 1);
    put16(page + p::FreeSpace, free - row.size() - EntrySize);
    // Slots count from 0, so the old row count is the new row's number.
    return static_cast<std::uint16_t>(count);
}

} // namespace varzelun::jet
