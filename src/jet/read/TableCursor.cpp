// Scanning a table: the pages of its owned-pages usage map in ascending order, each page's rows in
// directory order, deleted rows and overflow targets skipped, overflow pointers followed once.
// Consecutive pages are read together, a chunk at a time, into one buffer that the cursor reuses, so
// a scan allocates nothing per row. A cursor that keeps its pages (scanKeepingPages) reads each chunk
// into its place in one buffer for all the table's pages instead, and remembers where each row lies.
// For a large table, a helper thread reads the kept pages ahead of the scan: copying them from the
// system and the first touches of their fresh memory then overlap the scan's own work.
#include "Locks.h"
#include "RowDecoder.h"

#include "jet/LargeAllocator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace varzelun::jet {

namespace {
constexpr std::uint32_t ChunkPages = 16;
// Tables of fewer pages are read by the scan itself: a thread is not worth starting for them.
constexpr std::size_t ReadAheadPages = 256;

} // namespace

struct TableCursor::State {
    State(const Database::Impl& database, const Table& scanned)
        : db(&database), table(&scanned), hold(std::in_place, *database.locks), decoder(database, scanned) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { stopReader(); }

    const Database::Impl* db;
    const Table* table;
    // The shared lock while the scan reads the file: taken before the usage map is read, let go when
    // the scan has passed its last row.
    std::optional<ReadHold> hold;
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
    // Kept pages: every page of `pages` at its index times the page size, read or not yet.
    bool keep = false;
    struct KeptPages {
        LargeAllocator<std::uint8_t> allocator;
        std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        KeptPages() = default;
        KeptPages(const KeptPages&) = delete;
        KeptPages& operator=(const KeptPages&) = delete;
        ~KeptPages() {
            if (bytes != nullptr) {
                allocator.deallocate(bytes, size);
            }
        }
        // Room for `count` pages, not initialised: each page is read into its place before it is used.
        void allocate(std::size_t count) {
            size = std::max<std::size_t>(count, 1) * format::PageSize;
            bytes = allocator.allocate(size);
        }
        std::uint8_t* data() const { return bytes; }
    };
    KeptPages kept;
    std::vector<bool> keptLoaded;
    // The helper thread that reads the kept pages in order, when there is one. `readStatus` says how
    // many are read (pages[0, n)), with ReadFailed set when reading stopped at page n; its failure is
    // then in `readFailure`. The scan waits for a new status on `readDone` under `readMutex`, which the
    // helper takes before it notifies, so that no notification falls between the scan's look and its
    // sleep. (std::atomic's own wait cannot promise that where the C++ library has no futex to build
    // it on: MinGW-w64's libstdc++ 12 looks at the value and then sleeps under a lock the notifier
    // never takes, and a scan under Wine slept through its last notification for good.)
    static constexpr std::uint64_t ReadFailed = std::uint64_t{1} << 63;
    std::thread reader;
    std::atomic<std::uint64_t> readStatus{0};
    std::mutex readMutex;
    std::condition_variable readDone;
    std::atomic<bool> stopReading{false};
    std::exception_ptr readFailure;
    // The rows passed, in order, where their bytes lie (in `kept`, or in `movedRows` for a row that
    // overflowed to a page read apart).
    struct PassedRow {
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        RowLocation where;
    };
    LargeVector<PassedRow> passed;
    std::vector<std::unique_ptr<std::uint8_t[]>> movedRows;

    // The decoder, after checking that there is a current row and that `column` exists.
    const RowDecoder& row(std::size_t column) const {
        if (!onRow || column >= table->columns.size()) {
            badAccess(column);
        }
        return decoder;
    }
    [[noreturn, gnu::cold, gnu::noinline]] void badAccess(std::size_t column) const;

    // Starts the helper thread for a large table whose file can be read from two threads at once,
    // unless a change is under way (its pages are read through the change, on this thread only).
    // Without a thread the scan reads the pages itself.
    void startReader() {
        if (pages.size() < ReadAheadPages || !db->file->readsConcurrently() || db->changing()) {
            return;
        }
        try {
            reader = std::thread([this] { readAhead(); });
        } catch (const std::system_error&) {
            // No thread to be had: the scan reads its pages itself.
        }
    }

    void readAhead() noexcept {
        std::size_t index = 0;
        try {
            while (index < pages.size() && !stopReading.load(std::memory_order_relaxed)) {
                std::uint32_t count = 1;
                // The scan's own runs, so that a failing read stops the rows where it would stop them.
                while (count < ChunkPages && index + count < pages.size() &&
                       pages[index + count] == pages[index] + count) {
                    ++count;
                }
                db->readPages(pages[index], count, kept.data() + index * format::PageSize);
                index += count;
                publish(index);
            }
        } catch (...) {
            readFailure = std::current_exception();
            publish(index | ReadFailed);
        }
    }

