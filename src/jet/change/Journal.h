// The rollback journal beside a database file: its layout, and reading it back. The pager writes it
// (Pager.cpp); a writer plays a complete one back before it changes anything, and a reader reads
// through it (the pages it holds in place of the file's) while it lies there.
//
// A journal says which file it belongs to: the file's size before the change and a checksum of its
// first page, which no change writes. One that does not fit the file beside it (a deck replaced by
// another file of the same name, a journal copied next to the wrong deck) is never played back.
#pragma once

#include "DatabaseImpl.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace varzelun::jet {

// The rollback journal.
// OFFSET        SIZE        MEANING
// 0             8           magic "VZJETJN2"
// 8             4           page size (4096)
// 12            4           n, the number of pages saved
// 16            8           the file's size in bytes before the change
// 24            8           the identity of the file: FNV-1a 64 of page 0's first 3584 bytes
// 32            n x 4100    per page: u32 page number, then its 4096 original bytes
// 32 + 4100n    8           FNV-1a 64 checksum of every byte before it
// 40 + 4100n    8           completion mark "COMMITOK", written after everything else
// A journal that is shorter or longer, lacks the mark or fails the checksum is incomplete. Journals of
// the earlier layout ("VZJETJNL": no identity, the records at 24) are still read.
namespace journal {
constexpr std::array<std::uint8_t, 8> Magic = {'V', 'Z', 'J', 'E', 'T', 'J', 'N', '2'};
constexpr std::array<std::uint8_t, 8> MagicWithoutIdentity = {'V', 'Z', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr std::array<std::uint8_t, 8> Mark = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr std::size_t PageSizeField = 8;
constexpr std::size_t PageCount = 12;
constexpr std::size_t FileSize = 16;
constexpr std::size_t Identity = 24;
constexpr std::size_t Records = 32;
constexpr std::size_t RecordsWithoutIdentity = 24;
constexpr std::size_t RecordSize = 4 + format::PageSize;
constexpr std::size_t ChecksumSize = 8;
constexpr std::size_t MarkSize = 8;
// Page 0 from here on holds Jet's commit bytes, which Jet rewrites while it works: not part of the
// identity.
constexpr std::size_t IdentityBytes = 0xE00;
} // namespace journal

// FNV-1a 64 of `size` bytes, continuing from `hash` (the hash of the bytes before them).
std::uint64_t journalChecksum(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 0xCBF29CE484222325ULL);

// The identity a journal records for `file`: the checksum of page 0's first bytes.
std::uint64_t fileIdentity(File& file);

// A complete journal's contents.
struct SavedPages {
    std::uint64_t fileSize = 0;
    std::optional<std::uint64_t> identity; // absent in journals of the earlier layout
    std::map<std::uint32_t, Page> pages;
};

struct FoundJournal {
    enum class State { None, Incomplete, Complete } state = State::None;
    SavedPages saved; // when Complete
    // Complete and written for this very file (its identity and size fit).
    bool belongs = false;
};

// The journal beside `file` as it is now. Reads only.
FoundJournal findJournal(File& file);

} // namespace varzelun::jet
