// The rollback journal beside a database file: its layout, writing it and reading it back. The pager
// writes it as a change commits (PagerCommit.cpp); a writer plays a complete one back before it
// changes anything, and a reader reads through it (the pages it holds in place of the file's) while
// it lies there.
//
// A journal belongs to one version of one file. It says which file: the file's size before the change
// and a checksum of its first page, which no change writes. Every copy of a deck has the same first
// page, so it also says which version: beside each page's old bytes, a checksum of each sector of the
// bytes its change writes there. A change that stopped while writing its pages leaves each sector
// old or new (a disk writes a sector whole, so a torn page is a mix of the two); a journal whose
// pages the file holds in any other way (a journal copied beside another copy of the deck, or beside
// a backup restored over the deck) was not written for this file. Such a journal is never played
// back, and neither is one whose size or first page does not fit.
#pragma once

#include "DatabaseImpl.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace varzelun::jet {

// The rollback journal.
// OFFSET        SIZE        MEANING
// 0             8           magic "VZJETJN3"
// 8             4           page size (4096)
// 12            4           n, the number of pages saved
// 16            8           the file's size in bytes before the change
// 24            8           the identity of the file: FNV-1a 64 of page 0's first 3584 bytes
// 32            n x 4164    per page: u32 page number, its 4096 original bytes, then for each of its
//                           eight 512-byte sectors the u64 journalHash of the bytes the change writes
//                           there
// 32 + 4164n    8           journalHash of the header, continued over each record in turn
// 40 + 4164n    8           completion mark "COMMITOK", written after everything else
// A journal that is shorter or longer, lacks the magic or the mark, or fails the checksum is
// incomplete; a commit makes its journal so (it clears the header) before removing it.
// Journals of the earlier layouts are still read: "VZJETJN2" (the same header, records of 4100 bytes
// without the sector checksums, FNV-1a 64 of every byte before the checksum) and "VZJETJNL" (as
// "VZJETJN2" without the identity, the records at 24).
namespace journal {
constexpr std::array<std::uint8_t, 8> Magic = {'V', 'Z', 'J', 'E', 'T', 'J', 'N', '3'};
constexpr std::array<std::uint8_t, 8> MagicWithoutWritten = {'V', 'Z', 'J', 'E', 'T', 'J', 'N', '2'};
constexpr std::array<std::uint8_t, 8> MagicWithoutIdentity = {'V', 'Z', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr std::array<std::uint8_t, 8> Mark = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr std::size_t PageSizeField = 8;
constexpr std::size_t PageCount = 12;
constexpr std::size_t FileSize = 16;
constexpr std::size_t Identity = 24;
constexpr std::size_t Records = 32;
constexpr std::size_t RecordsWithoutIdentity = 24;
constexpr std::size_t HeaderSize = Records;
constexpr std::size_t SectorSize = 512;
constexpr std::size_t SectorsPerPage = format::PageSize / SectorSize;
// Within a record.
constexpr std::size_t Original = 4;
constexpr std::size_t Written = Original + format::PageSize;
constexpr std::size_t RecordSize = Written + 8 * SectorsPerPage;
constexpr std::size_t RecordSizeWithoutWritten = 4 + format::PageSize;
constexpr std::size_t ChecksumSize = 8;
constexpr std::size_t MarkSize = 8;
// Page 0 from here on holds Jet's commit bytes, which Jet rewrites while it works: not part of the
// identity.
constexpr std::size_t IdentityBytes = 0xE00;
} // namespace journal

// FNV-1a 64 of `size` bytes, continuing from `hash` (the hash of the bytes before them): the identity,
// and the checksum of journals of the earlier layouts.
std::uint64_t journalChecksum(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 0xCBF29CE484222325ULL);

// A 64-bit hash of `size` bytes read a word at a time, seeded with `seed` (the hash of what comes
// before, when chained): the sector checksums and the checksum of the journal. Not FNV-1a, which takes
// a multiplication per byte.
std::uint64_t journalHash(const std::uint8_t* data, std::size_t size, std::uint64_t seed = 0);

// The identity a journal records for `file`: the checksum of page 0's first bytes.
std::uint64_t fileIdentity(File& file);

using SectorSums = std::array<std::uint64_t, journal::SectorsPerPage>;

// A complete journal's contents.
struct SavedPages {
    std::uint64_t fileSize = 0;
    std::optional<std::uint64_t> identity; // absent in journals of the oldest layout
    std::map<std::uint32_t, Page> pages;
    // The checksums of each page's new sectors; empty in journals of the earlier layouts.
    std::map<std::uint32_t, SectorSums> written;
};

struct FoundJournal {
    enum class State { None, Incomplete, Complete } state = State::None;
    SavedPages saved; // when Complete
    // When Complete: whether it was written for this very file, as it is now.
    enum class Fit {
        Belongs,      // its identity and size fit, and each of its pages is, sector by sector, old or new
        OtherFile,    // another first page, or a file shorter than before the change
        OtherVersion, // a page holds a sector that is neither what it saved nor what its change wrote
    } fit = Fit::OtherFile;
    bool belongs() const { return state == State::Complete && fit == Fit::Belongs; }
};

// The journal beside `file` as it is now. Reads only. Throws NotAJournalError when something other
// than a regular file lies in the journal's place.
FoundJournal findJournal(File& file);

// The header of a journal of `count` pages of `file` (its identity read there) when it was
// `fileSize` bytes long.
std::array<std::uint8_t, journal::HeaderSize> journalHeader(File& file, std::size_t count, std::uint64_t fileSize);

// Where record `index` of a journal of the current layout keeps its page's original bytes.
constexpr std::uint64_t journalOriginalAt(std::size_t index) {
    return journal::Records + std::uint64_t{journal::RecordSize} * index + journal::Original;
}

// Writes a journal of the current layout into `journal`, a new empty file, a few records at a time:
//
//   JournalWriter writer(*journal, journalHeader(file, count, size), count, 64);
//   writer.add(number, original, written);   // `count` times, pages ascending
//   writer.finish();                         // checksum and mark, then synced
class JournalWriter {
public:
    JournalWriter(File& journal, const std::array<std::uint8_t, journal::HeaderSize>& header, std::size_t count,
                  std::size_t recordsPerWrite);
    // The record of page `number`: its `original` bytes and the checksums of the sectors of
    // `written`, the bytes the change puts there (PageSize bytes each).
    void add(std::uint32_t number, const std::uint8_t* original, const std::uint8_t* written);
    // Writes the rest with the checksum, then the completion mark, and syncs the journal.
    void finish();

private:
    void flush();

    File& m_file;
    std::vector<std::uint8_t> m_chunk;
    std::uint64_t m_hash = 0;
    std::uint64_t m_offset = 0;
    std::size_t m_added = 0;
    std::size_t m_recordsPerWrite = 0;
};

// The journal's first bytes as a commit leaves them before it removes the journal: no magic, so a
// journal that comes back (a removal the disk never saw) is incomplete, never played back.
constexpr std::array<std::uint8_t, journal::HeaderSize> ClearedHeader{};

} // namespace varzelun::jet
