// Scanning a table: the pages of its owned-pages usage map in ascending order, each page's rows in
// directory order, deleted rows and overflow targets skipped, overflow pointers followed once.
// Consecutive pages are read together, a chunk at a time, into one buffer that the cursor reuses, so
// a scan allocates nothing per row.
#include "RowDecoder.h"

#include <algorithm>

namespace varzelun::jet {

namespace {
constexpr std::uint32_t ChunkPages = 16;
} // namespace

struct TableCursor::State {
    State(const Database::Impl& database, const Table& scanned)
        : db(&database), table(&scanned), decoder(database, scanned) {}

    const Database::Impl* db;
    const Table* table;
    std::vector<std::uint32_t> pages;
    std::size_t pageIndex = 0; // the page being read
    std::vector<std::uint8_t> chunk;
    std::size_t chunkFirst = 0; // pages[chunkFirst, chunkFirst + chunkCount) are in `chunk`
    std::size_t chunkCount = 0;
    const std::uint8_t* page = nullptr; // nullptr: pages[pageIndex] not entered yet
    std::uint16_t rowCount = 0;
    std::uint16_t nextSlot = 0;
    Page overflow;
    RowLocation where;
    bool onRow = false;
    RowDecoder decoder;

    // The decoder, after checking that there is a current row and that `column` exists.
    const RowDecoder& row(std::size_t column) const {
        if (!onRow || column >= table->columns.size()) {
            badAccess(column);
        }
        return decoder;
    }
    [[noreturn, gnu::cold, gnu::noinline]] void badAccess(std::size_t column) const;

    const std::uint8_t* loadPage(std::size_t index) {
        if (index < chunkFirst || index >= chunkFirst + chunkCount) {
            std::uint32_t count = 1;
            while (count < ChunkPages && index + count < pages.size() && pages[index + count] == pages[index] + count) {
                ++count;
            }
            chunk.resize(static_cast<std::size_t>(count) * format::PageSize);
            db->readPages(pages[index], count, chunk.data());
            chunkFirst = index;
            chunkCount = count;
        }
        return chunk.data() + (index - chunkFirst) * format::PageSize;
    }
};

TableCursor::TableCursor(std::unique_ptr<State> state) : m_state(std::move(state)) {}
TableCursor::TableCursor(TableCursor&&) noexcept = default;
TableCursor& TableCursor::operator=(TableCursor&&) noexcept = default;
TableCursor::~TableCursor() = default;

TableCursor Database::scan(const Table& table) const {
    auto state = std::make_unique<TableCursor::State>(*m_impl, table);
    state->pages = readUsageMap(*m_impl, table.ownedPagesMap, m_impl->pageCount());
    return TableCursor(std::move(state));
}

std::vector<TableCursor> Database::scanInParts(const Table& table, std::size_t parts,
                                               std::size_t minimumPagesPerPart) const {
    const std::vector<std::uint32_t> pages = readUsageMap(*m_impl, table.ownedPagesMap, m_impl->pageCount());
    parts = std::max<std::size_t>(1, std::min(parts, pages.size() / std::max<std::size_t>(1, minimumPagesPerPart)));
    std::vector<TableCursor> cursors;
    for (std::size_t part = 0; part < parts; ++part) {
        auto state = std::make_unique<TableCursor::State>(*m_impl, table);
        const auto first = static_cast<std::ptrdiff_t>(pages.size() * part / parts);
        const auto last = static_cast<std::ptrdiff_t>(pages.size() * (part + 1) / parts);
        state->pages.assign(pages.begin() + first, pages.begin() + last);
        cursors.push_back(TableCursor(std::move(state)));
    }
    return cursors;
}

bool TableCursor::next() {
    State& s = *m_state;
    s.onRow = false;
    while (s.pageIndex < s.pages.size()) {
        const std::uint32_t number = s.pages[s.pageIndex];
        if (s.page == nullptr) {
            const std::uint8_t* page = s.loadPage(s.pageIndex);
            // The usage map is authoritative, but a page that is not this table's data page is skipped.
            if (page[format::page::Type] != format::page::TypeData ||
                format::u32(page + format::page::Owner) != s.table->tdefPage) {
                ++s.pageIndex;
                continue;
            }
            s.page = page;
            s.rowCount = s.db->rowCount(page, number);
            s.nextSlot = 0;
        }
        while (s.nextSlot < s.rowCount) {
            const std::uint16_t slot = s.nextSlot++;
            const RowSpan span = s.db->rowSpan(s.page, number, slot);
            if (span.flags & format::page::SkipFlag) {
                continue;
            }
            s.where = RowLocation{number, slot};
            if (span.flags & format::page::OverflowFlag) {
                const std::uint32_t pointer = format::u32(s.page + span.start);
                const RowSpan target = s.db->pointedRow(pointer, s.table->tdefPage, s.overflow, "an overflow row");
                if (target.flags & format::page::OverflowFlag) {
                    s.db->bad("page " + std::to_string(number) + " row " + std::to_string(slot) +
                              ": an overflow row points at another overflow row");
                }
                s.decoder.reset(s.overflow.data() + target.start, target.end - target.start, s.where);
            } else {
                s.decoder.reset(s.page + span.start, span.end - span.start, s.where);
            }
            s.onRow = true;
            return true;
        }
        s.page = nullptr;
        ++s.pageIndex;
    }
    // Done: give the chunk back, so that a run of cursors (scanInParts) reuses the same memory.
    std::vector<std::uint8_t>().swap(s.chunk);
    s.chunkCount = 0;
    return false;
}

RowLocation TableCursor::location() const {
    return m_state->where;
}

void TableCursor::State::badAccess(std::size_t column) const {
    if (!onRow) {
        throw Error(db->name + ": table '" + table->name + "' has no current row");
    }
    throw Error(db->name + ": table '" + table->name + "' has no column number " + std::to_string(column));
}

bool TableCursor::isNull(std::size_t column) const {
    return m_state->row(column).isNull(column);
}

Value TableCursor::value(std::size_t column) const {
    return m_state->row(column).value(column);
}

std::string TableCursor::displayText(std::size_t column) const {
    std::string text;
    m_state->row(column).appendDisplayText(column, text);
    return text;
}

void TableCursor::appendDisplayText(std::size_t column, std::string& out) const {
    m_state->row(column).appendDisplayText(column, out);
}

const Table& TableCursor::table() const {
    return *m_state->table;
}

} // namespace varzelun::jet
