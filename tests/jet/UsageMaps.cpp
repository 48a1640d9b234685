// Usage maps read from a file's bytes (see UsageMaps.h).
#include "UsageMaps.h"

#include "JetTestSupport.h"

#include <map>
#include <stdexcept>

namespace varzelun::jet::testing {

namespace {

// Decodes page usage maps straight from a file's bytes and cross-checks them. A row pointer goes
// through rowBounds to a byte range and through readMap to a set of page numbers, whether the map
// holds its bits itself or names bitmap pages. survey takes the map pointers from the engine's
// table definitions but reads the bits with readMap, gathering listed pages, holder pages and
// problems in one Survey. mapProblems returns its problems, while unaccountedPages subtracts its
// page sets and the free pages from the whole file.
constexpr std::size_t PageSize = 4096;
// The first 4 bytes of a bitmap page are not bits, so one covers (4096 - 4) * 8 = 32736 pages.
constexpr std::uint32_t PagesPerBitmapPage = (PageSize - 4) * 8;

// Low byte first. The at() calls throw std::out_of_range when an offset runs past the image.
std::uint16_t u16(const Image& image, std::size_t at) {
    return static_cast<std::uint16_t>(image.at(at) | (image.at(at + 1) << 8));
}

std::uint32_t u32(const Image& image, std::size_t at) {
    return static_cast<std::uint32_t>(u16(image, at)) | (static_cast<std::uint32_t>(u16(image, at + 2)) << 16);
}

// Rounds down, so a partial page at the end of the file does not count.
std::uint32_t pageCount(const Image& image) {
    return static_cast<std::uint32_t>(image.size() / PageSize);
}

// The bytes [start, end) of row `row` of type-0x01 page `page`.
std::pair<std::size_t, std::size_t> rowBounds(const Image& image, std::uint32_t page, std::uint32_t row) {
    const std::size_t base = static_cast<std::size_t>(page) * PageSize;
    // Page 0 is refused, so a pointer of 0 throws here; survey tests optional maps for 0 first.
    // The tests run left to right, so image[base] is read only once the page is known to lie in
    // the file.
    if (page == 0 || page >= pageCount(image) || image[base] != 0x01 || row >= u16(image, base + 12)) {
        throw std::runtime_error("no row " + std::to_string(row) + " on page " + std::to_string(page));
    }
    const std::size_t start = u16(image, base + 14 + 2 * row) & 0x1FFFu;
    // Rows are packed downwards from the page's end, so a row ends where the one before it starts:
    // with offsets 4000 and 3900, row 0 is [4000, 4096) and row 1 is [3900, 4000). The mask drops
    // the top three bits of the entry, which are not part of the offset.
    const std::size_t end = row == 0 ? PageSize : u16(image, base + 14 + 2 * (row - 1)) & 0x1FFFu;
    if (start >= end) {
        throw std::runtime_error("an empty row " + std::to_string(row) + " on page " + std::to_string(page));
    }
    return {base + start, base + end};
}

// The bitmap pages a reference map row names (0 for none).
std::vector<std::uint32_t> bitmapPages(const Image& image, std::size_t start, std::size_t end) {
    std::vector<std::uint32_t> pages;
    // Starts past the kind byte. Zero entries are kept, because a slot's position decides which
    // pages its bitmap covers; up to 3 odd bytes at the end are ignored.
    for (std::size_t at = start + 1; at + 4 <= end; at += 4) {
        pages.push_back(u32(image, at));
    }
    return pages;
}

// Pages of map `pointer`, with a set bit meaning "listed", and the pages holding the map itself.
std::set<std::uint32_t> readMap(const Image& image, std::uint32_t pointer, std::set<std::uint32_t>* holders) {
    // The low byte is the row and the rest the page: 0x0203 is row 3 of page 2.
    const auto [start, end] = rowBounds(image, pointer >> 8, pointer & 0xFFu);
    if (holders != nullptr) {
        holders->insert(pointer >> 8);
    }
    std::set<std::uint32_t> pages;
    const auto add = [&](std::uint64_t page) {
        // Bits past the end of the file are dropped, so survey can index the image by a page
        // returned from here.
        if (page < pageCount(image)) {
            pages.insert(static_cast<std::uint32_t>(page));
        }
    };
    if (image[start] == 0x00) {
        const std::uint32_t first = u32(image, start + 1);
        for (std::size_t at = start + 5; at < end; ++at) {
            for (unsigned bit = 0; bit < 8; ++bit) {
                if ((image[at] >> bit) & 1u) {
                    // The bitmap starts after the kind byte and the 4-byte first page. With first
                    // = 16, bit 2 of the second bitmap byte gives 16 + 8 + 2 = 26.
                    add(first + 8 * (at - start - 5) + bit);
                }
            }
        }
        return pages;
    }
    if (image[start] != 0x01) {
        throw std::runtime_error("a usage map of kind " + std::to_string(image[start]));
    }
    const auto slots = bitmapPages(image, start, end);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        const std::uint32_t bitmap = slots[slot];
        if (bitmap == 0 || bitmap >= pageCount(image) || image[bitmap * PageSize] != 0x05) {
            continue; // no bitmap page, or words Jet leaves past its last slot
        }
        if (holders != nullptr) {
            holders->insert(bitmap);
        }
        for (std::size_t byte = 4; byte < PageSize; ++byte) {
            const std::uint8_t bits = image[bitmap * PageSize + byte];
            for (unsigned bit = 0; bit < 8 && bits != 0; ++bit) {
                if ((bits >> bit) & 1u) {
                    // Skipped slots still count here: byte 5, bit 3 of slot 1 gives 32736 + 8 + 3
                    // = 32747 even when slot 0 is empty.
                    add(std::uint64_t{slot} * PagesPerBitmapPage + 8 * (byte - 4) + bit);
                }
            }
        }
    }
    return pages;
}

} // namespace

