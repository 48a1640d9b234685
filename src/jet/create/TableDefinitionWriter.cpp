// TDEF pages of the writer's tables (see TableDefinitionWriter.h).
#include "TableDefinitionWriter.h"

#include <algorithm>
#include <cstring>

namespace varzelun::jet::writer {

namespace {

// Appends a record of `size` zero bytes and returns its offset in `d`.
std::size_t appendRecord(ByteWriter& d, std::size_t size) {
    const auto start = d.bytes.size();
    d.zeros(size);
    return start;
}

void appendName(ByteWriter& d, const std::string& name) {
    const auto units = toUtf16(name);
    d.u16(static_cast<unsigned>(2 * units.size()));
    for (const auto unit : units) {
        d.u16(unit);
    }
}

std::vector<std::uint8_t> buildTableDefinition(const TableLayout& table, const TablePages& pages) {
    using namespace format;
    ByteWriter d;
    d.zeros(tdef::VariablePart);
    d.bytes[page::Type] = page::TypeTdef;
    d.bytes[page::SecondByte] = page::SecondByteValue;
    d.set32(tdef::Marker, tdef::MarkerValue);
    d.set32(tdef::RowCount, static_cast<std::uint32_t>(pages.rowCount));
    d.set32(tdef::AutoNumber, table.lastAutoNumber);
    d.bytes[tdef::AutoNumberEnabled] = 1;
    d.bytes[tdef::TableType] = table.system ? tdef::SystemTable : tdef::UserTable;
    d.set16(tdef::MaxColumns, static_cast<unsigned>(table.columns.size()));
    d.set16(tdef::VarColumns, table.variableCount);
    d.set16(tdef::ColumnCount, static_cast<unsigned>(table.columns.size()));
    d.set32(tdef::LogicalIndexCount, static_cast<std::uint32_t>(table.indexes.size()));
    d.set32(tdef::RealIndexCount, static_cast<std::uint32_t>(table.indexes.size()));
    d.set32(tdef::OwnedPages, pages.ownedMap);
    d.set32(tdef::FreeSpacePages, pages.freeMap);

    for (const auto count : pages.distinctKeys) {
        const auto at = appendRecord(d, tdef::RealIndexCounterSize);
        d.set32(at + tdef::DistinctKeys, static_cast<std::uint32_t>(count));
    }
    for (const auto& c : table.columns) {
        const auto at = appendRecord(d, column::Size);
        d.bytes[at + column::Type] = static_cast<std::uint8_t>(c.type);
        d.set32(at + column::Marker, tdef::MarkerValue);
        d.set16(at + column::Number, c.number);
        d.set16(at + column::VarIndex, c.slot);
        d.set16(at + column::NumberAgain, table.system ? 0 : c.number);
        d.set32(at + column::SortOrder, c.sortOrder ? column::GeneralSortOrder : 0);
        d.bytes[at + column::Flags] = c.flags;
        d.bytes[at + column::ExtendedFlags] = c.extendedFlags;
        d.set16(at + column::FixedOffset, c.fixedOffset);
        d.set16(at + column::Length, c.length);
    }
    for (const auto& c : table.columns) {
        appendName(d, c.name);
    }
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const auto& index = table.indexes[i];
        const auto at = appendRecord(d, realIndex::Size);
        d.set32(at + realIndex::Marker, realIndex::MarkerValue);
        for (std::size_t slot = 0; slot < realIndex::ColumnSlots; ++slot) {
            const auto slotAt = at + realIndex::Columns + slot * realIndex::ColumnSlotSize;
            const bool used = slot < index.columns.size();
            d.set16(slotAt, used ? index.columns[slot] : realIndex::UnusedSlot);
            d.bytes[slotAt + realIndex::ColumnOrder] = used ? realIndex::AscendingOrder : 0;
        }
        d.set32(at + realIndex::UsageMap, pages.indexMaps[i]);
        d.set32(at + realIndex::RootPage, pages.indexRoots[i]);
        d.bytes[at + realIndex::Flags] = index.flags;
    }
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const auto& index = table.indexes[i];
        const auto at = appendRecord(d, logicalIndex::Size);
        d.set32(at + logicalIndex::Marker, tdef::MarkerValue);
        d.set32(at + logicalIndex::Number, static_cast<std::uint32_t>(i));
        d.set32(at + logicalIndex::RealIndex, static_cast<std::uint32_t>(i));
        d.set32(at + logicalIndex::RelatedIndex, logicalIndex::NoRelatedIndex);
        d.bytes[at + logicalIndex::CascadeUpdates] = index.cascade;
        d.bytes[at + logicalIndex::CascadeDeletes] = index.cascade;
        d.bytes[at + logicalIndex::Kind] = index.kind;
    }
    for (const auto& index : table.indexes) {
        appendName(d, index.name);
    }
    for (std::size_t i = 0; i < table.longValueMaps.size(); ++i) {
        d.u16(table.longValueMaps[i]);
        d.u32(pages.longValueMaps[i].first);
        d.u32(pages.longValueMaps[i].second);
    }
    d.u16(tdef::Trailer);
    d.set32(tdef::Length, static_cast<std::uint32_t>(d.bytes.size()));
    return std::move(d.bytes);
}

} // namespace

void writeTableDefinition(PageImage& image, const TableLayout& table, const TablePages& pages) {
    writeTableDefinition([&] { return image.allocate(); },
                         [&](std::uint32_t page) { return std::span<std::uint8_t>(image.page(page), PageSize); }, table,
                         pages);
}

void writeTableDefinition(const std::function<std::uint32_t()>& allocate,
                          const std::function<std::span<std::uint8_t>(std::uint32_t)>& page, const TableLayout& table,
                          const TablePages& pages) {
    const auto definition = buildTableDefinition(table, pages);
    // First page: the definition's first 4096 bytes; continuation pages: their header and 4088 more.
    std::uint32_t number = table.tdefPage;
    std::size_t at = 0;
    while (true) {
        std::uint8_t* target = page(number).data();
        const std::size_t headerBytes = at == 0 ? 0 : format::tdef::ContinuationHeader;
        const std::size_t take = std::min(PageSize - headerBytes, definition.size() - at);
        std::memcpy(target + headerBytes, definition.data() + at, take);
        target[format::page::Type] = format::page::TypeTdef;
        target[format::page::SecondByte] = format::page::SecondByteValue;
        const std::size_t used = headerBytes + take;
        put16(target + format::tdef::FreeSpace,
              static_cast<unsigned>(used + format::tdef::ContinuationHeader >= PageSize
                                        ? 0
                                        : PageSize - used - format::tdef::ContinuationHeader));
        at += take;
        if (at >= definition.size()) {
            put32(target + format::tdef::NextPage, 0);
            return;
        }
        const auto next = allocate();
        put32(page(number).data() + format::tdef::NextPage, next);
        number = next;
    }
}

} // namespace varzelun::jet::writer
