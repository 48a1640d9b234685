// Storing and deleting the long-value rows of Memo and OLE values through the pager.
#include "LongValueRows.h"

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

std::uint32_t rowPointer(RowLocation where) {
    return format::rowPointer(where.page, where.slot);
}

RowPages::Home homeOf(const Column& column) {
    return {format::page::LvalOwner, column.longValuePagesMap, column.longValueFreeSpaceMap};
}

} // namespace

LongValueRows::LongValueRows(Database::Impl& db, Pager& pager, const Table& table)
    : m_db(db), m_pager(pager), m_table(table) {
    for (const Column& column : table.columns) {
        if (column.longValuePagesMap != 0) {
            m_mapped.push_back(homeOf(column));
        }
    }
}

RowPages& LongValueRows::pagesOf(const Column& column) {
    // A value short enough to stay in its row goes to a long-value row only when the row is full.
    constexpr std::size_t ShortestRow = MaxInlineLongValue + 1;
    return m_pages.try_emplace(column.number, m_db, m_pager, homeOf(column), ShortestRow).first->second;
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
        put32(field.data() + lv::Pointer, rowPointer(pagesOf(column).add({data.begin(), data.end()}, 0)));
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
        next = rowPointer(pagesOf(column).add(row, 0));
    }
    put32(field.data(), length | lv::KindChained);
    put32(field.data() + lv::Pointer, next);
    return field;
}

void LongValueRows::free(const Column& column, const std::vector<std::uint8_t>& field) {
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
        pagesOf(column).remove({format::pointerPage(pointer), format::pointerRow(pointer)}, m_mapped);
        pointer = next;
    }
}

} // namespace varzelun::jet
