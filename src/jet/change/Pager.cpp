// The pager's staging: the pages a change reads and writes, kept in memory (or as their changed
// bytes alone), and spilled to a new file while it is built. Commit is in PagerCommit.cpp, playing a
// journal back and restoring the old pages in PagerPlayback.cpp, the in-place sector write in
// PagerInPlace.cpp.
#include "Pager.h"

#include "jet/Budgets.h"
#include "jet/LargeAllocator.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace varzelun::jet {

namespace {

using format::PageSize;

// Counted in staged pages, not bytes; below it spill() does nothing.
constexpr std::size_t BuildingBudget = budget::BuildingPages;

// A reference to page `number` of a change that sees `pages` pages.
BadFileError outsideFile(const std::string& name, std::uint32_t number, std::uint32_t pages) {
    return BadFileError(name + ": a reference to page " + std::to_string(number) + " lies outside the file (" +
                        std::to_string(pages) + " pages)");
}

} // namespace

Pager::Pager(File& file, FileLocks& locks, std::string name) : m_file(file), m_locks(locks), m_name(std::move(name)) {}

Pager::~Pager() {
    releaseEntries();
}

// Hands out the places of the last block in order. m_entriesUsed starts at EntriesPerBlock, so the
// first call, when there is no block yet, goes through the branch that allocates one.
Pager::Entry* Pager::newEntry() {
    if (m_entriesUsed == EntriesPerBlock) {
        // The pointer's place is reserved first: push_back then cannot throw and lose the block
        // just allocated.
        m_entryBlocks.reserve(m_entryBlocks.size() + 1);
        m_entryBlocks.push_back(LargeAllocator<Entry>().allocate(EntriesPerBlock));
        m_entriesUsed = 0;
    }
    // Default-initialised: the pages stay as they are until a read or a fill makes them.
    return new (m_entryBlocks.back() + m_entriesUsed++) Entry;
}

// Frees the blocks without running destructors, which the assertion below keeps valid. Every entry
// pointer and Page reference dangles afterwards, so callers that go on using the pager also reset
// m_last.
void Pager::releaseEntries() {
    m_pages.clear();
    m_kept.clear();
    m_keptBytes.clear();
    static_assert(std::is_trivially_destructible_v<Entry>);
    for (Entry* block : m_entryBlocks) {
        LargeAllocator<Entry>().deallocate(block, EntriesPerBlock);
    }
    m_entryBlocks.clear();
    // Marks the last block as full, so that the next newEntry() allocates instead of using a block
    // that is gone.
    m_entriesUsed = EntriesPerBlock;
}

void Pager::begin() {
    if (m_active) {
        throw Error(m_name + ": another change is under way");
    }
    if (m_broken) {
        throw Error(m_name + ": a change that failed could not be undone; close the card database and open it "
                             "again before changing it (opening it puts the old pages back)");
    }
    if (!m_file.writable()) {
        throw Error(m_name + ": the file is read-only");
    }
    if (const auto jetLock = m_file.jetLockFile()) {
        throw Error(m_name + ": the card database is open in Access or another program (its lock file " + *jetLock +
                    " is there), so it is not changed; close it there and try again, or delete " + *jetLock +
                    " if no program has it open");
    }
    m_locks.reserve();
    // The writer's lock is held from here on, but m_active is still false and end() would not
    // release it, so a failure has to give it back here.
    try {
        m_recovered = false;
        // Playback comes before the size is taken, because it can change the file's length.
        playBackJournal();
        const std::uint64_t size = m_file.size();
        if (size % PageSize != 0) {
            throw Error(m_name + ": the file's size is not a whole number of pages; it is not changed");
        }
        if (size > format::MaxFileSize) {
            throw tooLargeFile(m_name);
        }
        // The two checks above make this exact: no partial page is dropped, and the page count
        // fits 32 bits.
        m_filePages = static_cast<std::uint32_t>(size / PageSize);
    } catch (...) {
        m_locks.endWrite();
        throw;
    }
    m_allocated = 0;
    releaseEntries();
    m_last = nullptr;
    m_active = true;
}

std::uint32_t Pager::pageCount() const {
    return m_filePages + m_allocated;
}

const Page* Pager::staged(std::uint32_t number) {
    const auto found = m_pages.find(number);
    if (found == m_pages.end()) {
        // A page with kept changes is staged too: it becomes an entry, which takes them.
        return m_kept.count(number) != 0 ? &entry(number).current : nullptr;
    }
    settle(number, *found->second);
    return &found->second->current;
}

void Pager::settle(std::uint32_t number, Entry& e) {
    // The flag is cleared before encode(), so a call back into the pager for this page does not
    // start a second encoding.
    if (e.decoded) {
        e.decoded = false;
        m_decoded->encode(number, e.current);
    }
}

