// The pager's staging, commit and rollback, the journal's layout, and recovery at open.
#include "Pager.h"

#include "Journal.h"
#include "jet/LargeAllocator.h"
#include "jet/Warnings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <type_traits>

namespace varzelun::jet {

namespace {

using format::PageSize;

using format::put32;
using format::put64;

std::uint64_t pageOffset(std::uint32_t number) {
    return static_cast<std::uint64_t>(number) * PageSize;
}

// A single value written without a journal must lie within one sector.
constexpr std::size_t SectorSize = journal::SectorSize;
// Records written at a time: a large change needs no copy of all its pages at once.
constexpr std::size_t ChunkRecords = 64;
// Pages a new file's change holds before spill() writes them out: 8 MiB of staged copies.
constexpr std::size_t BuildingBudget = 1024;

// A reference to page `number` of a change that sees `pages` pages.
BadFileError outsideFile(const std::string& name, std::uint32_t number, std::uint32_t pages) {
    return BadFileError(name + ": a reference to page " + std::to_string(number) + " lies outside the file (" +
                        std::to_string(pages) + " pages)");
}

// The journal's header for a change of `count` existing pages of `file`, which had `pages` pages.
std::array<std::uint8_t, journal::HeaderSize> journalHeader(File& file, std::size_t count, std::uint32_t pages) {
    namespace j = journal;
    std::array<std::uint8_t, j::HeaderSize> header{};
    std::copy(j::Magic.begin(), j::Magic.end(), header.begin());
    put32(header.data() + j::PageSizeField, PageSize);
    put32(header.data() + j::PageCount, static_cast<std::uint32_t>(count));
    put64(header.data() + j::FileSize, pageOffset(pages));
    put64(header.data() + j::Identity, fileIdentity(file)); // page 0: no change writes it
    return header;
}

// Puts the checksums of the sectors of `page` (the bytes a change writes) at `out`.
void putWritten(std::uint8_t* out, const std::uint8_t* page) {
    for (std::size_t s = 0; s < journal::SectorsPerPage; ++s) {
        put64(out + 8 * s, journalHash(page + s * SectorSize, SectorSize));
    }
}

} // namespace

std::string pathMessage(const std::string& name, File::PathState state) {
    if (state == File::PathState::Replaced) {
        return name + ": another copy of the card database was put in its place while this change waited for "
                      "other programs; nothing was written; try again";
    }
    return name + ": the card database is no longer there (it was deleted or moved); nothing was written";
}

Pager::Pager(File& file, FileLocks& locks, std::string name) : m_file(file), m_locks(locks), m_name(std::move(name)) {}

Pager::~Pager() {
    releaseEntries();
}

Pager::Entry* Pager::newEntry() {
    if (m_entriesUsed == EntriesPerBlock) {
        m_entryBlocks.reserve(m_entryBlocks.size() + 1);
        m_entryBlocks.push_back(LargeAllocator<Entry>().allocate(EntriesPerBlock));
        m_entriesUsed = 0;
    }
    // Default-initialised: the pages stay as they are until a read or a fill makes them.
    return new (m_entryBlocks.back() + m_entriesUsed++) Entry;
}

void Pager::releaseEntries() {
    m_pages.clear();
    m_kept.clear();
    m_keptBytes.clear();
    static_assert(std::is_trivially_destructible_v<Entry>);
    for (Entry* block : m_entryBlocks) {
        LargeAllocator<Entry>().deallocate(block, EntriesPerBlock);
    }
    m_entryBlocks.clear();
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
    try {
        m_recovered = false;
        playBackJournal();
        const std::uint64_t size = m_file.size();
        if (size % PageSize != 0) {
            throw Error(m_name + ": the file's size is not a whole number of pages; it is not changed");
        }
        if (size > format::MaxFileSize) {
            throw tooLargeFile(m_name);
        }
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

// Runs under the reserved lock, so a journal found here is not another writer's work in progress: it
// was left by one that stopped (a crash, a kill) before its change was done.
void Pager::playBackJournal() {
    FoundJournal found = findJournal(m_file);
    switch (found.state) {
    case FoundJournal::State::None:
        return;
    case FoundJournal::State::Incomplete:
        // The writer stopped while writing the journal, before it touched the file.
        m_file.removeJournal();
        return;
    case FoundJournal::State::Complete:
        break;
    }
    switch (found.fit) {
    case FoundJournal::Fit::Belongs:
        break;
    case FoundJournal::Fit::OtherFile:
        warn(m_file.journalName() +
             " was written for another file (its first page or its size differ), so it was not played back; it was "
             "set aside as " +
             m_file.setAsideJournal());
        return;
    case FoundJournal::Fit::OtherVersion:
        warn(m_file.journalName() +
             " was written for another copy or version of the file (its pages hold neither what it saved nor what "
             "its change wrote), so it was not played back; it was set aside as " +
             m_file.setAsideJournal());
        return;
    }
    // Opened for clearing before anything is written: a journal that cannot be cleared is not played back.
    const auto journal = m_file.openJournal(FileAccess::ReadWrite);
    if (!journal) {
        throw Error(m_file.journalName() + ": the journal went away while it was being played back");
    }
    m_locks.exclusive();
    try {
        for (const auto& [number, page] : found.saved.pages) {
            m_file.write(pageOffset(number), page);
        }
        if (m_file.size() > found.saved.fileSize) {
            m_file.truncate(found.saved.fileSize);
        }
        m_file.sync();
        retireJournal(*journal);
    } catch (...) {
        m_broken = true;
        throw;
    }
    removeRetiredJournal("the old pages are back");
    m_locks.leaveExclusive();
    m_recovered = true;
}

void Pager::retireJournal(File& journal) {
    journal.write(0, ClearedHeader);
    journal.sync();
}

void Pager::removeRetiredJournal(const char* done) {
    try {
        m_file.removeJournal();
    } catch (const Error& error) {
        warn(std::string(error.what()) + "; " + done +
             " all the same (the journal was made unusable first), and the next change removes the journal");
    }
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
    found->second->dirty = true;
}

void Pager::spill() {
    if (!m_building || !m_active || m_pages.size() < BuildingBudget) {
        return;
    }
    std::vector<std::uint32_t> dirty;
    for (const auto& [number, e] : m_pages) {
        settle(number, *e);
        if (e->dirty) {
            dirty.push_back(number);
        }
    }
    std::sort(dirty.begin(), dirty.end());
    writeStaged(dirty);
    m_file.startSync(); // the disk writes them while the change goes on; commit's sync waits for less
    // Every page the change made is in the file now; reads find them there.
    m_filePages = pageCount();
    m_allocated = 0;
    m_last = nullptr;
    releaseEntries();
    if (m_decoded != nullptr) {
        m_decoded->release();
    }
}

void Pager::writeStaged(const std::vector<std::uint32_t>& numbers) {
    std::vector<std::uint8_t> run;
    for (std::size_t first = 0; first < numbers.size();) {
        std::size_t end = first + 1;
        while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1 && end - first < ChunkRecords) {
            ++end;
        }
        if (end - first == 1) {
            m_file.write(pageOffset(numbers[first]), m_pages.at(numbers[first])->current);
        } else {
            run.resize((end - first) * PageSize);
            for (std::size_t i = first; i < end; ++i) {
                std::memcpy(run.data() + (i - first) * PageSize, m_pages.at(numbers[i])->current.data(), PageSize);
            }
            m_file.write(pageOffset(numbers[first]), run);
        }
        first = end;
    }
}

Pager::Entry& Pager::entry(std::uint32_t number) {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    if (m_last == nullptr || m_lastNumber != number) {
        auto& slot = m_pages[number];
        if (!slot) {
            if (number >= m_filePages) {
                m_pages.erase(number);
                throw outsideFile(m_name, number, pageCount());
            }
            Entry* loaded = newEntry(); // no zeroing: the read fills it
            try {
                m_file.read(pageOffset(number), loaded->original);
            } catch (...) {
                m_pages.erase(number);
                throw;
            }
            loaded->current = loaded->original;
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
    if (m_building || m_pages.count(number) != 0 || number >= m_filePages) {
        Page& staged = write(number);
        for (std::size_t at = first; at < end; ++at) {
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
        put16(at);
        put16(last - at);
        m_keptBytes.insert(m_keptBytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(at),
                           changed.begin() + static_cast<std::ptrdiff_t>(last));
        at = last;
    }
    if (m_keptBytes.size() == start) {
        return; // nothing differs
    }
    put16(KeptEnd);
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
    for (std::size_t at : found->second) {
        while (get16(at) != KeptEnd) {
            const std::size_t offset = get16(at);
            const std::size_t size = get16(at + 2);
            std::memcpy(page + offset, m_keptBytes.data() + at + 4, size);
            at += 4 + size;
        }
    }
}

void Pager::readKept(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool changed) const {
    m_file.read(pageOffset(first), std::span<std::uint8_t>(out, std::size_t{count} * PageSize));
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
    const std::uint32_t number = pageCount();
    Entry* fresh = newEntry();
    fresh->current.fill(0);
    fresh->dirty = true;
    fresh->fresh = true;
    m_pages[number] = fresh;
    ++m_allocated;
    return number;
}

void Pager::discard() {
    dropChanges();
    end();
}

void Pager::dropChanges() {
    releaseEntries();
    m_last = nullptr;
    m_allocated = 0;
    if (m_decoded != nullptr) {
        m_decoded->forget();
    }
}

void Pager::end() {
    if (m_active) {
        m_active = false;
        m_locks.endWrite();
    }
}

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
    m_file.write(pageOffset(changed.front()) + first,
                 std::span<const std::uint8_t>(e.current.data() + first, last - first + 1));
    m_file.sync();
    return true;
}

void Pager::checkPath() const {
    if (const File::PathState state = m_file.atPath(); state != File::PathState::Same) {
        throw PathChangedError(m_name, state);
    }
}

void Pager::dropJournal(File* journal, bool made) {
    if (!made) {
        return;
    }
    try {
        if (m_file.atPath() == File::PathState::Same) {
            m_file.removeJournal();
            return;
        }
        // The journal's name now lies beside another file, or beside none.
        if (journal != nullptr) {
            journal->truncate(0);
            journal->sync();
            if (journal->atPath() == File::PathState::Same) {
                m_file.removeJournal();
            }
        }
    } catch (const Error&) {
        // An incomplete journal is removed by the next writer; a complete one is played back only onto
        // the file it was written for, which puts back the pages this change did not write.
    }
}

std::unique_ptr<File> Pager::writeJournal(const std::vector<std::uint32_t>& changed, bool& made) {
    namespace j = journal;
    auto file = m_file.createJournal();
    made = true;
    const auto header = journalHeader(m_file, changed.size(), m_filePages);
    std::vector<std::uint8_t> chunk(header.begin(), header.end());
    chunk.reserve(j::Records + j::RecordSize * std::min(changed.size(), ChunkRecords) + j::ChecksumSize);
    std::uint64_t hash = journalHash(chunk.data(), chunk.size());
    std::uint64_t offset = 0;
    const auto flush = [&] {
        file->write(offset, chunk);
        offset += chunk.size();
        chunk.clear();
    };
    // Pages kept as their changes alone are read from the file, a run at a time.
    const std::vector<KeptRun> runs = keptRuns(changed);
    auto run = runs.begin();
    std::vector<std::uint8_t> read(runs.empty() ? 0 : ChunkRecords * PageSize);
    Page written;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i > 0 && i % ChunkRecords == 0) {
            flush();
        }
        const std::uint8_t* original = nullptr;
        const std::uint8_t* current = nullptr;
        if (run != runs.end() && i >= run->place + run->count) {
            ++run;
        }
        if (run != runs.end() && i >= run->place) {
            if (i == run->place) {
                readKept(run->first, run->count, read.data(), false);
            }
            original = read.data() + (i - run->place) * PageSize;
            // The bytes commit writes: the page as read, with its kept changes.
            std::memcpy(written.data(), original, PageSize);
            applyKept(changed[i], written.data());
            current = written.data();
        } else {
            const Entry& e = *m_pages.at(changed[i]);
            original = e.original.data();
            current = e.current.data();
        }
        const std::size_t at = chunk.size();
        chunk.resize(at + j::RecordSize);
        put32(chunk.data() + at, changed[i]);
        std::memcpy(chunk.data() + at + j::Original, original, PageSize);
        putWritten(chunk.data() + at + j::Written, current);
        hash = journalHash(chunk.data() + at, j::RecordSize, hash);
    }
    chunk.resize(chunk.size() + j::ChecksumSize);
    put64(chunk.data() + chunk.size() - j::ChecksumSize, hash);
    flush();
    file->write(offset, j::Mark);
    file->sync();
    return file;
}

void Pager::restore(const std::vector<std::uint32_t>& changed, File& journal, bool clearing) {
    if (clearing) {
        // The header may be cleared, or half cleared: it is made whole again before any page goes back,
        // so that the journal can put them back should this be cut short too.
        journal.write(0, journalHeader(m_file, changed.size(), m_filePages));
        journal.sync();
    }
    // The original of a page kept as its changes alone is in the journal, the record at its place.
    Page original;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const auto found = m_pages.find(changed[i]);
        if (found != m_pages.end()) {
            m_file.write(pageOffset(changed[i]), found->second->original);
            continue;
        }
        journal.read(journal::Records + journal::RecordSize * i + journal::Original, original);
        m_file.write(pageOffset(changed[i]), original);
    }
    m_file.truncate(pageOffset(m_filePages));
    m_file.sync();
    retireJournal(journal);
    removeRetiredJournal("the old pages are back");
}

void Pager::commit() {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    std::vector<std::uint32_t> changed; // existing pages, ascending
    std::vector<std::uint32_t> fresh;
    for (const auto& [number, e] : m_pages) {
        try {
            settle(number, *e);
        } catch (...) {
            discard();
            throw;
        }
        if (e->dirty) {
            (e->fresh ? fresh : changed).push_back(number);
        }
    }
    for (const auto& kept : m_kept) {
        changed.push_back(kept.first);
    }
    std::sort(changed.begin(), changed.end());
    std::sort(fresh.begin(), fresh.end());
    if (m_building) {
        // Nobody else sees the file, and a failure throws it away: no journal.
        try {
            writeStaged(changed);
            writeStaged(fresh);
            m_file.sync();
        } catch (...) {
            discard();
            throw;
        }
        discard();
        return;
    }
    try {
        if (changed.empty() && fresh.empty()) {
            discard();
            return;
        }
        if (changed.size() == 1 && fresh.empty() && m_kept.count(changed.front()) != 0) {
            entry(changed.front()); // one page: it may be written without a journal
        }
        if (writeInPlace(changed)) {
            discard();
            return;
        }
    } catch (...) {
        discard();
        throw;
    }
    bool journalMade = false;
    std::unique_ptr<File> journal;
    try {
        checkPath();
        journal = writeJournal(changed, journalMade);
        m_locks.exclusive();
        checkPath();
    } catch (...) {
        dropJournal(journal.get(), journalMade);
        discard();
        throw;
    }
    bool clearing = false; // the header is being cleared: the commit point
    try {
        const std::vector<KeptRun> runs = keptRuns(changed);
        auto run = runs.begin();
        std::vector<std::uint8_t> pages(runs.empty() ? 0 : ChunkRecords * PageSize);
        for (std::size_t i = 0; i < changed.size();) {
            if (run != runs.end() && run->place == i) {
                // Read again, changed and written as one run.
                readKept(run->first, run->count, pages.data(), true);
                m_file.write(pageOffset(run->first),
                             std::span<const std::uint8_t>(pages.data(), std::size_t{run->count} * PageSize));
                i += run->count;
                ++run;
                continue;
            }
            m_file.write(pageOffset(changed[i]), m_pages.at(changed[i])->current);
            ++i;
        }
        writeStaged(fresh);
        m_file.sync();
        clearing = true;
        retireJournal(*journal);
        if (m_checkedPages == m_filePages) {
            m_checkedPages = pageCount(); // the pages added are this change's own, named where it put them
        }
    } catch (...) {
        try {
            restore(changed, *journal, clearing);
        } catch (const Error&) {
            // The journal stays; the next writer puts the old pages back.
            m_broken = true;
        }
        discard();
        throw;
    }
    // Done: what fails from here on leaves the change in the file.
    journal.reset();
    removeRetiredJournal("the change is saved");
    discard();
}

} // namespace varzelun::jet
