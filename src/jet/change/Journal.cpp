// Reading a rollback journal back (the layout is in Journal.h).
#include "Journal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace varzelun::jet {

namespace {

using format::PageSize;

// The journal's pages, or nullopt when it is incomplete or damaged.
std::optional<SavedPages> readSaved(File& file) {
    namespace j = journal;
    const std::uint64_t size = file.size();
    // The smallest journal is one of the earlier layout with no pages saved: 24 + 8 + 8 = 40
    // bytes. Anything shorter could not hold the fields read below.
    if (size < j::RecordsWithoutIdentity + j::ChecksumSize + j::MarkSize) {
        return std::nullopt;
    }
    std::array<std::uint8_t, j::Records> header{};
    // Only the 24 bytes common to both layouts are read here; the identity is taken later from the
    // full buffer.
    file.read(0, std::span(header).first(j::RecordsWithoutIdentity));
    const bool withIdentity = std::equal(j::Magic.begin(), j::Magic.end(), header.begin());
    if (!withIdentity && !std::equal(j::MagicWithoutIdentity.begin(), j::MagicWithoutIdentity.end(), header.begin())) {
        return std::nullopt;
    }
    const std::size_t records = withIdentity ? j::Records : j::RecordsWithoutIdentity;
    const std::uint64_t count = format::u32(header.data() + j::PageCount);
    const std::uint64_t end = records + j::RecordSize * count;
    // The exact match ties the page count to the real length before the buffer is sized from it,
    // so the record loop stays inside the buffer. Two pages in the current layout need 32 + 2 x
    // 4100 + 16 = 8248 bytes.
    if (size != end + j::ChecksumSize + j::MarkSize || format::u32(header.data() + j::PageSizeField) != PageSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(0, bytes);
    if (!std::equal(j::Mark.begin(), j::Mark.end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end + j::ChecksumSize)) ||
        format::u64(bytes.data() + end) != journalChecksum(bytes.data(), static_cast<std::size_t>(end))) {
        return std::nullopt;
    }
    SavedPages saved;
    saved.fileSize = format::u64(bytes.data() + j::FileSize);
    if (withIdentity) {
        saved.identity = format::u64(bytes.data() + j::Identity);
    }
    if (saved.fileSize % PageSize != 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* record = bytes.data() + records + j::RecordSize * i;
        const std::uint32_t number = format::u32(record);
        // Page 0 is refused since no change writes it, and a page must end within the old file: at
        // 8192 bytes, page 1 fits and page 2 does not. The 64-bit product keeps a large number
        // from wrapping past the test.
        if (number == 0 || static_cast<std::uint64_t>(number) * PageSize + PageSize > saved.fileSize) {
            return std::nullopt;
        }
        std::memcpy(saved.pages[number].data(), record + 4, PageSize);
    }
    return saved;
}

} // namespace

std::uint64_t journalChecksum(const std::uint8_t* data, std::size_t size, std::uint64_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned overflow is part of the hash: the product is kept modulo 2^64.
        hash = (hash ^ data[i]) * 0x100000001B3ULL;
    }
    return hash;
}

std::uint64_t fileIdentity(File& file) {
    std::array<std::uint8_t, journal::IdentityBytes> first{};
    if (file.size() < first.size()) {
        return 0;
    }
    file.read(0, first);
    return journalChecksum(first.data(), first.size());
}

FoundJournal findJournal(File& file) {
    FoundJournal found;
    const auto journalFile = file.openJournal();
    if (!journalFile) {
        return found;
    }
    std::optional<SavedPages> saved = readSaved(*journalFile);
    if (!saved) {
        found.state = FoundJournal::State::Incomplete;
        return found;
    }
    // Complete means only that the journal is whole; belongs is decided separately, by size alone
    // when the journal carries no identity.
    found.state = FoundJournal::State::Complete;
    found.saved = std::move(*saved);
    // A change only appends to the file, so the file is at least as long as before it.
    found.belongs =
        file.size() >= found.saved.fileSize && (!found.saved.identity || *found.saved.identity == fileIdentity(file));
    return found;
}

} // namespace varzelun::jet
