// Database::findInIndex and Database::valueAt. On a non-unique index whose entries of one key fill
// several leaves, the rows found for each key are exactly the rows a scan finds with that value, in
// index order; a batch reads each page once; valueAt follows the rows that changes remove. On a Text
// index made by the independent Jet writer (the oracle; skipped when it cannot run), keys compare as
// that writer made them: by the General sort key, so without regard to case.
#include "JetTestSupport.h"

#include "support/DeckBuilder.h"
#include "support/Oracle.h"

#include "jet/File.h"
#include "jet/IndexKey.h"
#include "jet/Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace varzelun::jet {
namespace {

using testing::openImage;

constexpr std::size_t Rows = 3000;
constexpr std::int64_t Common = 42; // every other row's rank: entries over several leaves

std::int64_t rankOf(std::size_t i) {
    return i % 2 == 0 ? Common : static_cast<std::int64_t>(i) * 10;
}

std::vector<std::uint8_t> rankedImage() {
    DatabaseWriter writer;
    writer.setCreationTime(44532.5);
    const auto ranked = writer.addTable({"ranked",
                                         {{"ID", ColumnType::Long, 0, true}, {"Rank", ColumnType::Long}},
                                         {{"PrimaryKey", "ID", true, true}, {"RankIndex", "Rank", false, false}}});
    for (std::size_t i = 0; i < Rows; ++i) {
        writer.addRow(ranked, {Cell(), Cell(rankOf(i))});
    }
    return writer.image();
}

const Index& indexNamed(const Table& table, const std::string& name) {
    const auto index =
        std::find_if(table.indexes.begin(), table.indexes.end(), [&](const Index& i) { return i.name == name; });
    if (index == table.indexes.end()) {
        throw Error("no index " + name);
    }
    return *index;
}

// The rows a scan finds whose column `column` `matches`, in the order index entries of one key take:
// by location.
template <typename Matches>
std::vector<RowLocation> scanned(const Database& db, const Table& table, std::size_t column, Matches matches) {
    std::vector<RowLocation> rows;
    for (auto cursor = db.scan(table); cursor.next();) {
        if (matches(cursor.value(column))) {
            rows.push_back(cursor.location());
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](RowLocation a, RowLocation b) { return a.page != b.page ? a.page < b.page : a.slot < b.slot; });
    return rows;
}

std::vector<std::vector<Value>> keysOf(const std::vector<Value>& values) {
    std::vector<std::vector<Value>> keys;
    for (const Value& value : values) {
        keys.push_back({value});
    }
    return keys;
}

class IndexLookup : public ::testing::Test {
protected:
    const Index& rankIndex() const { return indexNamed(m_table, "RankIndex"); }

