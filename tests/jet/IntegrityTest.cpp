// The engine's integrity check (jet::checkIntegrity): sound decks and the reference files have no
// findings; an index that does not match its rows (an entry left out, unless the index ignores nulls,
// a key repeated in a unique index, unless it holds a null), a tree other Jet programs cannot walk
// and a long value whose rows are gone are each found, in the words the user reads.
#include "DamagedTree.h"
#include "JetTestSupport.h"
#include "OracleSupport.h"

#include "Format.h"
#include "IndexPage.h"
#include "jet/IndexCursor.h"
#include "jet/Integrity.h"
#include "support/DeckBuilder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace varzelun::jet {
namespace {

using testing::Damage;
using testing::DamagedTree;
using testing::oracleUnavailable;
using testing::readBytes;
using testing::runOracle;
using testing::writeBytes;
using testsupport::DeckPlan;
using testsupport::TempDir;

std::vector<std::string> findingsOf(const std::string& path) {
    const auto database = Database::open(path, OpenMode::ReadOnly);
    return checkIntegrity(*database).findings();
}

// The deck's file and what the engine says of its book table, for planting damage in the bytes.
struct Deck {
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::uint32_t tdefPage = 0;
    std::size_t realIndexes = 0;
    std::uint32_t ltimeReal = 0;                      // the real index of the index on ltime
    std::vector<std::pair<RowLocation, bool>> ltimes; // each card's row, and whether its ltime is null
};

Deck writtenDeck(const std::string& path, const DeckPlan& plan) {
    Deck deck;
    deck.path = testsupport::writeDeck(path, plan);
    deck.bytes = readBytes(deck.path);
    const auto database = Database::open(deck.path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    deck.tdefPage = book.tdefPage;
    for (const Index& index : book.indexes) {
        deck.realIndexes = std::max<std::size_t>(deck.realIndexes, index.realIndex + 1);
        if (index.name == "ltime") {
            deck.ltimeReal = index.realIndex;
        }
    }
    for (auto cursor = database->scan(book); cursor.next();) {
        deck.ltimes.emplace_back(cursor.location(), cursor.isNull(book.columnIndex("ltime")));
    }
    return deck;
}

// Sets `flags` in the stored flags of the index on ltime: the definition's real index records follow
// each other, each opening with its marker.
void addLtimeFlags(Deck& deck, std::uint8_t flags) {
    namespace ri = format::realIndex;
    std::uint8_t* tdef = deck.bytes.data() + std::size_t{deck.tdefPage} * format::PageSize;
    for (std::size_t at = format::tdef::VariablePart; at + deck.realIndexes * ri::Size <= format::PageSize; ++at) {
        bool records = true;
        for (std::size_t r = 0; r < deck.realIndexes && records; ++r) {
            records = format::u32(tdef + at + r * ri::Size + ri::Marker) == ri::MarkerValue;
        }
        if (records) {
            tdef[at + deck.ltimeReal * ri::Size + ri::Flags] |= flags;
            return;
        }
    }
    FAIL() << "no real index records in the definition of book";
}

// Takes the entry of the row at `row` out of the index on ltime, whose root is a leaf.
void removeLtimeEntry(Deck& deck, RowLocation row) {
    const auto database = Database::open(deck.path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    const auto index = std::find_if(book.indexes.begin(), book.indexes.end(),
                                    [](const Index& candidate) { return candidate.name == "ltime"; });
    ASSERT_NE(index, book.indexes.end());
    const std::span page(deck.bytes.data() + std::size_t{index->rootPage} * format::PageSize, format::PageSize);
    IndexPage root = IndexPage::decode(page, index->rootPage, deck.path);
    ASSERT_TRUE(root.leaf);
    const auto entry = std::find_if(root.entries.begin(), root.entries.end(),
                                    [&](const IndexPage::Entry& candidate) { return candidate.row == row; });
    ASSERT_NE(entry, root.entries.end());
    root.entries.erase(entry);
    root.encode(page);
}

RowLocation firstNullLtime(const Deck& deck) {
    for (const auto& [row, isNull] : deck.ltimes) {
        if (isNull) {
            return row;
        }
    }
    throw std::runtime_error("no card without ltime");
}

struct IndexCase {
    std::string name;
    std::function<void(DeckPlan&)> plan;
    std::function<void(Deck&)> damage;
    std::vector<std::string> findings;
};

void PrintTo(const IndexCase& indexCase, std::ostream* out) {
    *out << indexCase.name;
}

class IndexAgainstRows : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexAgainstRows, IsFoundAsTheFileHoldsIt) {
    TempDir dir;
    auto plan = DeckPlan::basic(6);
    plan.indexedLtime = true;
    GetParam().plan(plan);
    Deck deck = writtenDeck(dir.file("deck.mdb"), plan);
    GetParam().damage(deck);
    writeBytes(deck.path, deck.bytes);
    EXPECT_EQ(findingsOf(deck.path), GetParam().findings);
}

const char* const EntryLeftOut = "The index 'ltime' of table book does not match its rows (1 rows without an entry, 0 "
                                 "entries with another key than their row's, 0 entries for no row).";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, IndexAgainstRows, ::testing::Values(
    IndexCase{"Sound", [](DeckPlan&) {}, [](Deck&) {}, {}},
    IndexCase{"EntryLeftOut", [](DeckPlan&) {}, [](Deck& d) { removeLtimeEntry(d, d.ltimes[2].first); }, {EntryLeftOut}},
    IndexCase{"NullEntryLeftOut", [](DeckPlan& p) { p.cards[3].ltime.reset(); },
              [](Deck& d) { removeLtimeEntry(d, firstNullLtime(d)); }, {EntryLeftOut}},
    IndexCase{"NullEntryLeftOutOfAnIndexIgnoringNulls", [](DeckPlan& p) { p.cards[3].ltime.reset(); },
              [](Deck& d) {
                  removeLtimeEntry(d, firstNullLtime(d));
                  addLtimeFlags(d, format::realIndex::IgnoreNullsFlag);
              }, {}},
    IndexCase{"KeyRepeatedInAUniqueIndex", [](DeckPlan& p) { p.cards[4].ltime = p.cards[1].ltime; },
              [](Deck& d) { addLtimeFlags(d, format::realIndex::UniqueFlag); },
              {"The index 'ltime' of table book is unique, but 1 of its entries repeat the key of another."}},
    IndexCase{"NullsRepeatedInAUniqueIndex", [](DeckPlan& p) { p.cards[1].ltime.reset(); p.cards[4].ltime.reset(); },
              [](Deck& d) { addLtimeFlags(d, format::realIndex::UniqueFlag); }, {}}),
    [](const auto& testCase) { return testCase.param.name; });
// clang-format on

// Of a table of thousands of rows, whose indexes are trees over many leaves: the entries are held
// against the rows in one pass by row, so a fault anywhere in the walk is found against the right row.
// The words are long enough that their keys are held by prefix and hash.
IndexPage indexPageOf(const Deck& deck, std::uint32_t number) {
    return IndexPage::decode(std::span(deck.bytes).subspan(std::size_t{number} * format::PageSize, format::PageSize),
                             number, deck.path);
}

void putIndexPage(Deck& deck, const IndexPage& page) {
    page.encode(std::span(deck.bytes).subspan(std::size_t{page.number} * format::PageSize, format::PageSize));
}

// The leaf page holding entry `n` (in walk order) of the named index of book, and the entry's place on it.
std::pair<std::uint32_t, std::size_t> entryPlace(const Deck& deck, const std::string& indexName, std::size_t n) {
    const auto database = Database::open(deck.path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    const auto index = std::find_if(book.indexes.begin(), book.indexes.end(),
                                    [&](const Index& candidate) { return candidate.name == indexName; });
    if (index == book.indexes.end()) {
        throw std::runtime_error("no index " + indexName);
    }
    auto cursor = database->walkIndex(book, *index);
    for (std::size_t i = 0; i <= n; ++i) {
        if (!cursor.next()) {
            throw std::runtime_error("index " + indexName + " has fewer entries");
        }
    }
    const IndexPage leaf = indexPageOf(deck, cursor.leafPage());
    const auto entry = std::find_if(leaf.entries.begin(), leaf.entries.end(), [&](const IndexPage::Entry& candidate) {
        return candidate.row == cursor.location();
    });
    return {leaf.number, static_cast<std::size_t>(entry - leaf.entries.begin())};
}

// Changes entry `n` of the named index through `change`, on its leaf as the file holds it.
void changeEntry(Deck& deck, const std::string& indexName, std::size_t n,
                 const std::function<void(IndexPage&, std::size_t)>& change) {
    const auto [number, at] = entryPlace(deck, indexName, n);
    IndexPage leaf = indexPageOf(deck, number);
    change(leaf, at);
    putIndexPage(deck, leaf);
}

// Gives entries `a` and `b` of the named index each other's rows: both keys then are another row's.
void swapRows(Deck& deck, const std::string& indexName, std::size_t a, std::size_t b) {
    RowLocation rowOfA;
    RowLocation rowOfB;
    changeEntry(deck, indexName, a, [&](IndexPage& leaf, std::size_t at) { rowOfA = leaf.entries[at].row; });
    changeEntry(deck, indexName, b, [&](IndexPage& leaf, std::size_t at) {
        rowOfB = leaf.entries[at].row;
        leaf.entries[at].row = rowOfA;
    });
    changeEntry(deck, indexName, a, [&](IndexPage& leaf, std::size_t at) { leaf.entries[at].row = rowOfB; });
}

std::string mismatch(const std::string& indexName, int missing, int wrong, int strays) {
    return "The index '" + indexName + "' of table book does not match its rows (" + std::to_string(missing) +
           " rows without an entry, " + std::to_string(wrong) + " entries with another key than their row's, " +
           std::to_string(strays) + " entries for no row).";
}

class IndexAgainstManyRows : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexAgainstManyRows, IsFoundAsTheFileHoldsIt) {
    TempDir dir;
    auto plan = DeckPlan::basic(3000);
    plan.indexedLtime = true;
    plan.uniqueWord = true;
    for (std::size_t i = 0; i < plan.cards.size(); ++i) {
        plan.cards[i].word = "a long word of a card, number " + std::to_string(100000 + i);
    }
    GetParam().plan(plan);
    Deck deck = writtenDeck(dir.file("deck.mdb"), plan);
    ASSERT_EQ(findingsOf(deck.path), std::vector<std::string>{});
    GetParam().damage(deck);
    writeBytes(deck.path, deck.bytes);
    EXPECT_EQ(findingsOf(deck.path), GetParam().findings);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, IndexAgainstManyRows, ::testing::Values(
    IndexCase{"EntryLeftOut", [](DeckPlan&) {},
              [](Deck& d) { changeEntry(d, "ltime", 1700, [](IndexPage& p, std::size_t at) {
                  p.entries.erase(p.entries.begin() + static_cast<std::ptrdiff_t>(at)); }); },
              {mismatch("ltime", 1, 0, 0)}},
    IndexCase{"EntryForNoRow", [](DeckPlan&) {},
              [](Deck& d) { changeEntry(d, "ltime", 2200, [](IndexPage& p, std::size_t at) {
                  p.entries[at].row.slot = 250; }); },
              {mismatch("ltime", 1, 0, 1)}},
    IndexCase{"ShortKeysOfOtherRows", [](DeckPlan&) {}, [](Deck& d) { swapRows(d, "ltime", 20, 2900); },
              {mismatch("ltime", 0, 2, 0)}},
    IndexCase{"LongKeysOfNeighbours", [](DeckPlan&) {}, [](Deck& d) { swapRows(d, "Word", 1500, 1501); },
              {mismatch("Word", 0, 2, 0)}},
    IndexCase{"KeyRepeatedInAUniqueIndex", [](DeckPlan& p) { p.cards[2800].ltime = p.cards[7].ltime; },
              [](Deck& d) { addLtimeFlags(d, format::realIndex::UniqueFlag); },
              {"The index 'ltime' of table book is unique, but 1 of its entries repeat the key of another."}}),
    [](const auto& testCase) { return testCase.param.name; });
// clang-format on

class DamagedIndexTree : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedIndexTree, IsFound) {
    TempDir dir;
    const auto deck = dir.file("deck.mdb");
    DamagedTree tree(deck);
    ASSERT_EQ(findingsOf(deck), std::vector<std::string>{});
    GetParam().plant(tree);
    tree.save();