std::set<std::uint32_t> mapPages(const Image& image, std::uint32_t pointer) {
    return readMap(image, pointer, nullptr);
}

std::set<std::uint32_t> freePages(const Image& image) {
    // 1 << 8 packs page 1 and row 0 into a row pointer. With no holders passed, the pages holding
    // the global map itself go unrecorded.
    return readMap(image, 1u << 8, nullptr);
}

bool globalMapIsInline(const Image& image) {
    return image[rowBounds(image, 1, 0).first] == 0x00;
}

namespace {

// The pages each map of the user tables accounts for, with what they are; and the problems found.
struct Survey {
    std::map<std::uint32_t, std::string> listed; // page -> what lists it
    std::set<std::uint32_t> holders;             // definitions, pages holding maps and their bitmaps
    std::vector<std::string> problems;
};

Survey survey(const std::string& path) {
    const Image image = readBytes(path);
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const std::set<std::uint32_t> free = freePages(image);
    Survey found;
    const auto list = [&](std::uint32_t page, const std::string& what) {
        // emplace keeps the first claimant, so a third map listing the page is also reported
        // against the first.
        const auto [at, added] = found.listed.emplace(page, what);
        if (!added) {
            found.problems.push_back("page " + std::to_string(page) + " is listed by " + at->second + " and by " +
                                     what);
        }
    };
    const auto typeOf = [&](std::uint32_t page) { return image[static_cast<std::size_t>(page) * PageSize]; };
    const auto ownerOf = [&](std::uint32_t page) { return u32(image, static_cast<std::size_t>(page) * PageSize + 4); };
    // Expected at offset 4 of a long-value page, where a table's data page has its definition's
    // page number.
    constexpr std::uint32_t Lval = 0x4C41564C;
    for (const std::string& name : database->tableNames()) {
        const Table& table = database->table(name);
        const std::string what = "table '" + name + "'";
        found.holders.insert(table.tdefPage);
        const auto owned = readMap(image, table.ownedPagesMap, &found.holders);
        for (const std::uint32_t page : owned) {
            list(page, what);
            if (typeOf(page) != 0x01 || ownerOf(page) != table.tdefPage) {
                found.problems.push_back(what + " owns page " + std::to_string(page) + ", which is not its data page");
            }
        }
        if (table.freeSpaceMap != 0) {
            for (const std::uint32_t page : readMap(image, table.freeSpaceMap, &found.holders)) {
                if (owned.count(page) == 0) {
                    found.problems.push_back(what + " lists page " + std::to_string(page) +
                                             " as having room but does not own it");
                }
            }
        }
        std::set<std::uint32_t> realIndexes;
        for (const Index& index : table.indexes) {
            // Index entries may share one real index; reading its map again would report its pages
            // as listed twice. An entry without a map is passed over before it can claim the
            // number.
            if (index.usageMap == 0 || !realIndexes.insert(index.realIndex).second) {
                continue;
            }
            const std::string indexWhat = "index " + std::to_string(index.realIndex) + " of " + what;
            const auto pages = readMap(image, index.usageMap, &found.holders);
            for (const std::uint32_t page : pages) {
                list(page, indexWhat);
                if (typeOf(page) != 0x03 && typeOf(page) != 0x04) {
                    found.problems.push_back(indexWhat + " lists page " + std::to_string(page) +
                                             ", which is not an index page");
                }
            }
            if (pages.count(index.rootPage) == 0) {
                found.problems.push_back(indexWhat + " does not list its root page " + std::to_string(index.rootPage));
            }
        }
        for (const Column& column : table.columns) {
            if (column.longValuePagesMap == 0) {
                continue;
            }
            const std::string columnWhat = "the long values of column '" + column.name + "' of " + what;
            const auto pages = readMap(image, column.longValuePagesMap, &found.holders);
            for (const std::uint32_t page : pages) {
                list(page, columnWhat);
                if (typeOf(page) != 0x01 || ownerOf(page) != Lval) {
                    found.problems.push_back(columnWhat + " list page " + std::to_string(page) +
                                             ", which is not a long-value page");
                }
            }
            if (column.longValueFreeSpaceMap != 0) {
                for (const std::uint32_t page : readMap(image, column.longValueFreeSpaceMap, &found.holders)) {
                    if (pages.count(page) == 0) {
                        found.problems.push_back(columnWhat + " list page " + std::to_string(page) +
                                                 " as having room but do not own it");
                    }
                }
            }
        }
    }
    for (const auto& [page, what] : found.listed) {
        if (free.count(page) != 0) {
            found.problems.push_back("page " + std::to_string(page) + ", listed by " + what + ", is marked free");
        }
    }
    for (const std::uint32_t page : found.holders) {
        if (free.count(page) != 0) {
            found.problems.push_back("page " + std::to_string(page) + ", a definition or map page, is marked free");
        }
    }
    for (const std::uint32_t page : {0u, 1u, 2u}) {
        if (free.count(page) != 0) {
            found.problems.push_back("page " + std::to_string(page) + " is marked free");
        }
    }
    return found;
}

} // namespace

std::vector<std::string> mapProblems(const std::string& path) {
    return survey(path).problems;
}

std::set<std::uint32_t> unaccountedPages(const std::string& path) {
    const Survey found = survey(path);
    const Image image = readBytes(path);
    const std::set<std::uint32_t> free = freePages(image);
    std::set<std::uint32_t> pages;
    for (std::uint32_t page = 0; page < pageCount(image); ++page) {
        // A page survey found fault with still counts as accounted for, as long as a map lists it.
        if (free.count(page) == 0 && found.listed.count(page) == 0 && found.holders.count(page) == 0) {
            pages.insert(page);
        }
    }
    return pages;
}

} // namespace varzelun::jet::testing
