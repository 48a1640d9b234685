// Adding and removing index entries: finding the leaf, rewriting pages, splitting full ones.
#include "IndexWriter.h"

#include "Format.h"
#include "IndexPage.h"
#include "UsageMapWriter.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace varzelun::jet {

namespace {

namespace ip = format::indexPage;

constexpr std::size_t NoColumn = std::numeric_limits<std::size_t>::max();
// Deeper trees than this are taken for a loop in the file.
constexpr std::size_t MaxDepth = 32;

void put16(std::uint8_t* at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Index order: key bytes compared unsigned, then the row. True when `entry` comes before (key, row).
bool less(const IndexPage::Entry& entry, const std::vector<std::uint8_t>& key, RowLocation row) {
    if (entry.key != key) {
        return entry.key < key;
    }
    return entry.row.page != row.page ? entry.row.page < row.page : entry.row.slot < row.slot;
}

// First entry not before (key, row).
std::size_t lowerBound(const std::vector<IndexPage::Entry>& entries, const std::vector<std::uint8_t>& key,
                       RowLocation row) {
    return static_cast<std::size_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [&](const IndexPage::Entry& entry) { return less(entry, key, row); }) -
        entries.begin());
}

std::size_t commonPrefix(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::size_t tailSize(bool leaf) {
    return ip::RowReferenceSize + (leaf ? 0 : ip::ChildPointerSize);
}

std::string indexText(const std::vector<std::string>& names) {
    return names.empty() || names.front().empty() ? "an unnamed index" : "the index '" + names.front() + "'";
}

} // namespace

// A decoded page on the path from the root, and the entry the path follows from it (entries.size():
// the tail).
struct IndexWriter::Node {
    IndexPage page;
    std::size_t position = 0;
};

IndexWriter::IndexWriter(Database::Impl& db, Pager& pager, const Table& table)
    : m_db(db), m_pager(pager), m_table(table) {
    for (const Index& index : table.indexes) {
        const auto known = std::find_if(m_reals.begin(), m_reals.end(),
                                        [&](const Real& real) { return real.index->realIndex == index.realIndex; });
        if (known != m_reals.end()) {
            known->names.push_back(index.name);
            continue;
        }
        Real real;
        real.index = &index;
        real.names.push_back(index.name);
        for (const std::uint16_t number : index.columnNumbers) {
            const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                             [&](const Column& c) { return c.number == number; });
            real.columns.push_back(
                column == table.columns.end() ? NoColumn : static_cast<std::size_t>(column - table.columns.begin()));
        }
        m_reals.push_back(std::move(real));
    }
}

IndexWriter::Keys IndexWriter::keys(const std::vector<Value>& values) const {
    Keys keys;
    keys.reserve(m_reals.size());
    for (const Real& real : m_reals) {
        std::string key;
        bool allNull = true;
        for (std::size_t i = 0; i < real.columns.size(); ++i) {
            const std::size_t column = real.columns[i];
            const Value value = column == NoColumn ? Value::null() : values.at(column);
            const ColumnType type = column == NoColumn ? ColumnType::Long : m_table.columns[column].type;
            allNull = allNull && value.isNull();
            appendColumnKey(type, real.index->ascending[i], value, key);
        }
        if (allNull && (real.index->flags & format::realIndex::IgnoreNullsFlag) != 0) {
            keys.emplace_back();
        } else {
            keys.emplace_back(std::vector<std::uint8_t>(key.begin(), key.end()));
        }
    }
    return keys;
}

void IndexWriter::requireUnique(const Keys& keys, const std::vector<Value>& values, std::optional<RowLocation> self) {
    for (std::size_t r = 0; r < m_reals.size(); ++r) {
        const Real& real = m_reals[r];
        if (!keys[r]) {
            continue;
        }
        std::string shown;
        bool anyNull = false;
        for (const std::size_t column : real.columns) {
            const Value value = column == NoColumn ? Value::null() : values.at(column);
            anyNull = anyNull || value.isNull();
            shown += (shown.empty() ? "" : ", ") + (value.isNull() ? std::string("null") : value.displayText());
        }
        const std::uint8_t flags = real.index->flags;
        if (anyNull && (flags & format::realIndex::RequiredFlag) != 0) {
            throw Error(m_db.name + ": " + indexText(real.names) + " of table '" + m_table.name +
                        "' needs a value in each of its columns; nothing was written");
        }
        if (anyNull || (flags & format::realIndex::UniqueFlag) == 0) {
            continue;
        }
        const auto holder = findKey(real.index->rootPage, *keys[r]);
        if (holder && (!self || !(*holder == *self))) {
            throw Error(m_db.name + ": " + indexText(real.names) + " of table '" + m_table.name +
                        "' already holds the value " + shown + "; nothing was written");
        }
    }
}

