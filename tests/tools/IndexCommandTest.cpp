// varzelun-deck index against the independent reference: for every index of every table of every
// reference file (and of copies given extra indexes by the reference's own writer), the entries we
// walk must be the reference's `keys` for the index's columns: the same key bytes in the same order,
// each naming a row with the same column texts. Rows with equal keys may come in any order, so
// their texts are compared as multisets.
//
// `keys` prints the bytes of an ascending index. For a descending column the stored bytes are the
// complement of the ascending ones (a text also gains a final 00 byte), so the expected entries are
// rebuilt column by column and sorted again; that needs each column's bytes to be found in the
// ascending key, which holds for fixed-width types anywhere and for a text as the last column.
#include "ToolRunner.h"
#include "support/DeckBuilder.h"
#include "support/Oracle.h"
#include "support/Process.h"
#include "support/Strings.h"

#include "Format.h"
#include "jet/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace varzelun::tools {
namespace {

using testsupport::lines;

using testsupport::oracleCommand;
using testsupport::oracleUnavailable;
using testsupport::runProcess;

const std::string SharedDir = VARZELUN_SHARED_DIR;

struct IndexCase {
    std::string name; // test name
    std::string file; // relative to the shared folder
    // Indexes added to a copy first: `addindex` arguments after FILE.
    std::vector<std::vector<std::string>> added;
};

void PrintTo(const IndexCase& c, std::ostream* out) {
    *out << c.file;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Every reference file of the Jet 4 format, from the two listings, and two copies with added indexes
// (which skip, saying why, when the shared folder is absent).
std::vector<IndexCase> referenceCases() {
    std::vector<IndexCase> cases;
    const auto listed = [&](const std::string& listing, const std::string& folder, bool jet4Only) {
        std::ifstream in(SharedDir + "/" + folder + "/" + listing);
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            const auto fields = splitTabs(line);
            if (fields.size() < 3 || (jet4Only && fields[2].rfind("JET4", 0) != 0)) {
                continue;
            }
            std::string name = fields[0];
            std::replace_if(
                name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
            cases.push_back({name, folder + "/" + fields[0], {}});
        }
    };
    listed("FIXTURES.tsv", "fixtures", false);
    listed("MANIFEST.tsv", "corpus", true);
    // Indexes a user may add: text keys over many leaves, descending and mixed directions, texts
    // with line breaks.
    cases.push_back(
        {"deck_large_10k_with_word_indexes",
         "fixtures/deck-large-10k.mdb",
         {{"book", "WordAsc", "Word"}, {"book", "WordDesc", "-Word"}, {"book", "Mixed", "ltime", "-Word"}}});
    cases.push_back(
        {"deck_basic_with_text_indexes",
         "fixtures/deck-basic.mdb",
         {{"book", "Antonym", "antonym"}, {"book", "LtimeDesc", "-ltime"}, {"book", "Pair", "-ltime", "Word"}}});
    return cases;
}

std::optional<std::size_t> fixedKeyWidth(jet::ColumnType type) {
    switch (type) {
    case jet::ColumnType::Byte:
        return 1;
    case jet::ColumnType::Integer:
        return 2;
    case jet::ColumnType::Long:
    case jet::ColumnType::Single:
        return 4;
    case jet::ColumnType::Double:
    case jet::ColumnType::DateTime:
    case jet::ColumnType::Money:
        return 8;
    default:
        return std::nullopt;
    }
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += Digits[b >> 4];
        hex += Digits[b & 0x0F];
    }
    return hex;
}

// The stored key of an index with these columns, from the ascending key `keys` printed; nullopt
// when the columns cannot be told apart.
std::optional<std::vector<std::uint8_t>> storedKey(const std::vector<std::uint8_t>& ascending,
                                                   const std::vector<const jet::Column*>& columns,
                                                   const std::vector<bool>& ascendingColumns) {
    if (std::all_of(ascendingColumns.begin(), ascendingColumns.end(), [](bool a) { return a; })) {
        return ascending;
    }
    std::vector<std::uint8_t> stored;
    std::size_t at = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (at >= ascending.size()) {
            return std::nullopt;
        }
        const bool null = ascending[at] == 0x00;
        const bool text = columns[i]->type == jet::ColumnType::Text || columns[i]->type == jet::ColumnType::Memo;
        std::size_t width = 1;
        if (!null) {
            if (text && i + 1 == columns.size()) {
                width = ascending.size() - at;
            } else if (const auto fixed = fixedKeyWidth(columns[i]->type)) {
                width = 1 + *fixed;
            } else {
                return std::nullopt;
            }
        }
        if (at + width > ascending.size()) {
            return std::nullopt;
        }
        for (std::size_t b = at; b < at + width; ++b) {
            stored.push_back(ascendingColumns[i] ? ascending[b] : static_cast<std::uint8_t>(~ascending[b]));
        }
        if (!ascendingColumns[i] && text && !null) {
            stored.push_back(0x00);
        }
        at += width;
    }
    return at == ascending.size() ? std::optional(stored) : std::nullopt;
}