void Pager::markDecoded(std::uint32_t number) {
    if (m_building && m_active && m_pages.find(number) == m_pages.end() && number < pageCount()) {
        entry(number); // spilled since the holder read it: its bytes are in the file
    }
    const auto found = m_pages.find(number);
    if (!m_active || m_decoded == nullptr || found == m_pages.end()) {
        throw InternalError("page " + std::to_string(number) + " is decoded outside a change");
    }
    found->second->decoded = true;
    // The newer contents exist only with the holder; without this flag spill() would encode the
    // page and then drop it unwritten.
    found->second->dirty = true;
}

void Pager::spill() {
    if (!m_building || !m_active || m_pages.size() < BuildingBudget) {
        return;
    }
    std::vector<std::uint32_t> dirty;
    for (const auto& [number, e] : m_pages) {
        // Settled before the dirty test, so that what is written below holds the holder's newest
        // contents.
        settle(number, *e);
        if (e->dirty) {
            dirty.push_back(number);
        }
    }
    // The map gives pages in no useful order, and writeStaged() joins only neighbours in the list.
    std::sort(dirty.begin(), dirty.end());
    writeStaged(dirty);
    m_file.startSync(); // the disk writes them while the change goes on; commit's sync waits for less
    // Every page the change made is in the file now; reads find them there.
    m_filePages = pageCount();
    m_allocated = 0;
    m_last = nullptr;
    // No kept changes are lost here, since writeChanges() stages whole pages while building.
    releaseEntries();
    if (m_decoded != nullptr) {
        // release() and not forget(): the change is still under way and may need these pages
        // again.
        m_decoded->release();
    }
}

void Pager::writeStaged(const std::vector<std::uint32_t>& numbers) {
    std::vector<std::uint8_t> run;
    for (std::size_t first = 0; first < numbers.size();) {
        std::size_t end = first + 1;
        // Extends the run while page numbers follow each other, up to ChunkRecords pages. Pages 5,
        // 6, 7 and 9 make one write of three pages and one of a single page, which needs no copy
        // into `run`.
        while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1 && end - first < ChunkRecords) {
            ++end;
        }
        if (end - first == 1) {
            m_file.write(offsetOf(numbers[first]), m_pages.at(numbers[first])->current);
        } else {
            run.resize((end - first) * PageSize);
            for (std::size_t i = first; i < end; ++i) {
                std::memcpy(run.data() + (i - first) * PageSize, m_pages.at(numbers[i])->current.data(), PageSize);
            }
            m_file.write(offsetOf(numbers[first]), run);
        }
        first = end;
    }
}

Pager::Entry& Pager::entry(std::uint32_t number) {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    // The pointer kept from the last lookup stays valid while the map grows, because entries do
    // not move within their blocks until releaseEntries().
    if (m_last == nullptr || m_lastNumber != number) {
        auto& slot = m_pages[number];
        if (!slot) {
            // Allocated pages get their entry in allocate(), so a page without one must lie within
            // the file. The empty slot made by the lookup is erased before throwing, or a later
            // lookup would find a null entry.
            if (number >= m_filePages) {
                m_pages.erase(number);
                throw outsideFile(m_name, number, pageCount());
            }
            Entry* loaded = newEntry(); // no zeroing: the read fills it
            try {
                m_file.read(offsetOf(number), loaded->original);
            } catch (...) {
                m_pages.erase(number);
                throw;
            }
            loaded->current = loaded->original;
            // Kept changes go into `current` alone, leaving `original` as the file has it. The
            // page becomes dirty so that they are written, and leaves m_kept so that it is not
            // held in both forms.
            if (const auto kept = m_kept.find(number); kept != m_kept.end()) {
                applyKept(number, loaded->current.data());
                loaded->dirty = true;
                m_kept.erase(kept);
            }
            slot = loaded;
        }
        m_lastNumber = number;
        m_last = slot;
    }
    // Done on the short path too: the page may have been marked decoded since it was last looked
    // up.
    settle(number, *m_last);
    return *m_last;
}

const Page& Pager::read(std::uint32_t number) {
    return entry(number).current;
}

Page& Pager::write(std::uint32_t number) {
    if (number == 0) {
        throw Error(m_name + ": the header page is never changed");
    }
    Entry& e = entry(number);
    e.dirty = true;
    return e.current;
}

void Pager::copy(std::uint32_t number, Page& out) {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    if (const auto found = m_pages.find(number); found != m_pages.end()) {
        settle(number, *found->second);
        out = found->second->current;
        return;
    }
    // An allocated page would have been found above, so a number from m_filePages on names no
    // page.
    if (number >= m_filePages) {
        throw outsideFile(m_name, number, pageCount());
    }
    readKept(number, 1, out.data(), true);
}

