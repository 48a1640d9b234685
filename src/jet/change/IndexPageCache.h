// The index pages a change works on, kept decoded for its whole life: an insert or remove of an index
// entry changes a decoded page in memory, and the page is encoded into the pager's staged copy only
// when the pager needs its bytes (a read of the page within the change, or commit). Many entry
// changes on one page thus cost one decoding and one encoding. The cache also keeps the change's
// IndexWriter of each table it writes.
//
//   IndexPageCache pages(pager, "deck.mdb");   // made with the pager, emptied as each change ends
//   IndexPageCache::Held& leaf = pages.page(57); // read through the pager and decoded once
//   leaf.node.erase(0);
//   pages.changed(leaf);                        // encoded when the pager next hands page 57 out
//   pages.add(std::move(node));                 // a page the caller allocated
//   pages.drop(57);                             // a page that left its tree, before it is freed
//
// References stay valid until the change ends (Pager::discard, which commit also calls, empties
// the cache) or their page is dropped.
#pragma once

#include "IndexNode.h"
#include "Pager.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace varzelun::jet {

class IndexWriter;
class RowWriter;

class IndexPageCache : public DecodedPages {
public:
    // A page as the cache holds it.
    struct Held {
        IndexNode node;
        bool pending = false; // changed since the pager last had it encoded
    };

    IndexPageCache(Pager& pager, std::string fileName);
    ~IndexPageCache() override;

    // The index writer of `table` for the change under way (made on first use).
    IndexWriter& writer(Database::Impl& db, const Table& table);
    // Has every writer apply the entries it keeps (IndexWriter::flush); with `overBudget`, only those
    // whose entries take more memory than their budget.
    void flushWriters(bool overBudget = false);
    // The row writer of `table` for the change under way (made on first use), which keeps what it
    // learnt of the table (its maps, the page it last added a row to) from one write to the next.
    RowWriter& rowWriter(Database::Impl& db, const Table& table);

    // Page `number` decoded: the cached one, or the pager's decoded and kept. Throws BadFileError as
    // IndexPage::decode does.
    Held& page(std::uint32_t number);
    // Keeps `node`, a page just allocated from the pager (node.number), as changed.
    Held& add(IndexNode node);
    // `held` (one of this cache's) was changed: its bytes are out of date until encoded.
    void changed(Held& held);
    // Forgets page `number`, which no longer belongs to an index: its pending contents are encoded
    // into the pager's copy first, so that the pager never asks for them, and a later page(number)
    // decodes whatever the caller writes there.
    void drop(std::uint32_t number);

    void encode(std::uint32_t number, Page& bytes) override;
    void forget() override;
    void release() override;

private:
    Pager& m_pager;
    std::string m_fileName;
    std::unordered_map<std::uint32_t, Held> m_pages;                           // nodes: references survive insertions
    std::unordered_map<std::uint32_t, std::unique_ptr<IndexWriter>> m_writers; // by TDEF page
    std::unordered_map<const Table*, std::unique_ptr<RowWriter>> m_rowWriters;
};

} // namespace varzelun::jet
