// Index pages that lose their last entry, on deletes and on updates of indexed columns: the page
// leaves its tree (its neighbours linked to each other, its parent's entry gone, an emptied parent
// gone in turn, the root left as an empty leaf) and is freed. Each case fills table book (Word and
// ltime, with an index on ltime, a unique index on Word and a descending (ltime, Word) index), then
// empties whole key ranges commit by commit; after every commit our reader, the oracle's dump and
// mdb-export give the rows, the oracle's check and our strict walk accept every index, each index's
// usage map holds exactly its tree's pages, and every page that left a tree is zeroed and free.
#include "OracleSupport.h"
#include "WriteChecks.h"

#include "Format.h"
#include "IndexPage.h"
#include "jet/IndexCursor.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace varzelun::jet {
namespace {

using namespace testing;

// The pages of the B-tree rooted at `root`, level by level from the root, each level in key order.
std::vector<std::vector<std::uint32_t>> treeLevels(const std::vector<std::uint8_t>& file, std::uint32_t root) {
    std::vector<std::vector<std::uint32_t>> levels = {{root}};
    for (;;) {
        std::vector<std::uint32_t> below;
        for (const std::uint32_t number : levels.back()) {
            const std::span<const std::uint8_t> bytes(file.data() + std::size_t{number} * format::PageSize,
                                                      format::PageSize);
            for (const std::uint32_t child : IndexPage::decode(bytes, number, "deck").children()) {
                below.push_back(child);
            }
        }
        if (below.empty()) {
            return levels;
        }
        if (levels.size() > 32) {
            throw std::runtime_error("index tree at page " + std::to_string(root) + " has a loop");
        }
        levels.push_back(std::move(below));
    }
}

// The bit of `page` in the usage map that the row pointer `pointer` names, read from the file's
// bytes; nullopt when the map does not cover the page.
std::optional<bool> mapBit(const std::vector<std::uint8_t>& file, std::uint32_t pointer, std::uint32_t page) {
    const std::uint8_t* home = file.data() + std::size_t{format::pointerPage(pointer)} * format::PageSize;
    const std::size_t row = format::pointerRow(pointer);
    const std::size_t start = format::u16(home + format::page::RowOffsets + 2 * row) & format::page::OffsetMask;
    const std::size_t end =
        row == 0 ? format::PageSize
                 : format::u16(home + format::page::RowOffsets + 2 * (row - 1)) & format::page::OffsetMask;
    const std::uint8_t* map = home + start;
    const auto bit = [](const std::uint8_t* bitmap, std::size_t n) { return ((bitmap[n / 8] >> (n % 8)) & 1) != 0; };
    if (map[0] == format::usageMap::Inline) {
        const std::uint32_t first = format::u32(map + format::usageMap::InlineStart);
        if (page < first || page - first >= 8 * (end - start - format::usageMap::InlineBitmap)) {
            return std::nullopt;
        }
        return bit(map + format::usageMap::InlineBitmap, page - first);
    }
    const std::size_t slot = page / format::usageMap::PagesPerBitmapPage;
    if (1 + 4 * slot + 4 > end - start) {
        return std::nullopt;
    }
    const std::uint32_t bitmapPage = format::u32(map + 1 + 4 * slot);
    if (bitmapPage == 0) {
        return false;
    }
    return bit(file.data() + std::size_t{bitmapPage} * format::PageSize + format::usageMap::BitmapPageHeader,
               page % format::usageMap::PagesPerBitmapPage);
}

constexpr std::uint32_t GlobalMap = 1u << 8; // page 1, row 0: a set bit means free

// Words of `length` characters: random letters, then the number `n`, so that no two are alike.
std::string makeWord(std::mt19937& random, std::size_t length, std::size_t n) {
    const std::string number = std::to_string(n);
    std::string word;
    while (word.size() + number.size() < length) {
        word += static_cast<char>('a' + random() % 26);
    }
    return word + number;
}

// Table book of the oracle's deck and what it holds, as the writes go.
class Book {
public:
    explicit Book(const std::string& path)
        : m_path(path), m_database(Database::open(path, OpenMode::ReadWrite)), m_table(m_database->table("book")) {
        m_rows = dumpTable(*m_database, "book");
        for (auto cursor = m_database->scan(m_table); cursor.next();) {
            m_where.push_back(cursor.location());
        }
        for (const auto& row : m_rows) {
            m_nextId = std::max<std::int64_t>(m_nextId, std::stoll(row[0]) + 1);
        }
    }

    Database& database() { return *m_database; }
    const Table& table() const { return m_table; }
    const Rows& rows() const { return m_rows; }

