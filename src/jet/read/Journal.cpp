// Writing a rollback journal and reading it back (the layout is in Journal.h).
#include "Journal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace varzelun::jet {

namespace {

using format::PageSize;

// Where a layout keeps its parts, and how it checks itself.
struct Layout {
    // Offset of the first record, and so also the number of header bytes the checksum covers.
    std::size_t records = 0;
    std::size_t recordSize = 0;
    bool identity = false;
    bool written = false; // records carry the sector checksums, and the checksum is journalHash
};

// Compares the 8 bytes at `magic` with each known magic. Anything else gives nullopt, a cleared
// header of zeros included, so readSaved() stops there and the journal counts as incomplete.
std::optional<Layout> layoutOf(const std::uint8_t* magic) {
    namespace j = journal;
    const auto is = [&](const std::array<std::uint8_t, 8>& candidate) {
        return std::equal(candidate.begin(), candidate.end(), magic);
    };
    if (is(j::Magic)) {
        return Layout{j::Records, j::RecordSize, true, true};
    }
    // Left by an older version that stopped during a change: played back under that version's rule
    // (identity and size alone), so that a change interrupted just before an upgrade is still undone.
    if (is(j::MagicWithoutWritten)) {
        return Layout{j::Records, j::RecordSizeWithoutWritten, true, false};
    }
    if (is(j::MagicWithoutIdentity)) {
        return Layout{j::RecordsWithoutIdentity, j::RecordSizeWithoutWritten, false, false};
    }
    return std::nullopt;
}

// The checksum a journal of `layout` keeps of `bytes` (everything before the checksum).
std::uint64_t checksumOf(const Layout& layout, const std::vector<std::uint8_t>& bytes, std::uint64_t count) {
    // The earlier layouts hash header and records as one run of bytes, without seams between the
    // records.
    if (!layout.written) {
        return journalChecksum(bytes.data(), layout.records + layout.recordSize * count);
    }
    // journalHash mixes in the length and finishes its mixing on each call, so hashing everything
    // at once would give another value. The pieces here must be those JournalWriter hashes: the
    // header, then each record seeded with the hash so far.
    std::uint64_t hash = journalHash(bytes.data(), layout.records);
    for (std::uint64_t i = 0; i < count; ++i) {
        hash = journalHash(bytes.data() + layout.records + layout.recordSize * i, layout.recordSize, hash);
    }
    return hash;
}

// The journal's pages, or nullopt when it is incomplete or damaged.
std::optional<SavedPages> readSaved(File& file) {
    namespace j = journal;
    const std::uint64_t size = file.size();
    // The smallest journal of any layout is 24 + 8 + 8 = 40 bytes. Passing this also means that
    // the 24 header bytes read next exist.
    if (size < j::RecordsWithoutIdentity + j::ChecksumSize + j::MarkSize) {
        return std::nullopt;
    }
    std::array<std::uint8_t, j::Records> header{};
    file.read(0, std::span(header).first(j::RecordsWithoutIdentity));
    const std::optional<Layout> layout = layoutOf(header.data());
    if (!layout) {
        return std::nullopt;
    }
    // The count is widened to 64 bits, so the product cannot overflow. In the current layout, one
    // page gives end = 32 + 4164 = 4196, and the file must then be exactly 4212 bytes long. This
    // is checked before the buffer is allocated, so a damaged count cannot ask for more memory
    // than the file's own length.
    const std::uint64_t count = format::u32(header.data() + j::PageCount);
    const std::uint64_t end = layout->records + layout->recordSize * count;
    if (size != end + j::ChecksumSize + j::MarkSize || format::u32(header.data() + j::PageSizeField) != PageSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(0, bytes);
    // The mark is compared first, so the checksum over the whole journal is computed only when the
    // mark is there.
    if (!std::equal(j::Mark.begin(), j::Mark.end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end + j::ChecksumSize)) ||
        format::u64(bytes.data() + end) != checksumOf(*layout, bytes, count)) {
        return std::nullopt;
    }
    SavedPages saved;
    saved.fileSize = format::u64(bytes.data() + j::FileSize);
    if (layout->identity) {
        saved.identity = format::u64(bytes.data() + j::Identity);
    }
    if (saved.fileSize % PageSize != 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* record = bytes.data() + layout->records + layout->recordSize * i;
        const std::uint32_t number = format::u32(record);
        // Page 0 is refused because no change writes it, and a saved page must lie wholly inside
        // the old file. With fileSize 8192, page 1 ends at 8192 and passes, while page 2 would end
        // at 12288 and fails.
        if (number == 0 || static_cast<std::uint64_t>(number) * PageSize + PageSize > saved.fileSize) {
            return std::nullopt;
        }
        std::memcpy(saved.pages[number].data(), record + j::Original, PageSize);
        // For the earlier layouts `written` stays empty, which is how findJournal() knows to skip
        // the sector comparison.
        if (layout->written) {
            SectorSums& sums = saved.written[number];
            for (std::size_t s = 0; s < sums.size(); ++s) {
                sums[s] = format::u64(record + j::Written + 8 * s);
            }
        }
    }
    return saved;
}

// Whether every page `saved` holds is, sector by sector, either its old or its new content in `file`
// (which is at least saved.fileSize long).
bool sectorsFit(File& file, const SavedPages& saved) {
    namespace j = journal;
    Page page;
    for (const auto& [number, original] : saved.pages) {
        file.read(static_cast<std::uint64_t>(number) * PageSize, page);
        // readSaved() fills `pages` and `written` under the same numbers, so at() finds an entry
        // here as long as the layout has sector checksums.
        const SectorSums& sums = saved.written.at(number);
        for (std::size_t s = 0; s < j::SectorsPerPage; ++s) {
            const std::uint8_t* sector = page.data() + s * j::SectorSize;
            // Old bytes are compared directly, and only a sector that differs is hashed. If a
            // change stopped after three sectors of a page, sectors 0 to 2 match their checksums
            // and 3 to 7 the original, so the page fits.
            if (std::memcmp(sector, original.data() + s * j::SectorSize, j::SectorSize) != 0 &&
                journalHash(sector, j::SectorSize) != sums[s]) {
                return false;
            }
        }
    }
    return true;
}

// These are xxHash64's constants. They are part of the journal's format: with another value,
// journals already on disk would fail their checksum.
constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t Prime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5ULL;

std::uint64_t stripeRound(std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * Prime2, 31) * Prime1;
}