// Runs of equal keys, each with the sorted texts of its rows.
using KeyRuns = std::vector<std::pair<std::string, std::vector<std::string>>>;

KeyRuns runsOf(std::vector<std::pair<std::string, std::string>> entries) {
    KeyRuns runs;
    for (auto& [key, texts] : entries) {
        if (runs.empty() || runs.back().first != key) {
            runs.push_back({key, {}});
        }
        runs.back().second.push_back(std::move(texts));
    }
    for (auto& run : runs) {
        std::sort(run.second.begin(), run.second.end());
    }
    return runs;
}

class IndexCommandAgreement : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexCommandAgreement, MatchesTheReferenceKeys) {
    const IndexCase& c = GetParam();
    if (!std::filesystem::exists(SharedDir + "/" + c.file)) {
        GTEST_SKIP() << "the shared reference files are absent (" << SharedDir << ")";
    }
    if (const auto reason = oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    testsupport::TempDir dir;
    std::string path = SharedDir + "/" + c.file;
    if (!c.added.empty()) {
        const std::string copy = dir.file("copy.mdb");
        std::filesystem::copy_file(path, copy);
        path = copy;
        for (const auto& arguments : c.added) {
            std::vector<std::string> addindex = {"addindex", path};
            addindex.insert(addindex.end(), arguments.begin(), arguments.end());
            const auto added = runProcess(oracleCommand(addindex));
            ASSERT_EQ(added.status, 0) << added.error;
        }
    }

    const auto database = jet::Database::open(path, jet::OpenMode::ReadOnly);
    std::map<std::string, std::string> keysByColumns; // one reference call per table and column list
    std::size_t compared = 0;
    for (const std::string& tableName : database->tableNames()) {
        const jet::Table& table = database->table(tableName);
        for (const jet::Index& index : table.indexes) {
            if (index.name.empty()) {
                continue;
            }
            SCOPED_TRACE(tableName + "." + index.name);
            std::vector<const jet::Column*> columns;
            for (const std::string& name : index.columns) {
                ASSERT_TRUE(table.findColumn(name)) << "an index on a deleted column";
                columns.push_back(&table.columns[*table.findColumn(name)]);
            }
            std::vector<std::string> keysArguments = {"keys", path, tableName};
            keysArguments.insert(keysArguments.end(), index.columns.begin(), index.columns.end());
            std::string columnList = tableName;
            for (const std::string& name : index.columns) {
                columnList += "\t" + name;
            }
            // An empty table needs no reference: its indexes must be empty.
            if (!database->scan(table).next()) {
                keysByColumns[columnList] = "";
            }
            if (!keysByColumns.contains(columnList)) {
                const auto keys = runProcess(oracleCommand(keysArguments));
                ASSERT_EQ(keys.status, 0) << keys.error;
                keysByColumns[columnList] = keys.output;
            }
            const std::string& reference = keysByColumns[columnList];

            std::vector<std::pair<std::string, std::string>> expected;
            for (const std::string& line : lines(reference)) {
                if (line.empty()) {
                    continue;
                }
                auto fields = splitTabs(line);
                fields.resize(1 + columns.size());
                const auto key = storedKey(fromHex(fields[0]), columns, index.ascending);
                if (!key) {
                    GTEST_SKIP() << "cannot tell the columns of index " << index.name << " apart in its key bytes";
                }
                // An index that ignores nulls holds no entry for a row whose columns are all null.
                const bool allNull =
                    key->size() == columns.size() &&
                    std::all_of(key->begin(), key->end(), [](std::uint8_t b) { return b == 0x00 || b == 0xFF; });
                if ((index.flags & jet::format::realIndex::IgnoreNullsFlag) != 0 && allNull) {
                    continue;
                }
                std::string texts;
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    std::string text = fields[1 + i];
                    // The reference writes date/time values with a T between date and time.
                    if (columns[i]->type == jet::ColumnType::DateTime && text.size() > 10 && text[10] == 'T') {
                        text[10] = ' ';
                    }
                    texts += (i > 0 ? "\t" : "") + text;
                }
                expected.emplace_back(toHex(*key), texts);
            }
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return fromHex(a.first) < fromHex(b.first); });