    void insert(Database::Change& change, const std::string& word, std::int64_t ltime) {
        m_where.push_back(change.insert(m_table, {Value::null(), Value::ofText(word), Value::ofInteger(ltime)}));
        m_rows.push_back({std::to_string(m_nextId++), word, std::to_string(ltime)});
    }
    // Deletes every row for which `drop(word, ltime)` holds.
    void removeIf(Database::Change& change, const std::function<bool(const std::string&, std::int64_t)>& drop) {
        for (std::size_t i = m_rows.size(); i-- > 0;) {
            if (drop(m_rows[i][1], std::stoll(m_rows[i][2]))) {
                change.remove(m_table, m_where[i]);
                m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
                m_where.erase(m_where.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // Gives every row the ltime `renumber(old ltime)`.
    void setLtimes(Database::Change& change, const std::function<std::int64_t(std::int64_t)>& renumber) {
        const std::size_t ltime = m_table.columnIndex("ltime");
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const std::int64_t value = renumber(std::stoll(m_rows[i][2]));
            change.update(m_table, m_where[i], ltime, Value::ofInteger(value));
            m_rows[i][2] = std::to_string(value);
        }
    }

private:
    std::string m_path;
    std::unique_ptr<Database> m_database;
    const Table& m_table;
    Rows m_rows;
    std::vector<RowLocation> m_where; // of each row of m_rows
    std::int64_t m_nextId = 1;
};

using Commit = std::function<void(Book&, Database::Change&, std::mt19937&)>;

struct EmptyPagesCase {
    const char* name;
    unsigned seed;
    std::size_t oracleRows; // stored by the oracle before it builds the indexes: the trees are its own
    std::size_t ourRows;    // inserted by the engine in the first commit, ltime 0, 10, 20, ...
    std::size_t wordLength; // longer words: fewer entries a page, more levels
    bool intermediatePagesLeave;
    std::vector<Commit> commits; // after that
    friend void PrintTo(const EmptyPagesCase& c, std::ostream* out) { *out << c.name; }
};

Commit removeLtimes(std::int64_t from, std::int64_t to) {
    return [=](Book& book, Database::Change& change, std::mt19937&) {
        book.removeIf(change, [&](const std::string&, std::int64_t ltime) { return ltime >= from && ltime < to; });
    };
}

// Deletes the rows of the first `share` percent of the words in key order.
Commit removeLowestWords(std::size_t share) {
    return [=](Book& book, Database::Change& change, std::mt19937&) {
        std::vector<std::string> words;
        for (const auto& row : book.rows()) {
            words.push_back(row[1]);
        }
        std::sort(words.begin(), words.end());
        const std::string bound = words[words.size() * share / 100];
        book.removeIf(change, [&](const std::string& word, std::int64_t) { return word < bound; });
    };
}

Commit removeShare(unsigned percent) {
    return [=](Book& book, Database::Change& change, std::mt19937& random) {
        book.removeIf(change, [&](const std::string&, std::int64_t) { return random() % 100 < percent; });
    };
}

Commit removeAll() {
    return [](Book& book, Database::Change& change, std::mt19937&) {
        book.removeIf(change, [](const std::string&, std::int64_t) { return true; });
    };
}

Commit shiftLtimes(std::int64_t by) {
    return [=](Book& book, Database::Change& change, std::mt19937&) {
        book.setLtimes(change, [=](std::int64_t ltime) { return ltime + by; });
    };
}

Commit insertRows(std::size_t count, std::size_t length) {
    return [=](Book& book, Database::Change& change, std::mt19937& random) {
        for (std::size_t i = 0; i < count; ++i) {
            book.insert(change, makeWord(random, length, 900000 + i), static_cast<std::int64_t>(random() % 5000));
        }
    };
}

std::string deckSpec(const EmptyPagesCase& c, std::mt19937& random) {
    std::string json = R"({"tables":[{"name":"book","columns":[{"name":"ID","type":"autonumber"},
      {"name":"Word","type":"text","length":)" +
                       std::to_string(c.wordLength) + R"(},{"name":"ltime","type":"long"}],"rows":[)";
    for (std::size_t i = 0; i < c.oracleRows; ++i) {
        json += (i > 0 ? ",[null,\"" : "[null,\"") + makeWord(random, c.wordLength, i) + "\"," +
                std::to_string(10 * i) + "]";
    }
    return json + "]}]}";
}

class IndexEmptyPages : public ::testing::TestWithParam<EmptyPagesCase> {
protected:
    void SetUp() override {
        if (const std::string missing = missingCheckers(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }

    // The pages of every index tree of book now, each with whether it is a leaf; and the checks of
    // the trees themselves.
    std::map<std::uint32_t, bool> checkTrees(const std::string& path, std::size_t rows) {
        const auto file = readBytes(path);
        const auto database = Database::open(path, OpenMode::ReadOnly);
        const Table& book = database->table("book");
        std::map<std::uint32_t, bool> pages;
        for (const Index& index : book.indexes) {
            std::size_t entries = 0;
            auto cursor = database->walkIndex(book, index);
            cursor.requireSoundTree();
            EXPECT_NO_THROW(while (cursor.next()) { ++entries; }) << index.name;
            EXPECT_EQ(entries, rows) << index.name;

            const auto levels = treeLevels(file, index.rootPage);
            std::set<std::uint32_t> tree;
            for (std::size_t level = 0; level < levels.size(); ++level) {
                for (const std::uint32_t page : levels[level]) {
                    tree.insert(page);
                    pages[page] = level + 1 == levels.size();
                }
            }
            std::set<std::uint32_t> mapped;
            for (std::uint32_t page = 1; page < file.size() / format::PageSize; ++page) {
                if (mapBit(file, index.usageMap, page) == true) {
                    mapped.insert(page);
                }
            }
            EXPECT_EQ(mapped, tree) << "the usage map of index " << index.name;
        }
        return pages;
    }

    testsupport::TempDir m_dir;
};

TEST_P(IndexEmptyPages, LeaveTheTreeAndAreFreed) {
    const EmptyPagesCase& c = GetParam();
    std::mt19937 random(c.seed);
    const std::string path = m_dir.file("deck.mdb");
    createWithOracle(path, deckSpec(c, random));
    for (const std::vector<std::string>& index :
         {std::vector<std::string>{"ltime", "ltime"}, {"WordOnce+unique", "Word"}, {"due", "-ltime", "-Word"}}) {
        std::vector<std::string> arguments = {"addindex", path, "book"};
        arguments.insert(arguments.end(), index.begin(), index.end());
        const auto added = runOracle(arguments);
        ASSERT_EQ(added.status, 0) << added.output;
    }
    std::vector<Commit> commits = c.commits;
    commits.insert(commits.begin(), [&](Book& book, Database::Change& change, std::mt19937& r) {
        for (std::size_t i = 0; i < c.ourRows; ++i) {
            book.insert(change, makeWord(r, c.wordLength, c.oracleRows + i), static_cast<std::int64_t>(10 * i));
        }
    });
    Book book(path);
    std::map<std::uint32_t, bool> before = checkTrees(path, book.rows().size());
    std::size_t leavesLeft = 0;
    std::size_t intermediatesLeft = 0;
    for (std::size_t n = 0; n < commits.size(); ++n) {
        SCOPED_TRACE("commit " + std::to_string(n));
        auto change = book.database().begin();
        commits[n](book, change, random);
        change.commit();
        expectSound(path, {{"book", book.rows()}});
        const auto after = checkTrees(path, book.rows().size());
        const auto file = readBytes(path);
        for (const auto& [page, leaf] : before) {
            if (after.contains(page)) {
                continue;
            }
            (leaf ? leavesLeft : intermediatesLeft) += 1;
            const auto bytes = file.begin() + static_cast<std::ptrdiff_t>(std::size_t{page} * format::PageSize);
            EXPECT_TRUE(std::all_of(bytes, bytes + format::PageSize, [](std::uint8_t b) { return b == 0; }))
                << "page " << page << " left its tree but keeps its bytes";
            EXPECT_NE(mapBit(file, GlobalMap, page), false) << "page " << page << " left its tree but is not free";
        }
        before = after;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_GT(leavesLeft, 0u);
    if (c.intermediatePagesLeave) {
        EXPECT_GT(intermediatesLeft, 0u);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, IndexEmptyPages, ::testing::Values(
    // Runs of ltime, then a random half, then every ltime moved past the others: whole leaves empty.
    EmptyPagesCase{"LeavesOfOurTrees", 11, 3, 1500, 20, false,
                   {removeLtimes(3000, 9000), removeShare(50), shiftLtimes(1000000), insertRows(200, 20)}},
    // Trees of three levels: the lower words go, intermediate pages with them; then every row goes,
    // leaving each root an empty leaf, and the trees grow again.
    EmptyPagesCase{"IntermediatePagesOfOurTrees", 12, 3, 3000, 100, true,
                   {removeLowestWords(75), shiftLtimes(-1000000), removeAll(), insertRows(300, 100)}},
    // Trees the oracle built, whose intermediate pages end in tails.
    EmptyPagesCase{"TreesOfTheOracle", 13, 2500, 0, 120, true,
                   {removeLtimes(5000, 15000), shiftLtimes(5000000), removeShare(80), removeAll()}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::jet
