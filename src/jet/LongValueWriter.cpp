// Long values on LVAL pages (see LongValueWriter.h).
#include "LongValueWriter.h"

#include <algorithm>
#include <cstring>

namespace varzelun::jet::writer {

namespace {
// The most data one LVAL row holds, as the engine fills its long-value pages; a row of a chain also
// starts with the pointer to the next row.
constexpr std::size_t SingleRowData = 4076;
constexpr std::size_t ChainedRowData = SingleRowData - format::longValue::ChainPointerSize;
} // namespace

std::vector<std::uint8_t> LongValueWriter::store(std::string_view data) {
    ByteWriter header;
    if (data.size() <= SingleRowData) {
        header.u32(static_cast<std::uint32_t>(data.size()) | format::longValue::KindSingle);
        header.u32(m_placer.place({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
        header.u32(0);
        return header.bytes;
    }
    std::uint32_t first = 0;
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at < data.size(); at += ChainedRowData) {
        const auto length = std::min(ChainedRowData, data.size() - at);
        std::vector<std::uint8_t> row(format::longValue::ChainPointerSize + length, 0);
        std::memcpy(row.data() + format::longValue::ChainPointerSize, data.data() + at, length);
        const auto pointer = m_placer.place(row);
        if (previous == 0) {
            first = pointer;
        } else {
            put32(rowStart(previous), pointer);
        }
        previous = pointer;
    }
    header.u32(static_cast<std::uint32_t>(data.size()) | format::longValue::KindChained);
    header.u32(first);
    header.u32(0);
    return header.bytes;
}

std::uint8_t* LongValueWriter::rowStart(std::uint32_t pointer) {
    std::uint8_t* page = m_image.page(format::pointerPage(pointer));
    const std::uint8_t* entry = page + format::page::RowOffsets + 2 * std::size_t{format::pointerRow(pointer)};
    return page + (format::u16(entry) & format::page::OffsetMask);
}

} // namespace varzelun::jet::writer