    const auto findings = findingsOf(deck);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(
        findings[0].starts_with("The index 'ltime' of table book is damaged: " + deck + ": index 'ltime' of table"))
        << findings[0];
    if (GetParam().oracleRefuses && !oracleUnavailable()) {
        const auto oracle = runOracle({"check", deck});
        EXPECT_EQ(oracle.status, 1) << "the oracle walks it: " << oracle.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedIndexTree, ::testing::ValuesIn(testing::treeDamages()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A Memo too long for its row lives on an LVAL page; a page that no longer says so leaves the value
// unreadable, though the rows and indexes are whole.
TEST(Integrity, FindsALongValueWhosePageIsGone) {
    TempDir dir;
    auto plan = DeckPlan::basic(4);
    plan.memoTexts = true;
    plan.cards[1].meaning = std::string(3000, 'm');
    const std::string path = testsupport::writeDeck(dir.file("deck.mdb"), plan);
    ASSERT_EQ(findingsOf(path), std::vector<std::string>{});
    auto bytes = readBytes(path);
    // The pages of the meaning (its chain of LVAL rows), held compressed or as UCS-2.
    const std::string compressed(100, 'm');
    std::string ucs2;
    for (int i = 0; i < 100; ++i) {
        ucs2 += std::string("m\0", 2);
    }
    std::size_t lvalPages = 0;
    for (std::size_t page = 1; page < bytes.size() / format::PageSize; ++page) {
        std::uint8_t* at = bytes.data() + page * format::PageSize;
        const std::string_view text(reinterpret_cast<const char*>(at), format::PageSize);
        if (at[format::page::Type] == format::page::TypeData &&
            format::u32(at + format::page::Owner) == format::page::LvalOwner &&
            (text.find(compressed) != std::string_view::npos || text.find(ucs2) != std::string_view::npos)) {
            at[format::page::Owner] = 0;
            ++lvalPages;
        }
    }
    ASSERT_GE(lvalPages, 1u);
    writeBytes(path, bytes);

    const auto findings = findingsOf(path);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(
        findings[0].starts_with("Column meaning of table book holds 1 long values that cannot be read: " + path + ": "))
        << findings[0];
}

// The reference files of an independent writer hold nothing the check calls damage.
TEST(Integrity, FindsNothingInTheReferenceFiles) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) {
        GTEST_SKIP() << "no reference files in the shared folder";
    }
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shared + "/fixtures")) {
        if (entry.path().extension() != ".mdb") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(findingsOf(entry.path().string()), std::vector<std::string>{});
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

} // namespace
} // namespace varzelun::jet