std::uint64_t merge(std::uint64_t hash, std::uint64_t lane) {
    return (hash ^ stripeRound(0, lane)) * Prime1 + Prime4;
}

} // namespace

// Works byte by byte with no final step, so hashing in pieces, each continuing from the last,
// equals hashing in one go. journalHash lacks this property.
std::uint64_t journalChecksum(const std::uint8_t* data, std::size_t size, std::uint64_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 0x100000001B3ULL;
    }
    return hash;
}

// xxHash64's rounds: four lanes over 32-byte stripes (independent multiplications, so the processor
// overlaps them), the rest a word, a half word and a byte at a time, then its final mixing.
std::uint64_t journalHash(const std::uint8_t* data, std::size_t size, std::uint64_t seed) {
    const std::uint8_t* at = data;
    const std::uint8_t* const end = data + size;
    std::uint64_t hash = 0;
    // A 512-byte sector is 16 whole stripes with no rest. A 4164-byte record is 130 stripes (4160
    // bytes) and a rest of 4, taken as one half word below.
    if (size >= 32) {
        std::uint64_t lanes[4] = {seed + Prime1 + Prime2, seed + Prime2, seed, seed - Prime1};
        for (; end - at >= 32; at += 32) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                lanes[lane] = stripeRound(lanes[lane], format::u64(at + 8 * lane));
            }
        }
        hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
        for (const std::uint64_t lane : lanes) {
            hash = merge(hash, lane);
        }
    } else {
        hash = seed + Prime5;
    }
    hash += size;
    for (; end - at >= 8; at += 8) {
        hash = std::rotl(hash ^ stripeRound(0, format::u64(at)), 27) * Prime1 + Prime4;
    }
    if (end - at >= 4) {
        hash = std::rotl(hash ^ (std::uint64_t{format::u32(at)} * Prime1), 23) * Prime2 + Prime3;
        at += 4;
    }
    for (; at < end; ++at) {
        hash = std::rotl(hash ^ (std::uint64_t{*at} * Prime5), 11) * Prime1;
    }
    hash ^= hash >> 33;
    hash *= Prime2;
    hash ^= hash >> 29;
    hash *= Prime3;
    hash ^= hash >> 32;
    return hash;
}

std::uint64_t fileIdentity(File& file) {
    std::array<std::uint8_t, journal::IdentityBytes> first{};
    // A file too short to have an identity gets 0 instead of a failed read.
    if (file.size() < first.size()) {
        return 0;
    }
    file.read(0, first);
    return journalChecksum(first.data(), first.size());
}