IndexWriter::Node IndexWriter::load(std::uint32_t number) {
    if (number == 0 || number >= m_pager.pageCount()) {
        m_db.bad("an index of table '" + m_table.name + "' names page " + std::to_string(number) +
                 ", which lies outside the file");
    }
    const Page& bytes = m_pager.read(number);
    Node node{IndexPage::decode(bytes, number, m_db.name), 0};
    if (node.page.owner != m_table.tdefPage) {
        m_db.bad("index page " + std::to_string(number) + " belongs to another table than '" + m_table.name + "'");
    }
    return node;
}

bool IndexWriter::fits(const Node& node) const {
    const auto& entries = node.page.entries;
    if (entries.empty()) {
        return true;
    }
    const std::size_t prefix = entries.size() > 1 ? commonPrefix(entries.front().key, entries.back().key) : 0;
    std::size_t size = 0;
    for (const auto& entry : entries) {
        size += entry.key.size() + tailSize(node.page.leaf);
    }
    return size - (entries.size() - 1) * prefix <= ip::Capacity;
}

void IndexWriter::store(Node& node) {
    const IndexPage& page = node.page;
    Page& bytes = m_pager.write(page.number);
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    bytes[format::page::Type] = page.leaf ? ip::TypeLeaf : ip::TypeIntermediate;
    bytes[1] = 0x01;
    put32(bytes.data() + ip::Owner, m_table.tdefPage);
    put32(bytes.data() + ip::Previous, page.previous);
    put32(bytes.data() + ip::Next, page.next);
    put32(bytes.data() + ip::Tail, page.leaf ? 0 : page.tail);
    bytes[ip::Level] = page.leaf ? 0 : 1;
    const std::size_t prefix =
        page.entries.size() > 1 ? commonPrefix(page.entries.front().key, page.entries.back().key) : 0;
    put16(bytes.data() + ip::PrefixLength, prefix);
    std::size_t position = 0;
    std::vector<std::uint8_t> full;
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        const IndexPage::Entry& entry = page.entries[i];
        full.assign(entry.key.begin(), entry.key.end());
        putBigEndian(full, entry.row.page, 3);
        full.push_back(static_cast<std::uint8_t>(entry.row.slot));
        if (!page.leaf) {
            putBigEndian(full, entry.child, ip::ChildPointerSize);
        }
        const std::size_t skip = i == 0 ? 0 : prefix;
        if (position + full.size() - skip > ip::Capacity) {
            throw Error("internal error: index entries no longer fit their page");
        }
        std::memcpy(bytes.data() + ip::Entries + position, full.data() + skip, full.size() - skip);
        position += full.size() - skip;
        bytes[ip::EndBitmap + position / 8] |= static_cast<std::uint8_t>(1u << (position % 8));
    }
    put16(bytes.data() + ip::FreeSpace, ip::Capacity - position);
}

std::optional<RowLocation> IndexWriter::findKey(std::uint32_t root, const std::vector<std::uint8_t>& key) {
    Node node = load(root);
    for (std::size_t depth = 0; !node.page.leaf; ++depth) {
        if (depth > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        const auto& entries = node.page.entries;
        const std::size_t at = lowerBound(entries, key, RowLocation{});
        const std::uint32_t child = at < entries.size() ? entries[at].child : node.page.tail;
        if (child == 0) {
            return std::nullopt;
        }
        node = load(child);
    }
    // The first entry with the key may lie on a later leaf when this one ends before it.
    for (std::size_t hops = 0; hops <= MaxDepth; ++hops) {
        const auto& entries = node.page.entries;
        const std::size_t at = lowerBound(entries, key, RowLocation{});
        if (at < entries.size()) {
            return entries[at].key == key ? std::optional<RowLocation>(entries[at].row) : std::nullopt;
        }
        if (node.page.next == 0) {
            return std::nullopt;
        }
        node = load(node.page.next);
    }
    return std::nullopt;
}

// Splits every page of `path` that no longer fits, from the leaf up, and stores each page of it.
void IndexWriter::split(const Real& real, std::vector<Node>& path) {
    const auto usageMap = real.index->usageMap;
    const auto newPage = [&] {
        const std::uint32_t number = allocatePage(m_db, m_pager);
        if (usageMap != 0) {
            addToUsageMap(m_db, m_pager, usageMap, number);
        }
        return number;
    };
    const auto cut = [](const Node& node) {
        // The middle of the page's bytes, with at least one entry on each side.
        const auto& entries = node.page.entries;
        std::size_t total = 0;
        for (const auto& entry : entries) {
            total += entry.key.size();
        }
        std::size_t seen = 0;
        std::size_t at = 0;
        while (at + 1 < entries.size() && (seen + entries[at].key.size()) * 2 <= total) {
            seen += entries[at].key.size();
            ++at;
        }
        return std::clamp<std::size_t>(at, 1, entries.size() - 1);
    };
    const auto lastOf = [](const Node& node, std::uint32_t number) {
        IndexPage::Entry entry = node.page.entries.back();
        entry.child = number;
        return entry;
    };
    for (std::size_t level = path.size(); level-- > 0;) {
        Node& node = path[level];
        if (!fits(node)) {
            const std::size_t at = cut(node);
            auto& entries = node.page.entries;
            Node lower;
            lower.page.leaf = node.page.leaf;
            lower.page.owner = m_table.tdefPage;
            lower.page.entries.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(at));
            if (level == 0) {
                // The root keeps its page: its entries move to two new pages below it.
                Node upper;
                upper.page.leaf = node.page.leaf;
                upper.page.owner = m_table.tdefPage;
                upper.page.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(at), entries.end());
                upper.page.tail = node.page.tail;
                lower.page.number = newPage();
                upper.page.number = newPage();
                lower.page.next = upper.page.number;
                upper.page.previous = lower.page.number;
                if (!fits(lower) || !fits(upper)) {
                    throw Error("internal error: an index page cannot be split");
                }
                store(lower);
                store(upper);
                node.page.leaf = false;
                node.page.entries = {lastOf(lower, lower.page.number)};
                node.page.tail = 0;
                if (upper.page.tail != 0) {
                    node.page.tail = upper.page.number; // its last entry is not the last key below it
                } else {
                    node.page.entries.push_back(lastOf(upper, upper.page.number));
                }
            } else {
                // The lower half moves to a new page linked in before this one.
                lower.page.number = newPage();
                lower.page.previous = node.page.previous;
                lower.page.next = node.page.number;
                entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(at));
                node.page.previous = lower.page.number;
                if (!fits(lower) || !fits(node)) {
                    throw Error("internal error: an index page cannot be split");
                }
                if (lower.page.previous != 0) {
                    const Node before = load(lower.page.previous);
                    put32(m_pager.write(before.page.number).data() + ip::Next, lower.page.number);
                }
                store(lower);
                Node& parent = path[level - 1];
                parent.page.entries.insert(parent.page.entries.begin() + static_cast<std::ptrdiff_t>(parent.position),
                                           lastOf(lower, lower.page.number));
                ++parent.position;
            }
        }
        store(node);
    }
}