void Pager::writeChanges(std::uint32_t number, const Page& original, const Page& changed, std::size_t first,
                         std::size_t end) {
    if (number == 0) {
        throw Error(m_name + ": the header page is never changed");
    }
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    end = std::min(end, PageSize);
    // These pages cannot be kept as bytes alone: spill() would drop the bytes while building, a
    // page with an entry takes its changes there, and a number past the file makes write() throw.
    if (m_building || m_pages.count(number) != 0 || number >= m_filePages) {
        Page& staged = write(number);
        for (std::size_t at = first; at < end; ++at) {
            // Only differing bytes are copied, so other changes already staged on this page
            // survive.
            if (original[at] != changed[at]) {
                staged[at] = changed[at];
            }
        }
        return;
    }
    const auto put16 = [&](std::size_t value) {
        m_keptBytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        m_keptBytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    // Whether the eight bytes from `at` on are the same in both (compared as one number).
    const auto sameWord = [&](std::size_t at) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, original.data() + at, sizeof a);
        std::memcpy(&b, changed.data() + at, sizeof b);
        return a == b;
    };
    const std::size_t start = m_keptBytes.size();
    for (std::size_t at = first; at < end;) {
        // Equal stretches are skipped eight bytes at a time; near `end`, or where a word differs,
        // the bytes are compared one by one.
        if (at + 8 <= end && sameWord(at)) {
            at += 8;
            continue;
        }
        if (original[at] == changed[at]) {
            ++at;
            continue;
        }
        std::size_t last = at + 1;
        while (last < end && original[last] != changed[last]) {
            ++last;
        }
        // If bytes 100 to 102 differ and 103 does not, the run is offset 100, size 3 and three
        // bytes, 7 bytes in all.
        put16(at);
        put16(last - at);
        m_keptBytes.insert(m_keptBytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(at),
                           changed.begin() + static_cast<std::ptrdiff_t>(last));
        at = last;
    }
    if (m_keptBytes.size() == start) {
        return; // nothing differs
    }
    // The end mark cannot be taken for an offset, since offsets stay below PageSize.
    put16(KeptEnd);
    // An index is stored and not a pointer, because m_keptBytes may move as it grows.
    m_kept[number].push_back(start);
}

void Pager::applyKept(std::uint32_t number, std::uint8_t* page) const {
    const auto found = m_kept.find(number);
    if (found == m_kept.end()) {
        return;
    }
    const auto get16 = [&](std::size_t at) {
        return static_cast<std::size_t>(m_keptBytes[at] | (m_keptBytes[at + 1] << 8));
    };
    // The calls are replayed in the order they were made, so where two touched the same byte the
    // later one wins.
    for (std::size_t at : found->second) {
        while (get16(at) != KeptEnd) {
            const std::size_t offset = get16(at);
            const std::size_t size = get16(at + 2);
            std::memcpy(page + offset, m_keptBytes.data() + at + 4, size);
            // Steps over the two 16-bit numbers and the bytes: a run of size 3 moves `at` on by 7.
            at += 4 + size;
        }
    }
}

void Pager::readKept(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool changed) const {
    m_file.read(offsetOf(first), std::span<std::uint8_t>(out, std::size_t{count} * PageSize));
    if (!changed) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        applyKept(first + i, out + std::size_t{i} * PageSize);
    }
}

std::vector<Pager::KeptRun> Pager::keptRuns(const std::vector<std::uint32_t>& changed) const {
    std::vector<KeptRun> runs;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (m_kept.count(changed[i]) == 0) {
            continue;
        }
        // A run grows only when the page follows the last one both in `changed` and by number.
        // With 4, 5, 6 and 9 changed and all but 4 kept, the runs are place 1, first 5, count 2
        // and place 3, first 9, count 1.
        if (!runs.empty() && runs.back().place + runs.back().count == i &&
            runs.back().first + runs.back().count == changed[i] && runs.back().count < ChunkRecords) {
            ++runs.back().count;
        } else {
            runs.push_back({i, changed[i], 1});
        }
    }
    return runs;
}

std::uint32_t Pager::allocate() {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    if (pageCount() >= format::MaxFilePages) {
        throw Error(m_name + ": the change would make the file larger than 2 GB, the most a Jet 4 file can be; it "
                             "is not made");
    }
    // Numbers go on from the last page the change sees: with 100 file pages and 2 allocated, the
    // new page is 102.
    const std::uint32_t number = pageCount();
    Entry* fresh = newEntry();
    fresh->current.fill(0);
    fresh->dirty = true;
    // `original` stays unfilled for such a page, as the file holds no old bytes for it; this flag
    // tells it apart from a page that was read.
    fresh->fresh = true;
    m_pages[number] = fresh;
    ++m_allocated;
    return number;
}

void Pager::discard() {
    dropChanges();
    end();
}

// m_filePages and the lock stay as they are, so later reads go to the file again. The holder must
// forget its decoded pages too, or it would go on from contents that were dropped.
void Pager::dropChanges() {
    releaseEntries();
    m_last = nullptr;
    m_allocated = 0;
    if (m_decoded != nullptr) {
        m_decoded->forget();
    }
}

void Pager::end() {
    // Makes a second call harmless: the writer's lock is given back once for each begin() that
    // succeeded.
    if (m_active) {
        m_active = false;
        m_locks.endWrite();
    }
}

} // namespace varzelun::jet
