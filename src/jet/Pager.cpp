// The pager's staging, commit and rollback, the journal's layout, and recovery at open.
#include "Pager.h"

#include "jet/LargeAllocator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <type_traits>

namespace varzelun::jet {

namespace {

using format::PageSize;

// The rollback journal.
// OFFSET        SIZE        MEANING
// 0             8           magic "VZJETJNL"
// 8             4           page size (4096)
// 12            4           n, the number of pages saved
// 16            8           the file's size in bytes before the change
// 24            n x 4100    per page: u32 page number, then its 4096 original bytes
// 24 + 4100n    8           FNV-1a 64 checksum of every byte before it
// 32 + 4100n    8           completion mark "COMMITOK", written after everything else
// A journal that is shorter or longer, lacks the mark or fails the checksum is incomplete.
namespace journal {
constexpr std::array<std::uint8_t, 8> Magic = {'V', 'Z', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr std::array<std::uint8_t, 8> Mark = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr std::size_t PageSizeField = 8;
constexpr std::size_t PageCount = 12;
constexpr std::size_t FileSize = 16;
constexpr std::size_t Records = 24;
constexpr std::size_t RecordSize = 4 + PageSize;
constexpr std::size_t ChecksumSize = 8;
constexpr std::size_t MarkSize = 8;
constexpr std::size_t SectorSize = 512;
// Records written at a time: a large change needs no copy of all its pages at once.
constexpr std::size_t ChunkRecords = 64;
} // namespace journal

using format::put32;

void put64(std::uint8_t* at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// FNV-1a 64 of `size` bytes, continuing from `hash` (the hash of the bytes before them).
std::uint64_t checksum(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 0xCBF29CE484222325ULL) {
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 0x100000001B3ULL;
    }
    return hash;
}

// The number is widened before multiplying because a 32-bit product would wrap: with 4096-byte
// pages, page 1,048,576 already starts at 4 GiB.
std::uint64_t pageOffset(std::uint32_t number) {
    return static_cast<std::uint64_t>(number) * PageSize;
}

// A complete journal's contents.
struct SavedPages {
    std::uint64_t fileSize = 0;
    std::map<std::uint32_t, Page> pages;
};

// The journal's pages, or nullopt when it is incomplete or damaged. A journal saves only pages the
// database file had before the change, so one that claims more than `filePages` is not read at all.
std::optional<SavedPages> readJournal(File& file, std::uint64_t filePages) {
    namespace j = journal;
    const std::uint64_t size = file.size();
    if (size < j::Records + j::ChecksumSize + j::MarkSize) {
        return std::nullopt;
    }
    std::array<std::uint8_t, j::Records> header{};
    file.read(0, header);
    const std::uint32_t count = format::u32(header.data() + j::PageCount);
    const std::size_t end = j::Records + j::RecordSize * static_cast<std::size_t>(count);
    if (count > filePages || size != end + j::ChecksumSize + j::MarkSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(0, bytes);
    if (!std::equal(j::Magic.begin(), j::Magic.end(), bytes.begin()) ||
        format::u32(bytes.data() + j::PageSizeField) != PageSize || end + j::ChecksumSize + j::MarkSize != size ||
        !std::equal(j::Mark.begin(), j::Mark.end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end + j::ChecksumSize)) ||
        format::u64(bytes.data() + end) != checksum(bytes.data(), end)) {
        return std::nullopt;
    }
    SavedPages saved;
    saved.fileSize = format::u64(bytes.data() + j::FileSize);
    if (saved.fileSize % PageSize != 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* record = bytes.data() + j::Records + j::RecordSize * i;
        const std::uint32_t number = format::u32(record);
        if (pageOffset(number) + PageSize > saved.fileSize) {
            return std::nullopt;
        }
        std::memcpy(saved.pages[number].data(), record + 4, PageSize);
    }
    return saved;
}

// The file as it was before the change a journal records, without writing anything.
class JournalView : public File {
public:
    JournalView(std::unique_ptr<File> inner, SavedPages saved, std::string name)
        : m_inner(std::move(inner)), m_saved(std::move(saved)), m_name(std::move(name)) {}

    std::uint64_t size() const override { return std::min(m_saved.fileSize, m_inner->size()); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > size() || out.size() > size() - offset) {
            throw BadFileError(m_name + ": the file ends unexpectedly (it may be truncated)");
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = offset + done;
            const auto number = static_cast<std::uint32_t>(at / PageSize);
            const std::size_t within = at % PageSize;
            const std::size_t take = std::min(out.size() - done, PageSize - within);
            const auto saved = m_saved.pages.find(number);
            if (saved != m_saved.pages.end()) {
                std::memcpy(out.data() + done, saved->second.data() + within, take);
            } else {
                m_inner->read(at, out.subspan(done, take));
            }
            done += take;
        }
    }
    void write(std::uint64_t, std::span<const std::uint8_t>) override { readOnly(); }
    void sync() override {}
    bool writable() const override { return false; }
    void truncate(std::uint64_t) override { readOnly(); }
    std::unique_ptr<File> openJournal() override { return m_inner->openJournal(); }
    std::unique_ptr<File> createJournal() override { readOnly(); }
    void removeJournal() override { readOnly(); }

private:
    [[noreturn]] void readOnly() const { throw Error(m_name + ": the file is read-only"); }

