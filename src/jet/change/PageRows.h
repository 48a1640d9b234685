// The rows of a type-0x01 page (data, long-value or usage-map page) as a list that can be edited and
// packed back: a row can grow, shrink, be added at the end of the directory or emptied, and every
// other row keeps its row number (index entries and row pointers name rows by number).
//
//   PageRows rows(page, number, db);        // throws BadFileError when the directory is impossible
//   rows.rows[3].bytes = newRow;
//   if (rows.fits()) { rows.store(pager.write(number)); }
//
// store() packs the rows from the end of the page downward in directory order (row 0 last in the
// page), as Jet lays them out, zeroes the space between the directory and the rows, and sets the row
// count and free space. Deleted rows (both flags) keep their directory entry and lose their bytes, as
// when Jet compacts a page.
#pragma once

#include "DatabaseImpl.h"

#include <optional>
#include <span>
#include <vector>

namespace varzelun::jet {

class PageRows {
public:
    struct Row {
        std::uint16_t flags = 0; // format::page::SkipFlag, OverflowFlag
        std::vector<std::uint8_t> bytes;
    };

    static constexpr std::size_t EntrySize = 2; // one directory entry

    PageRows(const Page& page, std::uint32_t number, const Database::Impl& db);
    // A new, empty page of `owner` ("LVAL" for long values, the TDEF page for table data), in the
    // PageSize bytes at `page`. A new file's pages are made so too (NewDatabase.cpp).
    static void initialise(std::uint8_t* page, std::uint32_t owner);

    // Bytes the page needs: header, directory and rows.
    std::size_t used() const;
    bool fits() const { return used() <= format::PageSize && rows.size() <= format::page::MaxRows; }
    // Whether a row of `size` bytes can be added as a new directory entry.
    bool hasRoomFor(std::size_t size) const {
        return rows.size() < format::page::MaxRows && used() + EntrySize + size <= format::PageSize;
    }
    void store(Page& page) const;
    // Adds a row at the end of the directory of a type-0x01 page, below the lowest row, without
    // decoding the page: the slot, or nullopt when it has no room there (store() may still find
    // some, by packing its rows).
    static std::optional<std::uint16_t> append(std::uint8_t* page, std::uint16_t flags,
                                               std::span<const std::uint8_t> row);

    std::vector<Row> rows;
};

} // namespace varzelun::jet
