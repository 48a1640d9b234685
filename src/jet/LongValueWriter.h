// Puts the Memo and OLE values of one column that do not stay in their rows on long-value pages of
// that column, and returns the header the row keeps in their place (format::longValue).
#pragma once

#include "WriterPages.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace varzelun::jet::writer {

class LongValueWriter {
public:
    explicit LongValueWriter(PageImage& image) : m_image(image), m_placer(image, format::page::LvalOwner) {}

    // Stores `data` in one LVAL row when it fits one, else in a chain of rows each starting with the
    // pointer to the next (0 in the last); returns the 12-byte header for the row.
    std::vector<std::uint8_t> store(std::string_view data);

    const RowPlacer& placer() const { return m_placer; }

private:
    std::uint8_t* rowStart(std::uint32_t pointer);

    PageImage& m_image;
    RowPlacer m_placer;
};

} // namespace varzelun::jet::writer
