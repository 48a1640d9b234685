// Placing, changing and deleting rows on a table's data pages or a column's long-value pages, with
// their usage maps and the global map.
#include "RowPages.h"

#include "PageRows.h"
#include "UsageMapWriter.h"

#include <algorithm>

namespace varzelun::jet {

namespace {

constexpr std::uint16_t Deleted = format::page::SkipFlag | format::page::OverflowFlag;

bool isDeleted(const PageRows::Row& row) {
    return (row.flags & Deleted) == Deleted;
}

} // namespace

RowPages::RowPages(Database::Impl& db, Pager& pager, Home home, std::size_t shortestRow)
    : m_db(db), m_pager(pager), m_home(home), m_shortestRow(shortestRow) {}

RowLocation RowPages::add(const std::vector<std::uint8_t>& row, std::uint16_t flags) {
    const auto ours = [&](const Page& page) {
        return page[format::page::Type] == format::page::TypeData &&
               format::u32(page.data() + format::page::Owner) == m_home.owner;
    };
    const auto addTo = [&](std::uint32_t number, PageRows& rows) {
        rows.rows.push_back({flags, row});
        rows.store(m_pager.write(number));
        m_lastAdded = number;
        return RowLocation{number, static_cast<std::uint16_t>(rows.rows.size() - 1)};
    };
    // The page the last row went to, while the row fits below its lowest row: rows added one after
    // the other cost no decoding and no packing of their page.
    if (m_lastAdded != 0 && m_lastAdded < m_pager.pageCount() && ours(m_pager.read(m_lastAdded))) {
        if (const auto slot = PageRows::append(m_pager.write(m_lastAdded).data(), flags, row)) {
            return {m_lastAdded, *slot};
        }
    }
    if (const std::uint32_t map = m_home.freeSpaceMap; map != 0) {
        for (std::uint32_t number = nextUsageMapPage(m_db, m_pager, map, 1); number != 0;
             number = nextUsageMapPage(m_db, m_pager, map, number + 1)) {
            const Page& page = m_pager.read(number);
            // A page this writer made keeps its count of free bytes exact: when that says no room,
            // packing its rows would find none either, and it need not be decoded.
            const bool full = number == m_made &&
                              format::u16(page.data() + format::page::FreeSpace) < row.size() + PageRows::EntrySize;
            if (ours(page) && !full) {
                PageRows rows(page, number, m_db);
                if (rows.hasRoomFor(row.size())) {
                    return addTo(number, rows);
                }
            }
            removeFromUsageMap(m_db, m_pager, map, number);
        }
    } else if (const std::uint32_t number = lastPageWithRoom(row.size()); number != 0) {
        PageRows rows(m_pager.read(number), number, m_db);
        return addTo(number, rows);
    }
    const std::uint32_t number = allocatePage(m_db, m_pager);
    Page& page = m_pager.write(number);
    PageRows::initialise(page.data(), m_home.owner);
    m_made = number;
    const auto slot = PageRows::append(page.data(), flags, row);
    if (!slot) {
        throw InternalError("a row does not fit an empty page");
    }
    m_lastAdded = number;
    if (m_home.ownedMap != 0) {
        addToUsageMap(m_db, m_pager, m_home.ownedMap, number);
    }
    if (m_home.freeSpaceMap != 0) {
        addToUsageMap(m_db, m_pager, m_home.freeSpaceMap, number);
    }
    return {number, *slot};
}

std::uint32_t RowPages::lastPageWithRoom(std::size_t size) {
    std::uint32_t number = m_lastAdded;
    if (const std::uint32_t map = m_home.ownedMap; map != 0) {
        // The last page of the map that holds rows of this kind is the one that counts.
        for (number = lastUsageMapPage(m_db, map, m_pager.pageCount()); number != 0;
             number = lastUsageMapPage(m_db, map, number)) {
            const Page& page = m_pager.read(number);
            if (page[format::page::Type] == format::page::TypeData &&
                format::u32(page.data() + format::page::Owner) == m_home.owner) {
                break;
            }
        }
    }
    if (number == 0) {
        return 0;
    }
    const Page& page = m_pager.read(number);
    if (page[format::page::Type] != format::page::TypeData ||
        format::u32(page.data() + format::page::Owner) != m_home.owner) {
        return 0;
    }
    return PageRows(page, number, m_db).hasRoomFor(size) ? number : 0;
}

bool RowPages::replace(RowLocation where, std::vector<std::uint8_t> bytes) {
    PageRows rows(m_pager.read(where.page), where.page, m_db);
    PageRows::Row& row = rows.rows.at(where.slot);
    const bool shorter = bytes.size() < row.bytes.size();
    row.bytes = std::move(bytes);
    if (!rows.fits()) {
        return false;
    }
    rows.store(m_pager.write(where.page));
    if (shorter) {
        noteRoom(where.page, rows);
    }
    return true;
}

void RowPages::set(RowLocation where, std::uint16_t flags, std::vector<std::uint8_t> bytes) {
    PageRows rows(m_pager.read(where.page), where.page, m_db);
    PageRows::Row& row = rows.rows.at(where.slot);
    const bool shorter = bytes.size() < row.bytes.size();
    row = PageRows::Row{flags, std::move(bytes)};
    if (!rows.fits()) {
        throw InternalError("a row no longer fits its page");
    }
    rows.store(m_pager.write(where.page));
    if (shorter) {
        noteRoom(where.page, rows);
    }
}

void RowPages::remove(RowLocation where, std::span<const Home> others) {
    PageRows rows(m_pager.read(where.page), where.page, m_db);
    rows.rows.at(where.slot) = PageRows::Row{Deleted, {}};
    if (!std::all_of(rows.rows.begin(), rows.rows.end(), isDeleted)) {
        rows.store(m_pager.write(where.page));
        noteRoom(where.page, rows);
        return;
    }
    // No live row is left: the page goes back to the file.
    const auto leave = [&](const Home& home) {
        for (const std::uint32_t map : {home.ownedMap, home.freeSpaceMap}) {
            if (map != 0) {
                removeFromUsageMap(m_db, m_pager, map, where.page);
            }
        }
    };
    leave(m_home);
    std::for_each(others.begin(), others.end(), leave);
    freePage(m_db, m_pager, where.page);
    if (m_lastAdded == where.page) {
        m_lastAdded = 0;
    }
    if (m_made == where.page) {
        m_made = 0;
    }
}

void RowPages::noteRoom(std::uint32_t number, const PageRows& rows) {
    if (m_home.freeSpaceMap != 0 && rows.hasRoomFor(m_shortestRow)) {
        addToUsageMap(m_db, m_pager, m_home.freeSpaceMap, number);
    }
}

} // namespace varzelun::jet