    std::unique_ptr<File> m_inner;
    SavedPages m_saved;
    std::string m_name;
};

} // namespace

Pager::Pager(File& file, std::string name) : m_file(file), m_name(std::move(name)) {}

Pager::~Pager() {
    releaseEntries();
}

Pager::Entry* Pager::newEntry() {
    if (m_entriesUsed == EntriesPerBlock) {
        // Reserving first means push_back cannot throw once the block is allocated, so a block is
        // never lost between the two calls.
        m_entryBlocks.reserve(m_entryBlocks.size() + 1);
        m_entryBlocks.push_back(LargeAllocator<Entry>().allocate(EntriesPerBlock));
        m_entriesUsed = 0;
    }
    // Default-initialised: the pages stay as they are until a read or a fill makes them.
    return new (m_entryBlocks.back() + m_entriesUsed++) Entry;
}

// Every Entry pointer and every page reference handed out during the change dies here. Entries are
// built by placement new and their destructors are not run, which the static_assert shows to be
// harmless.
void Pager::releaseEntries() {
    m_pages.clear();
    static_assert(std::is_trivially_destructible_v<Entry>);
    for (Entry* block : m_entryBlocks) {
        LargeAllocator<Entry>().deallocate(block, EntriesPerBlock);
    }
    m_entryBlocks.clear();
    // A full count with no blocks makes the next newEntry() allocate one instead of calling back()
    // on an empty vector.
    m_entriesUsed = EntriesPerBlock;
}

void Pager::begin() {
    if (m_active) {
        throw Error(m_name + ": another change is under way");
    }
    if (!m_file.writable()) {
        throw Error(m_name + ": the file is read-only");
    }
    const std::uint64_t size = m_file.size();
    if (size % PageSize != 0) {
        throw Error(m_name + ": the file's size is not a whole number of pages; it is not changed");
    }
    m_filePages = static_cast<std::uint32_t>(std::min<std::uint64_t>(size / PageSize, 0xFFFFFF));
    m_allocated = 0;
    releaseEntries();
    m_last = nullptr;
    m_active = true;
}

std::uint32_t Pager::pageCount() const {
    return m_filePages + m_allocated;
}

// Does not load anything: a page the change has not looked at gives nullptr. The pointer stays
// good until the change ends, as entries do not move within their blocks.
const Page* Pager::staged(std::uint32_t number) {
    const auto found = m_pages.find(number);
    if (found == m_pages.end()) {
        return nullptr;
    }
    settle(number, *found->second);
    return &found->second->current;
}

void Pager::settle(std::uint32_t number, Entry& e) {
    if (e.decoded) {
        // The flag is cleared before the call, so a lookup of the same page from within encode()
        // would not start a second encoding.
        e.decoded = false;
        m_decoded->encode(number, e.current);
    }
}

// The page must already have an entry, since settle() encodes into that entry's `current`. Setting
// `dirty` is what makes commit() write a page that was changed only in its decoded form.
void Pager::markDecoded(std::uint32_t number) {
    const auto found = m_pages.find(number);
    if (!m_active || m_decoded == nullptr || found == m_pages.end()) {
        throw Error("internal error: page " + std::to_string(number) + " is decoded outside a change");
    }
    found->second->decoded = true;
    found->second->dirty = true;
}

Pager::Entry& Pager::entry(std::uint32_t number) {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    if (m_last == nullptr || m_lastNumber != number) {
        auto& slot = m_pages[number];
        if (!slot) {
            // Pages from allocate() already have an entry and do not get here, so a number at or
            // past the file's old end is a bad reference. The empty slot just made by operator[]
            // is erased, as staged() and commit() dereference every pointer in the map.
            if (number >= m_filePages) {
                m_pages.erase(number);
                throw BadFileError(m_name + ": a reference to page " + std::to_string(number) +
                                   " lies outside the file (" + std::to_string(pageCount()) + " pages)");
            }
            Entry* loaded = newEntry(); // no zeroing: the read fills it
            try {
                m_file.read(pageOffset(number), loaded->original);
            } catch (...) {
                m_pages.erase(number);
                throw;
            }
            // `original` is kept unchanged from here on: writeInPlace() compares against it, and
            // writeJournal() and restore() write it back.
            loaded->current = loaded->original;
            slot = loaded;
        }
        m_lastNumber = number;
        m_last = slot;
    }
    // Needed even when the page is the one looked up last, because markDecoded() may have been
    // called since that lookup.
    settle(number, *m_last);
    return *m_last;
}

const Page& Pager::read(std::uint32_t number) {
    return entry(number).current;
}

// The page counts as changed from this call on, whether or not the caller alters a byte. Write
// through the reference before the page is marked decoded again, or the next encoding replaces
// those bytes.
Page& Pager::write(std::uint32_t number) {
    if (number == 0) {
        throw Error(m_name + ": the header page is never changed");
    }
    Entry& e = entry(number);
    e.dirty = true;
    return e.current;
}

std::uint32_t Pager::allocate() {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    if (pageCount() >= 0xFFFFFF) {
        throw Error(m_name + ": the database has reached the largest number of pages a file can hold");
    }
    // New pages continue the file's numbering: with 120 pages in the file and two allocated, the
    // next number is 122. `original` stays uninitialised in such an entry, so only code that
    // handles existing pages may read it.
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
    releaseEntries();
    m_last = nullptr;
    m_allocated = 0;
    m_active = false;
    if (m_decoded != nullptr) {
        m_decoded->forget();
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
    if (first / journal::SectorSize != last / journal::SectorSize) {
        return false;
    }
    m_file.write(pageOffset(changed.front()) + first,
                 std::span<const std::uint8_t>(e.current.data() + first, last - first + 1));
    m_file.sync();
    return true;
}

void Pager::writeJournal(const std::vector<std::uint32_t>& changed) {
    namespace j = journal;
    const auto file = m_file.createJournal();
    std::vector<std::uint8_t> chunk(j::Records);
    chunk.reserve(j::Records + j::RecordSize * std::min(changed.size(), j::ChunkRecords) + j::ChecksumSize);
    std::copy(j::Magic.begin(), j::Magic.end(), chunk.begin());
    put32(chunk.data() + j::PageSizeField, PageSize);
    put32(chunk.data() + j::PageCount, static_cast<std::uint32_t>(changed.size()));
    put64(chunk.data() + j::FileSize, pageOffset(m_filePages));
    std::uint64_t hash = checksum(chunk.data(), chunk.size());
    std::uint64_t written = 0;
    const auto flush = [&] {
        file->write(written, chunk);
        written += chunk.size();
        chunk.clear();
    };
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i > 0 && i % j::ChunkRecords == 0) {
            flush();
        }
        const std::size_t at = chunk.size();
        chunk.resize(at + j::RecordSize);
        put32(chunk.data() + at, changed[i]);
        std::memcpy(chunk.data() + at + 4, m_pages.at(changed[i])->original.data(), PageSize);
        hash = checksum(chunk.data() + at, j::RecordSize, hash);
    }
    chunk.resize(chunk.size() + j::ChecksumSize);
    put64(chunk.data() + chunk.size() - j::ChecksumSize, hash);
    flush();
    file->write(written, j::Mark);
    file->sync();
}

