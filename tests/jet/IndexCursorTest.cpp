// Walking an index: every entry of a B-tree of several levels in key order, each naming the row
// that holds its key; tail pages taken after an intermediate page's entries; and a tree whose
// pointers loop, leave the file, stray into another table or break the order refused with a message.
#include "IndexTestPages.h"
#include "JetTestSupport.h"

#include "Format.h"
#include "jet/IndexCursor.h"
#include "jet/Writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace varzelun::jet {
namespace {

using namespace testing;

// Returns a reference into the table's own index list, so it is valid only as long as the table. A
// missing name throws rather than returning some other index, which matters for a table with more
// than one.
const Index& indexNamed(const Table& table, const std::string& name) {
    for (const Index& index : table.indexes) {
        if (index.name == name) {
            return index;
        }
    }
    throw std::runtime_error("no index " + name);
}

// The key bytes of a Long in an ascending index.
std::vector<std::uint8_t> longKey(std::int32_t value) {
    // Flipping the sign bit makes signed values sort correctly as unsigned bytes: -1 becomes
    // 7FFFFFFF and 0 becomes 80000000, so -1 comes first.
    const auto bits = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    // The high byte goes first, because std::vector compares from the front and the tests rely on
    // that for key order. The value 1 gives 7F 80 00 00 01.
    return {0x7F, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The table scan and the index walk are two independent routes to the same rows: the scan records
// each row's Rank by location, and the walk must then give, for each location, the key built from
// that Rank.
TEST(IndexCursor, WalksAnIndexOfSeveralLeavesInKeyOrder) {
    // 3000 rows: ranks repeat (each value three times) and are stored out of order, so the index
    // spans several leaves under an intermediate root and holds runs of equal keys.
    DatabaseWriter writer;
    const auto table = writer.addTable({"ranked",
                                        {{"ID", ColumnType::Long, 0, true}, {"Rank", ColumnType::Long}},
                                        {{"PrimaryKey", "ID", true, true}, {"RankIndex", "Rank", false, false}}});
    constexpr int Rows = 3000;
    // 7919 and 1000 share no factor, so each run of 1000 rows yields every rank from -500 to 499
    // once, and 3000 rows yield it three times. The first rows get -500, 419 and 338.
    for (int i = 0; i < Rows; ++i) {
        writer.addRow(table, {Cell(), (i * 7919) % 1000 - 500});
    }
    const auto database = openImage(writer.image());
    const Table& ranked = database->table("ranked");
    // Rank by row location, filled without touching the index.
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::int64_t> rankAt;
    for (auto cursor = database->scan(ranked); cursor.next();) {
        rankAt[{cursor.location().page, cursor.location().slot}] = cursor.value(1).integer;
    }

    std::size_t entries = 0;
    std::size_t deepest = 0;
    std::vector<std::uint32_t> leaves;
    std::vector<std::uint8_t> previous;
    for (auto cursor = database->walkIndex(ranked, indexNamed(ranked, "RankIndex")); cursor.next(); ++entries) {
        const RowLocation where = cursor.location();
        // Checked before the lookup below, since operator[] would quietly add a zero rank for a
        // location the scan never saw. ASSERT stops the test at the first such entry.
        ASSERT_TRUE(rankAt.contains({where.page, where.slot})) << where.page << ":" << where.slot;
        EXPECT_EQ(cursor.key(), longKey(static_cast<std::int32_t>(rankAt[{where.page, where.slot}])));
        // Equal keys are allowed, because each rank occurs three times. The empty starting vector
        // sorts before any key, so the first entry needs no special case.
        EXPECT_LE(previous, cursor.key());
        previous = cursor.key();
        // A page is noted only when it differs from the last one, so the list grows once for each
        // move to another leaf, not once for each entry.
        if (leaves.empty() || leaves.back() != cursor.leafPage()) {
            leaves.push_back(cursor.leafPage());
        }
        deepest = std::max(deepest, cursor.depth());
    }
    EXPECT_EQ(entries, static_cast<std::size_t>(Rows));
    EXPECT_GT(leaves.size(), 2u);
    // Depth counts the root as 1, so 2 means one intermediate root directly above the leaves. More
    // rows or longer keys could add a level and change this number.
    EXPECT_EQ(deepest, 2u);
}

TEST(IndexCursor, WalksAnEmptyIndex) {
    DatabaseWriter writer;
    writer.addTable({"empty", {{"ID", ColumnType::Long}}, {{"PrimaryKey", "ID", true, true}}});
    const auto database = openImage(writer.image());
    const Table& table = database->table("empty");
    auto cursor = database->walkIndex(table, table.indexes.front());
    // The second call checks that a cursor already at its end can be asked again and still reports
    // no entry.
    EXPECT_FALSE(cursor.next());
    EXPECT_FALSE(cursor.next());
}

// smallImage() with the index of table "ranked" replaced by a hand-made tree of three levels
// appended to the file:
//
//   root (intermediate): [k2 -> a], tail b
//   a (intermediate): [k1 -> leaf1], tail leaf2        b (intermediate): [k5 -> leaf3]
//   leaf1: k1   leaf2: k2   leaf3: k3 k4 k5 (sharing a prefix)
struct HandMadeTree {
    // The small database with only its root pointer changed; the six new pages stay in the map
    // below until bytes() lays them out, so a test can still alter them by field.
    std::vector<std::uint8_t> image;
    std::uint32_t tdef = 0;
    std::uint32_t root = 0, a = 0, b = 0, leaf1 = 0, leaf2 = 0, leaf3 = 0;
    std::map<std::uint32_t, IndexPageContent> pages;
    std::size_t rootPointer = 0; // file offset of the index's root page number in its definition

    // Finds where the definition stores the root page number, builds the six pages in memory, then
    // points the index at the new root. The old tree's pages stay in the file but are no longer
    // reached from this index.
    HandMadeTree() : image(smallImage()) {
        {
            const auto database = openImage(image);
            const Table& ranked = database->table("ranked");
            tdef = ranked.tdefPage;
            const std::uint32_t writtenRoot = ranked.indexes.front().rootPage;
            // The table has one real index: its definition follows the marker 1923.
            const std::size_t base = static_cast<std::size_t>(tdef) * format::PageSize;
            // The marker is sought at every byte offset, as no alignment is assumed, and the
            // search stays within the definition's first page.
            for (std::size_t at = base; at + 4 <= base + format::PageSize; ++at) {
                if (format::u32(image.data() + at) == format::realIndex::MarkerValue) {
                    rootPointer = at + format::realIndex::RootPage;
                    break;
                }
            }
            // Zero means no marker was found. Comparing the stored number with the root the engine
            // read guards against bytes that merely look like the marker; patching those would
            // damage something else.
            if (rootPointer == 0 || format::u32(image.data() + rootPointer) != writtenRoot) {
                throw std::runtime_error("the index definition of 'ranked' was not found");
            }
        }
        // Page numbers start at 0, so the page count is also the number of the first page past the
        // end. The six pages take next to next + 5 without gaps, which bytes() depends on.
        const auto next = static_cast<std::uint32_t>(image.size() / format::PageSize);
        root = next;
        a = next + 1;
        b = next + 2;
        leaf1 = next + 3;
        leaf2 = next + 4;
        leaf3 = next + 5;
        // Entries may share one row because their keys differ; the tests ask for locations and
        // never read the row itself.
        const RowLocation row{300, 1};
        // An intermediate entry carries the last key below its child: k2 for a, which leads to
        // leaf1 and leaf2. The tail has no key and covers whatever follows, here b. Siblings on
        // each level are also linked to each other, so changing a child or tail alone makes tree
        // and chain disagree.
        pages[root] = {false, tdef, 0, 0, 0, b, {{longKey(2), row, a}}};
        pages[a] = {false, tdef, 0, 0, b, leaf2, {{longKey(1), row, leaf1}}};
        pages[b] = {false, tdef, 0, a, 0, 0, {{longKey(5), row, leaf3}}};
        pages[leaf1] = {true, tdef, 0, 0, leaf2, 0, {{longKey(1), row, 0}}};
        pages[leaf2] = {true, tdef, 0, leaf1, leaf3, 0, {{longKey(2), row, 0}}};
        // The 4 is the number of leading bytes the keys share: 7F 80 00 00 begins all three, and
        // only the last byte, 03, 04 or 05, differs.
        pages[leaf3] = {true,
                        tdef,
                        4,
                        leaf2,
                        0,
                        0,
                        {{longKey(3), row, 0}, {longKey(4), RowLocation{300, 2}, 0}, {longKey(5), row, 0}}};
        setRoot(root);
    }
    // Overwrites the four bytes of the root page number, low byte first, in the image itself and
    // not in the page map. Any page can be named, even one that is no index page.
    void setRoot(std::uint32_t page) {
        for (std::size_t i = 0; i < 4; ++i) {
            image[rootPointer + i] = static_cast<std::uint8_t>(page >> (8 * i));
        }
    }
    // The image with the pages as they are now.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> all = image;
        // Room is made for exactly as many pages as the map holds, so their numbers must follow on
        // from the image's end; a number beyond that would be copied past the buffer.
        all.resize(image.size() + pages.size() * format::PageSize);
        for (const auto& [number, content] : pages) {
            const auto page = indexPageBytes(content);
            std::copy(page.begin(), page.end(), all.begin() + static_cast<std::ptrdiff_t>(number * format::PageSize));
        }
        return all;
    }
};

// The three vectors run in parallel, with one element for each entry walked; a leaf with three
// entries therefore appears three times in leaves.
struct Walked {
    std::vector<std::vector<std::uint8_t>> keys;
    std::vector<std::uint32_t> leaves;
    std::vector<std::size_t> depths;
};

// Opens the image and walks the table's first index to the end. Errors from opening or walking
// pass through to the caller, which the damage tests rely on.
Walked walk(const std::vector<std::uint8_t>& image) {
    const auto database = openImage(image);
    const Table& ranked = database->table("ranked");
    Walked walked;
    for (auto cursor = database->walkIndex(ranked, ranked.indexes.front()); cursor.next();) {
        walked.keys.push_back(cursor.key());
        walked.leaves.push_back(cursor.leafPage());
        walked.depths.push_back(cursor.depth());
        EXPECT_EQ(cursor.location().page, 300u);
    }
    return walked;
}

// The path is root, a, leaf1, then a's tail leaf2, then the root's tail b and leaf3. A walk that
// ignored tails would return k1 alone, and one that took them first would break the key order.
TEST(IndexCursor, TakesTailPagesAfterTheEntriesOnEveryLevel) {
    const HandMadeTree tree;
    const Walked walked = walk(tree.bytes());
    EXPECT_EQ(walked.keys,
              (std::vector<std::vector<std::uint8_t>>{longKey(1), longKey(2), longKey(3), longKey(4), longKey(5)}));
    EXPECT_EQ(walked.leaves, (std::vector<std::uint32_t>{tree.leaf1, tree.leaf2, tree.leaf3, tree.leaf3, tree.leaf3}));
    EXPECT_EQ(walked.depths, (std::vector<std::size_t>{3, 3, 3, 3, 3}));
}

// One way to break a sound tree and the exact error expected. The message is a function because
// page numbers depend on the size of the small database and are known only once the tree is built.
struct TreeDamage {
    std::string name;
    std::function<void(HandMadeTree&)> damage;
    std::function<std::string(const HandMadeTree&)> message;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const TreeDamage& c, std::ostream* out) {
    *out << c.name;
}

class IndexCursorDamage : public ::testing::TestWithParam<TreeDamage> {};

// Each case gets its own fresh tree, so damage never carries over. The whole message is compared,
// which pins the page blamed: when leaf1's next pointer skips to leaf3, the error names leaf2, the
// page the tree leads to next.
TEST_P(IndexCursorDamage, IsRefusedWithAMessage) {
    HandMadeTree tree;
    GetParam().damage(tree);
    try {
        walk(tree.bytes());
        FAIL() << "no error";
    } catch (const BadFileError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message(tree));
    }
}

// Shared start of the messages for faults met inside the tree. The case whose root is the table
// definition does not use it, as its message names only the page.
const std::string RankIndex = "image.mdb: index 'RankIndex' of table 'ranked' ";

// clang-format off
const TreeDamage TreeDamages[] = {
    {"ChildIsTheRoot", [](HandMadeTree& t) { t.pages[t.b].entries[0].child = t.root; },
     [](const HandMadeTree& t) { return RankIndex + "reaches page " + std::to_string(t.root) + " twice"; }},
    {"TailIsAnEntrysChild", [](HandMadeTree& t) { t.pages[t.a].tail = t.leaf1; },
     [](const HandMadeTree& t) { return RankIndex + "reaches page " + std::to_string(t.leaf1) + " twice"; }},
    {"ChildOutsideTheFile", [](HandMadeTree& t) { t.pages[t.b].entries[0].child = 99999; },
     [](const HandMadeTree&) { return RankIndex + "names page 99999, outside the file"; }},
    {"ChildZero", [](HandMadeTree& t) { t.pages[t.b].entries[0].child = 0; },
     [](const HandMadeTree&) { return RankIndex + "names page 0, outside the file"; }},
    {"LeafOfAnotherTable", [](HandMadeTree& t) { t.pages[t.leaf2].owner = t.tdef + 1; },
     [](const HandMadeTree& t) { return RankIndex + "names page " + std::to_string(t.leaf2) + ", which belongs to another table"; }},
    {"LeavesSwapped", [](HandMadeTree& t) { t.pages[t.a].entries[0].child = t.leaf2; t.pages[t.a].tail = t.leaf1; },
     [](const HandMadeTree& t) { return RankIndex + "has a page chain that disagrees with its tree at page " + std::to_string(t.leaf2); }},
    {"StalePreviousPointer", [](HandMadeTree& t) { t.pages[t.leaf3].previous = t.leaf1; },
     [](const HandMadeTree& t) { return RankIndex + "has a page chain that disagrees with its tree at page " + std::to_string(t.leaf3); }},
    {"StaleNextPointer", [](HandMadeTree& t) { t.pages[t.leaf1].next = t.leaf3; },
     [](const HandMadeTree& t) { return RankIndex + "has a page chain that disagrees with its tree at page " + std::to_string(t.leaf2); }},
    {"LastLeafLinkedOn", [](HandMadeTree& t) { t.pages[t.leaf3].next = t.leaf1; },
     [](const HandMadeTree& t) { return RankIndex + "has a page chain that disagrees with its tree at page " + std::to_string(t.leaf3); }},
    {"LeafKeysOutOfOrder", [](HandMadeTree& t) { t.pages[t.leaf2].entries[0].key = longKey(0); },
     [](const HandMadeTree& t) { return RankIndex + "has entries out of order on page " + std::to_string(t.leaf2); }},
    {"EntriesOutOfOrderOnALeaf", [](HandMadeTree& t) { std::swap(t.pages[t.leaf3].entries[0], t.pages[t.leaf3].entries[2]); },
     [](const HandMadeTree& t) { return RankIndex + "has entries out of order on page " + std::to_string(t.leaf3); }},
    {"EqualEntriesTwice", [](HandMadeTree& t) { t.pages[t.leaf3].entries[2] = t.pages[t.leaf3].entries[1]; },
     [](const HandMadeTree& t) { return RankIndex + "has entries out of order on page " + std::to_string(t.leaf3); }},
    {"RootIsTheTableDefinition", [](HandMadeTree& t) { t.setRoot(t.tdef); },
     [](const HandMadeTree& t) { return "image.mdb: index page " + std::to_string(t.tdef) + " is not an index page"; }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Trees, IndexCursorDamage, ::testing::ValuesIn(TreeDamages),
                         [](const ::testing::TestParamInfo<TreeDamage>& param) { return param.param.name; });

} // namespace
} // namespace varzelun::jet