            const auto ours = runProcess({VARZELUN_DECK, "index", path, tableName, index.name});
            ASSERT_EQ(ours.status, 0) << ours.error;
            std::vector<std::pair<std::string, std::string>> walked;
            for (const std::string& line : lines(ours.output)) {
                const std::size_t keyEnd = line.find('\t');
                const std::size_t rowEnd = line.find('\t', keyEnd + 1);
                ASSERT_NE(rowEnd, std::string::npos) << line;
                walked.emplace_back(line.substr(0, keyEnd), line.substr(rowEnd + 1));
            }
            EXPECT_EQ(walked.size(), expected.size());
            const KeyRuns want = runsOf(expected);
            const KeyRuns got = runsOf(walked);
            ASSERT_EQ(got.size(), want.size()) << "distinct keys";
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i], want[i]) << "the " << i + 1 << "th distinct key";
            }
            ++compared;
        }
    }
    std::printf("compared %zu indexes of %s\n", compared, c.file.c_str());
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, IndexCommandAgreement, ::testing::ValuesIn(referenceCases()),
                         [](const ::testing::TestParamInfo<IndexCase>& param) { return param.param.name; });

// A deck of the project's own writer with an index on ltime: rows 1-4 hold ltime 5, -1, null, 5.
class IndexCommand : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::DeckPlan plan = testsupport::DeckPlan::basic(4);
        plan.indexedLtime = true;
        plan.cards[0].ltime = 5;
        plan.cards[1].ltime = -1;
        plan.cards[2].ltime = std::nullopt;
        plan.cards[3].ltime = 5;
        m_path = testsupport::writeDeck(m_dir.file("deck.mdb"), plan);
    }
    // Where the scan finds each card, by ID: "page:slot".
    std::map<std::int64_t, std::string> locations() const {
        const auto database = jet::Database::open(m_path, jet::OpenMode::ReadOnly);
        const jet::Table& book = database->table("book");
        std::map<std::int64_t, std::string> where;
        for (auto cursor = database->scan(book); cursor.next();) {
            where[cursor.value(book.columnIndex("ID")).integer] =
                std::to_string(cursor.location().page) + ":" + std::to_string(cursor.location().slot);
        }
        return where;
    }
    // Overwrites bytes of the file at `offset`.
    void patch(std::size_t offset, const std::vector<std::uint8_t>& bytes) const {
        std::fstream file(m_path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::uint32_t ltimeRoot() const {
        const auto database = jet::Database::open(m_path, jet::OpenMode::ReadOnly);
        for (const jet::Index& index : database->table("book").indexes) {
            if (index.name == "ltime") {
                return index.rootPage;
            }
        }
        return 0;
    }

    testsupport::TempDir m_dir;
    std::string m_path;
};

TEST_F(IndexCommand, PrintsKeyRowAndTextsInKeyOrder) {
    const auto where = locations();
    const auto result = runProcess({VARZELUN_DECK, "index", m_path, "BOOK", "LTIME"});
    ASSERT_EQ(result.status, 0) << result.error;
    const std::string twin = where.at(1) < where.at(4) ? where.at(1) + "\t5\n7f80000005\t" + where.at(4)
                                                       : where.at(4) + "\t5\n7f80000005\t" + where.at(1);
    EXPECT_EQ(result.output, "00\t" + where.at(3) + "\t\n" +               // null first
                                 "7f7fffffff\t" + where.at(2) + "\t-1\n" + // then -1
                                 "7f80000005\t" + twin + "\t5\n");         // equal keys by row
    EXPECT_EQ(result.error, "");
}

TEST_F(IndexCommand, RefusesWhatItCannotShow) {
    const std::uint32_t root = ltimeRoot();
    ASSERT_NE(root, 0u);
    struct Failure {
        std::vector<std::string> arguments;
        int status;
        std::string error; // first line
    };
    const Failure failures[] = {
        {{"index", m_path, "book"}, 2, "varzelun-deck: missing arguments"},
        {{"index", m_path, "cards", "ltime"}, 1, "varzelun-deck: " + m_path + ": no table 'cards'"},
        {{"index", m_path, "book", "due"}, 1, "varzelun-deck: " + m_path + ": table 'book' has no index 'due'"},
    };
    for (const Failure& failure : failures) {
        std::vector<std::string> argv = {VARZELUN_DECK};
        argv.insert(argv.end(), failure.arguments.begin(), failure.arguments.end());
        const auto result = runProcess(argv);
        EXPECT_EQ(result.status, failure.status) << failure.error;
        EXPECT_EQ(result.error.substr(0, result.error.find('\n')), failure.error);
    }

    // The first entry names row 200 of its page, which does not exist.
    const std::size_t firstEntry =
        static_cast<std::size_t>(root) * jet::format::PageSize + jet::format::indexPage::Entries;
    std::ifstream in(m_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(firstEntry + 1)); // after the null key's one byte: 3-byte page, row
    std::uint8_t page[3];
    in.read(reinterpret_cast<char*>(page), 3);
    in.close();
    patch(firstEntry + 4, {200});
    auto result = runProcess({VARZELUN_DECK, "index", m_path, "book", "ltime"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error, "varzelun-deck: " + m_path + ": index 'ltime' of table 'book' names page " +
                                std::to_string((page[0] << 16) | (page[1] << 8) | page[2]) +
                                " row 200, which holds no row of the table\n");
    EXPECT_EQ(result.output, "");

    patch(static_cast<std::size_t>(root) * jet::format::PageSize, {jet::format::page::TypeData});
    result = runProcess({VARZELUN_DECK, "index", m_path, "book", "ltime"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error,
              "varzelun-deck: " + m_path + ": index page " + std::to_string(root) + " is not an index page\n");
}

// Texts with a TAB, a backslash and a line break in an index made by the reference writer.
TEST(IndexCommandTexts, AreEscaped) {
    if (const auto reason = oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    testsupport::TempDir dir;
    const std::string tables = dir.file("tables.json");
    std::ofstream(tables) << R"({"tables": [{"name": "t",
        "columns": [{"name": "ID", "type": "long"}, {"name": "Word", "type": "text", "length": 50}],
        "indexes": [{"name": "Word", "columns": ["Word"]}],
        "rows": [[1, "a\tb"], [2, "back\\slash"], [3, "two\r\nlines"], [4, null]]}]})";
    const std::string path = dir.file("texts.mdb");
    const auto created = runProcess(oracleCommand({"create", path, tables}));
    ASSERT_EQ(created.status, 0) << created.error;
    const auto result = runProcess({VARZELUN_DECK, "index", path, "t", "Word"});
    ASSERT_EQ(result.status, 0) << result.error;
    std::vector<std::string> texts;
    for (const std::string& line : lines(result.output)) {
        texts.push_back(line.substr(line.find('\t', line.find('\t') + 1) + 1));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"", "a\\tb", "back\\\\slash", "two\\r\\nlines"}));
}

} // namespace
} // namespace varzelun::tools