// Works from the `original` copies in memory, so it must run before discard() frees them. The
// truncation drops any new pages already appended, and the journal goes only after the sync.
void Pager::restore(const std::vector<std::uint32_t>& changed) {
    for (const std::uint32_t number : changed) {
        m_file.write(pageOffset(number), m_pages.at(number)->original);
    }
    m_file.truncate(pageOffset(m_filePages));
    m_file.sync();
    m_file.removeJournal();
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
    std::sort(changed.begin(), changed.end());
    std::sort(fresh.begin(), fresh.end());
    try {
        if (changed.empty() && fresh.empty()) {
            discard();
            return;
        }
        if (writeInPlace(changed)) {
            discard();
            return;
        }
        writeJournal(changed);
    } catch (...) {
        try {
            m_file.removeJournal();
        } catch (const Error&) {
            // An incomplete journal is discarded at the next open.
        }
        discard();
        throw;
    }
    try {
        for (const std::uint32_t number : changed) {
            m_file.write(pageOffset(number), m_pages.at(number)->current);
        }
        for (const std::uint32_t number : fresh) {
            m_file.write(pageOffset(number), m_pages.at(number)->current);
        }
        m_file.sync();
        m_file.removeJournal();
    } catch (...) {
        try {
            restore(changed);
        } catch (const Error&) {
            // The journal stays; the next open puts the old pages back.
        }
        discard();
        throw;
    }
    discard();
}

std::unique_ptr<File> recoverJournal(std::unique_ptr<File> file, const std::string& name, bool mayWrite) {
    const auto journalFile = file->openJournal();
    if (!journalFile) {
        return file;
    }
    std::optional<SavedPages> saved = readJournal(*journalFile, file->size() / PageSize);
    if (!saved) {
        if (mayWrite) {
            file->removeJournal();
        }
        return file;
    }
    if (!mayWrite) {
        return std::make_unique<JournalView>(std::move(file), std::move(*saved), name);
    }
    for (const auto& [number, page] : saved->pages) {
        file->write(pageOffset(number), page);
    }
    if (file->size() > saved->fileSize) {
        file->truncate(saved->fileSize);
    }
    file->sync();
    file->removeJournal();
    return file;
}

} // namespace varzelun::jet
