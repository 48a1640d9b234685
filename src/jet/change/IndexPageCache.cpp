// Decoded index pages of one change (IndexPageCache.h).
#include "IndexPageCache.h"

#include "IndexWriter.h"
#include "RowWriter.h"

namespace varzelun::jet {

IndexPageCache::IndexPageCache(Pager& pager, std::string fileName) : m_pager(pager), m_fileName(std::move(fileName)) {}

IndexPageCache::~IndexPageCache() = default;

IndexWriter& IndexPageCache::writer(Database::Impl& db, const Table& table) {
    auto& held = m_writers[table.tdefPage];
    // Writers are filed by TDEF page but hold on to one Table object, so a caller with another
    // object for the same page gets a new writer. The old one has to flush first: its kept entries
    // would be lost when the assignment below destroys it.
    if (!held || &held->table() != &table) {
        if (held) {
            held->flush(); // the entries it keeps belong to the same index
        }
        held = std::make_unique<IndexWriter>(db, m_pager, *this, table);
    }
    return *held;
}

RowWriter& IndexPageCache::rowWriter(Database::Impl& db, const Table& table) {
    // Filed by the Table object's address, unlike the index writers above, so two objects for one
    // table get a row writer apiece.
    auto& held = m_rowWriters[&table];
    if (!held) {
        held = std::make_unique<RowWriter>(db, m_pager, table);
    }
    return *held;
}

void IndexPageCache::flushWriters(bool overBudget) {
    for (auto& [tdef, writer] : m_writers) {
        if (!overBudget || writer->overBudget()) {
            writer->flush();
        }
    }
}

IndexPageCache::Held& IndexPageCache::page(std::uint32_t number) {
    const auto found = m_pages.find(number);
    if (found != m_pages.end()) {
        return found->second;
    }
    IndexNode node = IndexNode::decode(m_pager.read(number), number, m_fileName);
    return m_pages.emplace(number, Held{std::move(node), false}).first->second;
}

IndexPageCache::Held& IndexPageCache::add(IndexNode node) {
    const std::uint32_t number = node.number;
    const auto [at, added] = m_pages.emplace(number, Held{std::move(node), false});
    if (!added) {
        throw InternalError("index page " + std::to_string(number) + " was added twice");
    }
    changed(at->second);
    return at->second;
}

void IndexPageCache::changed(Held& held) {
    // The pager is told once per encoding: further changes to a page that is already pending need
    // no new mark.
    if (!held.pending) {
        m_pager.markDecoded(held.node.number);
        held.pending = true;
    }
}

void IndexPageCache::drop(std::uint32_t number) {
    const auto found = m_pages.find(number);
    if (found == m_pages.end()) {
        return;
    }
    if (found->second.pending) {
        m_pager.staged(number); // has it encoded now, while the node is still here
    }
    m_pages.erase(found);
}

void IndexPageCache::encode(std::uint32_t number, Page& bytes) {
    const auto found = m_pages.find(number);
    if (found == m_pages.end()) {
        throw InternalError("index page " + std::to_string(number) + " is not in the cache");
    }
    // Cleared so that the next change marks the page with the pager again; left set, changed()
    // would skip the mark.
    found->second.pending = false;
    found->second.node.encode(bytes);
}

void IndexPageCache::release() {
    // A pending page has contents the pager's copy lacks, so it stays; the others can be decoded
    // again from the pager.
    std::erase_if(m_pages, [](const auto& entry) { return !entry.second.pending; });
}

void IndexPageCache::forget() {
    // The writers go without a flush, so entries they still keep are dropped here, not applied.
    m_pages.clear();
    m_writers.clear();
    m_rowWriters.clear();
}

} // namespace varzelun::jet
