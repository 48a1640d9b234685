// A change of a few bytes within one sector of one page, written as those bytes alone.
#include "Pager.h"

#include "Journal.h"

namespace varzelun::jet {

namespace {

// A single value written without a journal must lie within one sector: a disk writes a sector whole.
constexpr std::size_t SectorSize = journal::SectorSize;

using format::PageSize;

} // namespace

bool Pager::writeInPlace(const std::vector<std::uint32_t>& changed) {
    if (changed.size() != 1 || m_allocated != 0) {
        return false;
    }
    const Entry& e = *m_pages.at(changed.front());
    std::size_t first = PageSize;
    std::size_t last = 0;
    for (std::size_t i = 0; i < PageSize; ++i) {
        if (e.original[i] != e.current[i]) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == PageSize) {
        return true; // nothing changed
    }
    if (first / SectorSize != last / SectorSize) {
        return false;
    }
    m_locks.exclusive();
    checkPath();
    m_file.write(offsetOf(changed.front()) + first,
                 std::span<const std::uint8_t>(e.current.data() + first, last - first + 1));
    m_file.sync();
    return true;
}

} // namespace varzelun::jet
