// One index page, a node of an index's B-tree, decoded into its header fields and its entries with
// their shared prefix restored, each entry with a key of its own. The walker (IndexCursor) reads
// pages through it; the index writer and lookups use IndexNode, the codec this form goes through.
//
//   IndexPage page = IndexPage::decode(bytes, 57, "deck.mdb");
//   for (const IndexPage::Entry& entry : page.entries) { entry.key; entry.row; entry.child; }
//   page.entries.erase(page.entries.begin());
//   page.encode(bytes);
//
// Entries hold key bytes as stored: their order is the index order (bytes compared unsigned, then
// the row reference), whatever the columns' types and directions.
#pragma once

#include "jet/Database.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varzelun::jet {

struct IndexPage {
    struct Entry {
        std::vector<std::uint8_t> key; // the whole key, the page's shared prefix included
        RowLocation row;               // leaf: the table row; intermediate: the last row under `child`
        std::uint32_t child = 0;       // intermediate pages only: the page below this entry
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::uint32_t number = 0; // where the page was read from
    bool leaf = true;         // page type 0x04; false for an intermediate page (0x03)
    std::uint32_t owner = 0;  // TDEF page of the table the index belongs to
    std::uint32_t previous = 0;
    std::uint32_t next = 0;
    std::uint32_t tail = 0;         // intermediate pages: a last child that no entry names yet (0: none)
    std::uint16_t prefixLength = 0; // bytes every entry shares with the first, stored once
    std::uint16_t freeSpace = 0;    // as stored
    std::vector<Entry> entries;     // in stored order

    // Decodes one page of `bytes.size()` == format::PageSize bytes read from page `number` of
    // `fileName`. Throws varzelun::BadFileError "FILE: index page N ..." when the page is not an index
    // page or its entries do not fit: an entry ending outside the page, an empty or too short entry,
    // a prefix longer than the first entry.
    static IndexPage decode(std::span<const std::uint8_t> bytes, std::uint32_t number, const std::string& fileName);

    // The stored bytes of the page (format::PageSize of them, all written): header fields from
    // `leaf`, `owner`, `previous`, `next` and `tail` (intermediate pages only), the shared prefix
    // chosen as the longest prefix of key bytes common to the first and last entries (none on a page
    // of one entry), free space computed. Throws varzelun::Error when the entries do not fit.
    void encode(std::span<std::uint8_t> bytes) const;

    // The pages below an intermediate page in key order: each entry's child, then the tail if any.
    std::vector<std::uint32_t> children() const;
};

} // namespace varzelun::jet