void IndexWriter::insert(std::size_t r, const std::vector<std::uint8_t>& key, RowLocation row) {
    const Real& real = m_reals.at(r);
    std::vector<Node> path;
    path.push_back(load(real.index->rootPage));
    while (!path.back().page.leaf) {
        if (path.size() > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        Node& node = path.back();
        auto& entries = node.page.entries;
        node.position = lowerBound(entries, key, row);
        if (node.position == entries.size() && node.page.tail == 0) {
            if (entries.empty()) {
                m_db.bad("index page " + std::to_string(node.page.number) + " has no entries and no tail");
            }
            // Beyond the last key: the last child takes it, and its entry the new last key.
            node.position = entries.size() - 1;
            entries.back().key = key;
            entries.back().row = row;
        }
        const std::uint32_t child = node.position < entries.size() ? entries[node.position].child : node.page.tail;
        path.push_back(load(child));
    }
    Node& leaf = path.back();
    auto& entries = leaf.page.entries;
    const std::size_t at = lowerBound(entries, key, row);
    if (at < entries.size() && entries[at].key == key && entries[at].row == row) {
        return; // already there
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), IndexPage::Entry{key, row, 0});
    split(real, path);
}

void IndexWriter::remove(std::size_t r, const std::vector<std::uint8_t>& key, RowLocation row) {
    const Real& real = m_reals.at(r);
    const auto missing = [&] {
        m_db.bad(indexText(real.names) + " of table '" + m_table.name + "' has no entry for the row at page " +
                 std::to_string(row.page) + " row " + std::to_string(row.slot));
    };
    std::vector<Node> path;
    path.push_back(load(real.index->rootPage));
    while (!path.back().page.leaf) {
        if (path.size() > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        Node& node = path.back();
        const auto& entries = node.page.entries;
        node.position = lowerBound(entries, key, row);
        const std::uint32_t child = node.position < entries.size() ? entries[node.position].child : node.page.tail;
        if (child == 0) {
            missing();
        }
        path.push_back(load(child));
    }
    auto& entries = path.back().page.entries;
    const std::size_t at = lowerBound(entries, key, row);
    if (at == entries.size() || entries[at].key != key || !(entries[at].row == row)) {
        missing();
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    // Where the entry was the last below a parent's entry, that entry takes the new last one.
    for (std::size_t level = path.size() - 1; level > 0; --level) {
        const Node& child = path[level];
        Node& parent = path[level - 1];
        if (parent.position >= parent.page.entries.size()) {
            break;
        }
        IndexPage::Entry& entry = parent.page.entries[parent.position];
        if (entry.key != key || !(entry.row == row) || child.page.entries.empty() ||
            (!child.page.leaf && child.page.tail != 0)) {
            break;
        }
        entry.key = child.page.entries.back().key;
        entry.row = child.page.entries.back().row;
    }
    split(real, path);
}

} // namespace varzelun::jet