    std::unique_ptr<Database> m_db = openImage(rankedImage());
    const Table& m_table = m_db->table("ranked");
};

TEST_F(IndexLookup, FindsTheRowsAScanFindsWithTheKey) {
    // Many rows, one row (the second, the last), none (between entries, before the first, after the last).
    const std::vector<std::int64_t> ranks = {Common, 10, 29990, 15, -5, 1'000'000};
    std::vector<Value> values;
    for (const std::int64_t rank : ranks) {
        values.push_back(Value::ofInteger(rank));
    }
    const auto found = m_db->findInIndex(m_table, rankIndex(), keysOf(values));
    ASSERT_EQ(found.size(), ranks.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        EXPECT_EQ(found[i], scanned(*m_db, m_table, 1, [&](const Value& v) { return v.integer == ranks[i]; }))
            << ranks[i];
    }
    EXPECT_EQ(found[0].size(), Rows / 2);
    EXPECT_EQ(found[1].size(), 1u);
    EXPECT_EQ(found[2].size(), 1u);
    EXPECT_TRUE(found[3].empty());
}

TEST_F(IndexLookup, KeysNoRowCanHoldFindNothing) {
    const std::vector<std::vector<Value>> keys = {{Value::ofText("42")},
                                                  {Value::ofInteger(std::int64_t{1} << 40)},
                                                  {},
                                                  {Value::ofInteger(Common), Value::null()},
                                                  {Value::null()}};
    const auto found = m_db->findInIndex(m_table, rankIndex(), keys);
    ASSERT_EQ(found.size(), keys.size());
    for (const auto& rows : found) {
        EXPECT_TRUE(rows.empty());
    }
}

TEST(IndexLookupPages, ABatchReadsEachPageOnce) {
    const auto reads = [](std::size_t lookups) {
        auto file = std::make_unique<FaultyFile>(std::make_unique<MemoryFile>(rankedImage()), 0, 0);
        FaultyFile& counted = *file;
        const auto db = Database::open(std::move(file), "image.mdb", OpenMode::ReadOnly);
        const Table& table = db->table("ranked");
        const Index& index = indexNamed(table, "RankIndex");
        const std::size_t before = counted.reads();
        const auto found = db->findInIndex(table, index, keysOf(std::vector<Value>(lookups, Value::ofInteger(Common))));
        EXPECT_EQ(found.back().size(), Rows / 2);
        return counted.reads() - before;
    };
    const std::size_t once = reads(1);
    EXPECT_EQ(reads(50), once);
    // The leaves of the key and the pages above them, not the table.
    EXPECT_LT(once, 20u);
}

TEST_F(IndexLookup, ValueAtReadsTheRowThereUntilItIsRemoved) {
    const auto found = m_db->findInIndex(m_table, rankIndex(), keysOf({Value::ofInteger(Common)}));
    ASSERT_GE(found.front().size(), 2u);
    const RowLocation where = found.front()[1];
    const auto rank = m_db->valueAt(m_table, where, 1);
    ASSERT_TRUE(rank.has_value());
    EXPECT_EQ(rank->integer, Common);

    auto change = m_db->begin();
    change.remove(m_table, where);
    change.commit();
    EXPECT_FALSE(m_db->valueAt(m_table, where, 1).has_value());
    EXPECT_FALSE(m_db->valueAt(m_table, RowLocation{where.page, 4000}, 1).has_value());
    EXPECT_FALSE(m_db->valueAt(m_table, RowLocation{1'000'000, 0}, 1).has_value());
    EXPECT_EQ(m_db->findInIndex(m_table, rankIndex(), keysOf({Value::ofInteger(Common)})).front().size(),
              found.front().size() - 1);
}

// Words equal in the General sort order but for case or trailing blanks, words apart only by marks
// that break ties (hyphen, accent), and enough of them for several leaves.
TEST(IndexLookupText, ComparesTextAsTheIndexWriterDid) {
    if (const auto reason = testsupport::oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    const std::vector<std::string> spellings = {"common", "Common", "COMMON", "common ", "co-op",
                                                "coop",   "café",   "cafe",   "CAFÉ",    "Straße"};
    std::string spec = R"({"tables":[{"name":"words","columns":[{"name":"ID","type":"autonumber"},
      {"name":"Word","type":"text","length":60}],
      "indexes":[{"name":"WordIndex","columns":["Word"]}],"rows":[)";
    for (std::size_t i = 0; i < 1000; ++i) {
        const std::string word = i % 3 == 0 ? spellings[(i / 3) % spellings.size()] : "word" + std::to_string(i);
        spec += (i == 0 ? "" : ",") + std::string("[null,\"") + word + "\"]";
    }
    spec += "]}]}";
    testsupport::TempDir dir;
    std::ofstream(dir.file("spec.json"), std::ios::binary) << spec;
    const auto created = testsupport::runOracle({"create", dir.file("words.mdb"), dir.file("spec.json")});
    ASSERT_EQ(created.status, 0) << created.output;

    const auto db = Database::open(dir.file("words.mdb"), OpenMode::ReadOnly);
    const Table& table = db->table("words");
    const std::vector<std::string> probes = {"COMMON", "common  ", "coop",    "co-op",   "Café",
                                             "CAFE",   "STRASSE",  "word998", "word999", "absent"};
    std::vector<Value> values;
    for (const auto& probe : probes) {
        values.push_back(Value::ofText(probe));
    }
    const auto found = db->findInIndex(table, indexNamed(table, "WordIndex"), keysOf(values));
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::string key = generalTextKey(probes[i]);
        EXPECT_EQ(found[i], scanned(*db, table, 1, [&](const Value& v) { return generalTextKey(v.text) == key; }))
            << probes[i];
    }
    EXPECT_EQ(found[0].size(), 4 * 34u); // four of the ten spellings, on every third row
}

} // namespace
} // namespace varzelun::jet