    void publish(std::uint64_t status) noexcept {
        readStatus.store(status, std::memory_order_release);
        { const std::lock_guard lock(readMutex); }
        readDone.notify_one();
    }

    // Waits until the helper has read page `index`, and throws its failure if it stopped before.
    void awaitPage(std::size_t index) {
        for (;;) {
            const std::uint64_t status = readStatus.load(std::memory_order_acquire);
            if (index < (status & ~ReadFailed)) {
                return;
            }
            if (status & ReadFailed) {
                std::rethrow_exception(readFailure);
            }
            std::unique_lock lock(readMutex);
            readDone.wait(lock, [&] { return readStatus.load(std::memory_order_acquire) != status; });
        }
    }

    void stopReader() noexcept {
        if (reader.joinable()) {
            stopReading.store(true, std::memory_order_relaxed);
            reader.join();
        }
    }

    const std::uint8_t* loadPage(std::size_t index) {
        if (keep) {
            if (reader.joinable()) {
                awaitPage(index);
                return kept.data() + index * format::PageSize;
            }
            if (!keptLoaded[index]) {
                std::uint32_t count = 1;
                while (count < ChunkPages && index + count < pages.size() &&
                       pages[index + count] == pages[index] + count && !keptLoaded[index + count]) {
                    ++count;
                }
                db->readPages(pages[index], count, kept.data() + index * format::PageSize);
                std::fill_n(keptLoaded.begin() + static_cast<std::ptrdiff_t>(index), count, true);
            }
            return kept.data() + index * format::PageSize;
        }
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

TableCursor Database::scanKeepingPages(const Table& table) const {
    auto state = std::make_unique<TableCursor::State>(*m_impl, table);
    state->pages = readUsageMap(*m_impl, table.ownedPagesMap, m_impl->pageCount());
    state->keep = true;
    state->kept.allocate(state->pages.size());
    state->keptLoaded.assign(state->pages.size(), false);
    state->passed.reserve(std::min<std::size_t>(table.storedRowCount, 1'000'000));
    state->startReader();
    return TableCursor(std::move(state));
}

std::vector<TableCursor> Database::scanInParts(const Table& table, std::size_t parts,
                                               std::size_t minimumPagesPerPart) const {
    const ReadHold hold(*m_impl->locks); // the parts read the pages listed now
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
                const std::uint8_t* data = s.overflow.data() + target.start;
                const std::size_t size = target.end - target.start;
                if (s.keep) {
                    // The page it moved to was read apart, into a buffer the next one reuses.
                    auto copy = std::make_unique<std::uint8_t[]>(size);
                    std::copy_n(data, size, copy.get());
                    data = s.movedRows.emplace_back(std::move(copy)).get();
                }
                s.decoder.reset(data, size, s.where);
                if (s.keep) {
                    s.passed.push_back({data, static_cast<std::uint32_t>(size), s.where});
                }
            } else {
                s.decoder.reset(s.page + span.start, span.end - span.start, s.where);
                if (s.keep) {
                    s.passed.push_back(
                        {s.page + span.start, static_cast<std::uint32_t>(span.end - span.start), s.where});
                }
            }
            s.onRow = true;
            return true;
        }
        s.page = nullptr;
        ++s.pageIndex;
    }
    // Done: give the chunk back, so that a run of cursors (scanInParts) reuses the same memory. Kept
    // pages stay for revisit(); their reader has read them all.
    s.stopReader();
    std::vector<std::uint8_t>().swap(s.chunk);
    s.chunkCount = 0;
    s.hold.reset();
    return false;
}

RowLocation TableCursor::location() const {
    return m_state->where;
}

std::size_t TableCursor::passed() const {
    return m_state->passed.size();
}

void TableCursor::prefetch(std::size_t soon, std::size_t later) const {
    const State& s = *m_state;
    if (soon < s.passed.size()) {
        // The whole row: its columns are read one after the other.
        constexpr std::size_t CacheLine = 64;
        const State::PassedRow& passedRow = s.passed[soon];
        for (std::size_t at = 0; at < passedRow.size; at += CacheLine) {
            __builtin_prefetch(passedRow.data + at);
        }
        __builtin_prefetch(passedRow.data + passedRow.size - 1);
    }
    if (later < s.passed.size()) {
        __builtin_prefetch(&s.passed[later]);
    }
}

void TableCursor::revisit(std::size_t row) {
    State& s = *m_state;
    if (row >= s.passed.size()) {
        throw Error(s.db->name + ": table '" + s.table->name + "': row " + std::to_string(row) +
                    " has not been passed by this scan");
    }
    const State::PassedRow& passedRow = s.passed[row];
    s.where = passedRow.where;
    s.decoder.reset(passedRow.data, passedRow.size, passedRow.where);
    s.onRow = true;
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