std::array<std::uint8_t, journal::HeaderSize> journalHeader(File& file, std::size_t count, std::uint64_t fileSize) {
    namespace j = journal;
    std::array<std::uint8_t, j::HeaderSize> header{};
    std::copy(j::Magic.begin(), j::Magic.end(), header.begin());
    format::put32(header.data() + j::PageSizeField, PageSize);
    format::put32(header.data() + j::PageCount, static_cast<std::uint32_t>(count));
    format::put64(header.data() + j::FileSize, fileSize);
    format::put64(header.data() + j::Identity, fileIdentity(file)); // page 0: no change writes it
    return header;
}

// Nothing is written yet: the header waits in the chunk and goes out with the first flush(). Its
// hash seeds that of the first record. `recordsPerWrite` must be at least 1, as add() takes a
// remainder by it.
JournalWriter::JournalWriter(File& journal, const std::array<std::uint8_t, journal::HeaderSize>& header,
                             std::size_t count, std::size_t recordsPerWrite)
    : m_file(journal), m_chunk(header.begin(), header.end()), m_recordsPerWrite(recordsPerWrite) {
    namespace j = journal;
    // Room for the fullest chunk: the header, one batch of records and the checksum. flush()
    // empties the chunk but keeps its memory for the next batch.
    m_chunk.reserve(j::Records + j::RecordSize * std::min(count, recordsPerWrite) + j::ChecksumSize);
    m_hash = journalHash(m_chunk.data(), m_chunk.size());
}

void JournalWriter::flush() {
    m_file.write(m_offset, m_chunk);
    m_offset += m_chunk.size();
    m_chunk.clear();
}

void JournalWriter::add(std::uint32_t number, const std::uint8_t* original, const std::uint8_t* written) {
    namespace j = journal;
    // A full batch is written when the next record arrives, not when it fills, so the last batch
    // stays in the chunk for finish() to add the checksum to. With 64 records per write and 130
    // pages, flushes come before records 65 and 129, and finish() writes the last two.
    if (m_added > 0 && m_added % m_recordsPerWrite == 0) {
        flush();
    }
    ++m_added;
    // An offset is kept, not a pointer, because resize() may move the bytes.
    const std::size_t at = m_chunk.size();
    m_chunk.resize(at + j::RecordSize);
    format::put32(m_chunk.data() + at, number);
    std::memcpy(m_chunk.data() + at + j::Original, original, PageSize);
    for (std::size_t s = 0; s < j::SectorsPerPage; ++s) {
        format::put64(m_chunk.data() + at + j::Written + 8 * s,
                      journalHash(written + s * j::SectorSize, j::SectorSize));
    }
    m_hash = journalHash(m_chunk.data() + at, j::RecordSize, m_hash);
}

// Call once, after exactly the number of add() calls the header's count promises: readSaved()
// refuses a journal whose length does not match that count.
void JournalWriter::finish() {
    namespace j = journal;
    m_chunk.resize(m_chunk.size() + j::ChecksumSize);
    format::put64(m_chunk.data() + m_chunk.size() - j::ChecksumSize, m_hash);
    flush();
    // flush() has moved m_offset past the checksum, so the mark lands right after it. The single
    // sync covers both writes. Should the mark reach the disk before earlier bytes, the checksum
    // still shows the journal to be incomplete.
    m_file.write(m_offset, j::Mark);
    m_file.sync();
}

FoundJournal findJournal(File& file) {
    FoundJournal found;
    const auto journalFile = file.openJournal(FileAccess::ReadOnly);
    if (!journalFile) {
        return found;
    }
    std::optional<SavedPages> saved = readSaved(*journalFile);
    if (!saved) {
        found.state = FoundJournal::State::Incomplete;
        return found;
    }
    found.state = FoundJournal::State::Complete;
    found.saved = std::move(*saved);
    // A change only appends to the file, so the file is at least as long as before it.
    if (file.size() < found.saved.fileSize || (found.saved.identity && *found.saved.identity != fileIdentity(file))) {
        // The size is tested first because sectorsFit() reads each saved page from the file, and
        // readSaved() only bounds those pages by the old size. Without a recorded identity, the
        // size alone decides.
        found.fit = FoundJournal::Fit::OtherFile;
    } else if (!found.saved.written.empty() && !sectorsFit(file, found.saved)) {
        found.fit = FoundJournal::Fit::OtherVersion;
    } else {
        // Also reached without a sector comparison when `written` is empty: for the earlier
        // layouts, or a journal of no pages.
        found.fit = FoundJournal::Fit::Belongs;
    }
    return found;
}

} // namespace varzelun::jet
