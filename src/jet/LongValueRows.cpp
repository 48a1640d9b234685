// Storing and deleting the long-value rows of Memo and OLE values through the pager.
#include "LongValueRows.h"

#include "PageRows.h"
#include "UsageMapWriter.h"

#include <cstring>
#include <unordered_set>

namespace varzelun::jet {

namespace {

namespace lv = format::longValue;
using format::put32;
using format::u32;

// Values up to this many bytes stay in the row while it fits.
constexpr std::size_t MaxInlineLongValue = 64;
// Longest value kept in one long-value row, and the data bytes of each row of a chain.
constexpr std::size_t MaxSingleLongValue = 4076;
constexpr std::size_t ChainedLongValueData = 4072;
constexpr std::uint16_t Deleted = format::page::SkipFlag | format::page::OverflowFlag;

} // namespace

LongValueRows::LongValueRows(Database::Impl& db, Pager& pager, const Table& table)
    : m_db(db), m_pager(pager), m_table(table) {}

std::uint32_t LongValueRows::placeRow(const Column& column, const std::vector<std::uint8_t>& row) {
    const std::uint32_t owned = column.longValuePagesMap;
    const std::uint32_t candidate =
        owned != 0 ? lastUsageMapPage(m_db, owned, m_pager.pageCount()) : m_unmappedPage[column.number];
    if (candidate != 0) {
        const Page& page = m_pager.read(candidate);
        if (page[format::page::Type] == format::page::TypeData &&
            u32(page.data() + format::page::Owner) == format::page::LvalOwner) {
            PageRows rows(page, candidate, m_db);
            if (rows.hasRoomFor(row.size())) {
                rows.rows.push_back({0, row});
                rows.store(m_pager.write(candidate));
                return format::rowPointer(candidate, static_cast<std::uint32_t>(rows.rows.size() - 1));
            }
        }
    }
    const std::uint32_t number = allocatePage(m_db, m_pager);
    Page& page = m_pager.write(number);
    PageRows::initialise(page, format::page::LvalOwner);
    PageRows rows(page, number, m_db);
    rows.rows.push_back({0, row});
    rows.store(page);
    if (owned != 0) {
        addToUsageMap(m_db, m_pager, owned, number);
        if (column.longValueFreeSpaceMap != 0) {
            addToUsageMap(m_db, m_pager, column.longValueFreeSpaceMap, number);
        }
    } else {
        m_unmappedPage[column.number] = number;
    }
    return format::rowPointer(number, 0);
}

std::vector<std::uint8_t> LongValueRows::store(const Column& column, const std::string& data, std::size_t rowLength) {
    const auto length = static_cast<std::uint32_t>(data.size());
    if (data.size() <= MaxInlineLongValue && rowLength + data.size() <= MaxRowLength) {
        std::vector<std::uint8_t> field(lv::HeaderSize + data.size(), 0);
        put32(field.data(), length | lv::KindInline);
        std::memcpy(field.data() + lv::HeaderSize, data.data(), data.size());
        return field;
    }
    std::vector<std::uint8_t> field(lv::HeaderSize, 0);
    if (data.size() > lv::LengthMask) {
        throw Error(m_db.name + ": the value for column '" + column.name + "' of table '" + m_table.name +
                    "' is too long");
    }
    if (data.size() <= MaxSingleLongValue) {
        put32(field.data(), length | lv::KindSingle);
        put32(field.data() + lv::Pointer, placeRow(column, {data.begin(), data.end()}));
        return field;
    }
    // A chain, placed from its last part backwards so that each part knows the next one's pointer.
    std::uint32_t next = 0;
    const std::size_t parts = (data.size() + ChainedLongValueData - 1) / ChainedLongValueData;
    for (std::size_t part = parts; part-- > 0;) {
        const std::size_t start = part * ChainedLongValueData;
        const std::size_t size = std::min(ChainedLongValueData, data.size() - start);
        std::vector<std::uint8_t> row(lv::ChainPointerSize + size);
        put32(row.data(), next);
        std::memcpy(row.data() + lv::ChainPointerSize, data.data() + start, size);
        next = placeRow(column, row);
    }
    put32(field.data(), length | lv::KindChained);
    put32(field.data() + lv::Pointer, next);
    return field;
}

void LongValueRows::free(const std::vector<std::uint8_t>& field) {
    if (field.size() < lv::HeaderSize) {
        m_db.bad("a long value header is too short");
    }
    const std::uint32_t kind = u32(field.data()) & lv::KindMask;
    if (kind == lv::KindInline) {
        return;
    }
    std::uint32_t pointer = u32(field.data() + lv::Pointer);
    std::unordered_set<std::uint32_t> visited;
    while (pointer != 0 && visited.insert(pointer).second) {
        Page page;
        const RowSpan span = m_db.pointedRow(pointer, format::page::LvalOwner, page, "a long value");
        const std::uint32_t next = kind == lv::KindChained && span.end >= span.start + lv::ChainPointerSize
                                       ? u32(page.data() + span.start)
                                       : 0;
        deleteRow(pointer);
        pointer = next;
    }
}

void LongValueRows::deleteRow(std::uint32_t pointer) {
    const std::uint32_t number = format::pointerPage(pointer);
    PageRows rows(m_pager.read(number), number, m_db);
    rows.rows.at(format::pointerRow(pointer)) = PageRows::Row{Deleted, {}};
    rows.store(m_pager.write(number));
}

} // namespace varzelun::jet
