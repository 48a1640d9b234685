// Index keys against the entries other writers left in index pages: every index of the shared
// reference files (Access and the independent writer made them), and a deck the independent writer
// makes with an ascending and a descending index on each kind of column.
#include "IndexPages.h"
#include "OracleSupport.h"

#include "jet/Database.h"
#include "jet/IndexKey.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varzelun::jet::testing {
namespace {

// An index with even one such column is left out of the comparison as a whole, because its key is
// made of the keys of all its columns.
bool indexable(ColumnType type) {
    return type != ColumnType::Binary && type != ColumnType::Ole && type != ColumnType::Numeric;
}

struct Comparison {
    std::size_t entries = 0;            // entries compared with our key
    std::vector<std::string> problems;  // at most a few per index
    std::vector<std::string> unchecked; // indexes on columns we do not encode
};

// Compares every entry of every index of every user table of `path` with our key of its row.
Comparison compareIndexes(const std::string& path) {
    Comparison result;
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const std::string file = std::filesystem::path(path).filename().string();
    for (const std::string& tableName : database->tableNames()) {
        const Table& table = database->table(tableName);
        // The rows come from the open database and the keys from a second reading of the same
        // file; the two are joined by the row's page and slot. The definition page tells
        // readIndexes() which table is meant.
        const std::vector<IndexEntries> indexes = readIndexes(path, table.tdefPage);
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const IndexEntries& index = indexes[i];
            const std::string where = file + " " + tableName + " index " + std::to_string(i);
            if (!std::all_of(index.types.begin(), index.types.end(), indexable)) {
                result.unchecked.push_back(where);
                continue;
            }
            std::vector<KeyColumn> columns;
            std::vector<std::size_t> positions;
            for (std::size_t c = 0; c < index.columnNumbers.size(); ++c) {
                columns.push_back({index.types[c], index.ascending[c]});
                // The index names its columns by number while the cursor wants a position in
                // table.columns, so each number is looked up. A number that no column has gives
                // table.columns.size(), which is read as null below.
                const auto column = std::find_if(table.columns.begin(), table.columns.end(), [&](const Column& col) {
                    return col.number == index.columnNumbers[c];
                });
                positions.push_back(static_cast<std::size_t>(column - table.columns.begin()));
            }
            std::size_t problems = 0;
            std::size_t rows = 0;
            auto note = [&](const std::string& problem) {
                // The count goes on after the fifth problem but no more text is kept, so one wrong
                // encoding does not fill the output with a line per row.
                if (problems++ < 5) {
                    result.problems.push_back(where + ": " + problem);
                }
            };
            for (auto cursor = database->scan(table); cursor.next();) {
                std::vector<Value> values;
                for (const std::size_t position : positions) {
                    values.push_back(position < table.columns.size() ? cursor.value(position) : Value::null());
                }
                const RowLocation at = cursor.location();
                const auto entry = index.keys.find({at.page, at.slot});
                const bool allNull =
                    std::all_of(values.begin(), values.end(), [](const Value& v) { return v.isNull(); });
                if (entry == index.keys.end()) {
                    // A row without an entry is in order in just one case: the index ignores nulls
                    // and every key column of the row is null. With two columns holding null and
                    // 5, an entry is still expected.
                    if (!(allNull && (index.flags & 0x02) != 0)) {
                        note("no entry for the row at page " + std::to_string(at.page) + " row " +
                             std::to_string(at.slot));
                    }
                    continue;
                }
                ++rows;
                const std::string ours = encodeIndexKey(columns, values);
                if (ours != entry->second) {
                    note("row " + values.front().displayText() + ": ours " + hex(ours) + ", file " +
                         hex(entry->second));
                }
            }
            // Catches entries the scan does not account for: two for one row, or one that points
            // at a row the scan does not give. If 15 rows have an entry and the index holds 16,
            // the note reads "16 entries for 15 rows".
            if (rows != index.entryCount) {
                note(std::to_string(index.entryCount) + " entries for " + std::to_string(rows) + " rows");
            }
            result.entries += rows;
        }
    }
    return result;
}

// The large reference decks repeat the small ones' kinds of rows and would only slow the test down.
constexpr std::uintmax_t LargestFileCompared = 4 * 1024 * 1024;

// Names of the Jet 4 files listed in a folder's manifest (first column: name; some column "Jet4").
std::vector<std::string> jet4Files(const std::string& folder, const std::string& manifest) {
    std::vector<std::string> names;
    // A manifest that cannot be opened yields no lines and so an empty list, which lets the caller
    // skip the test.
    std::ifstream in(folder + "/" + manifest);
    for (std::string line; std::getline(in, line);) {
        std::string lower = line;
        // The lower-case copy serves the search alone; the file name is cut from the original line
        // so that its case survives.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string name = line.substr(0, line.find('\t'));
        // The tab in the pattern asks for a later column that begins with "jet4", so a file name
        // beginning that way does not count by itself.
        if (lower.find("\tjet4") != std::string::npos && name.ends_with(".mdb")) {
            names.push_back(folder + "/" + name);
        }
    }
    return names;
}

TEST(IndexKeyPagesTest, EveryIndexOfTheReferenceFilesHoldsOurKeys) {
    const std::string shared = VARZELUN_SHARED_DIR;
    std::vector<std::string> files = jet4Files(shared + "/corpus", "MANIFEST.tsv");
    const std::vector<std::string> fixtures = jet4Files(shared + "/fixtures", "FIXTURES.tsv");
    files.insert(files.end(), fixtures.begin(), fixtures.end());
    if (files.empty()) {
        GTEST_SKIP() << "the shared reference files are not present (VARZELUN_SHARED_DIR)";
    }
    std::size_t entries = 0;
    std::size_t compared = 0;
    for (const std::string& path : files) {
        if (std::filesystem::file_size(path) > LargestFileCompared) {
            std::cout << "not compared (large; its smaller copies are): " << path << "\n";
            continue;
        }
        SCOPED_TRACE(path);
        const Comparison result = compareIndexes(path);
        for (const std::string& problem : result.problems) {
            ADD_FAILURE() << problem;
        }
        for (const std::string& index : result.unchecked) {
            std::cout << "not compared (a column type without index keys here): " << index << "\n";
        }
        entries += result.entries;
        ++compared;
    }
    std::cout << entries << " index entries of " << compared << " files compared\n";
    // Without this the test would pass when each file was too large or had no index we encode.
    EXPECT_GT(entries, 0U);
}

// Values at the edges of each type, nulls, and a few ordinary ones; row i holds the i-th of each.
std::string numbersDeckSpec() {
    // The entries are JSON text pasted into the spec as they stand, hence the quotes inside the
    // date and word strings and the bare null. The whole numbers lie where the sign or a higher
    // byte changes, such as 255 to 256, and 16777216, which is 0x01000000.
    const std::vector<std::string> longs = {"-2147483648", "-16777216", "-1",         "0",    "1",    "2",        "255",
                                            "256",         "16777216",  "2147483647", "null", "-300", "251658240"};
    const std::vector<std::string> ints = {"-32768", "-256", "-1", "0", "1", "2", "127", "128", "32767", "null", "-2"};
    const std::vector<std::string> bytes = {"0", "1", "127", "128", "254", "255", "null"};
    // Holds both zeros, the smallest subnormal 4.9e-324 with either sign, the smallest normal
    // number and the largest finite ones. With 15 entries it is the longest list and so sets the
    // number of rows.
    const std::vector<std::string> doubles = {"-1.7976931348623157e308",
                                              "-1e10",
                                              "-1.5",
                                              "-1",
                                              "-4.9e-324",
                                              "-0.0",
                                              "0",
                                              "4.9e-324",
                                              "2.2250738585072014e-308",
                                              "0.1",
                                              "1",
                                              "1.5",
                                              "3e15",
                                              "1.7976931348623157e308",
                                              "null"};
    // Includes moments just before, on and just after 1899-12-30, the day Jet counts dates from,
    // where the stored number changes sign.
    const std::vector<std::string> dates = {"\"0100-01-01 00:00:00\"", "\"1753-01-01 12:00:00\"",
                                            "\"1899-12-29 06:00:00\"", "\"1899-12-30 00:00:00\"",
                                            "\"1899-12-30 00:00:01\"", "\"1899-12-31 23:59:59\"",
                                            "\"2021-12-02 12:00:00\"", "\"2026-12-15 10:39:15\"",
                                            "\"9999-12-31 23:59:59\"", "null"};
    const std::vector<std::string> booleans = {"true", "false", "null"};
    const std::vector<std::string> words = {
        "\"co-op\"", "\"coop\"", "\"Zo\\u00eb\"", "\"\\u06a9\\u062a\\u0627\\u0628\"", "\"\"", "null", "\"it's\""};
    std::size_t rows = 0;
    for (const auto* list : {&longs, &ints, &bytes, &doubles, &dates, &booleans, &words}) {
        rows = std::max(rows, list->size());
    }
    std::ostringstream spec;
    spec << R"({"format":"V2000","tables":[{"name":"numbers","columns":[)"
         << R"({"name":"l","type":"long"},{"name":"i","type":"int"},{"name":"y","type":"byte"},)"
         << R"({"name":"d","type":"double"},{"name":"t","type":"datetime"},{"name":"b","type":"boolean"},)"
         << R"({"name":"w","type":"text","length":50}],"indexes":[)";
    // Two indexes for each of the seven columns, the minus sign asking for descending order. Each
    // ends in a comma because the index "mixed", the fifteenth, follows.
    for (const char* column : {"l", "i", "y", "d", "t", "b", "w"}) {
        spec << R"({"name":")" << column << R"(_asc","columns":[")" << column << R"("]},)";
        spec << R"({"name":")" << column << R"(_desc","columns":["-)" << column << R"("]},)";
    }
    spec << R"({"name":"mixed","columns":["-w","l","-d","t","-b","y","-i"]}],"rows":[)";
    for (std::size_t r = 0; r < rows; ++r) {
        spec << (r == 0 ? "" : ",") << "[";
        std::size_t c = 0;
        for (const auto* list : {&longs, &ints, &bytes, &doubles, &dates, &booleans, &words}) {
            // Column c starts 3 * c entries into its list and wraps at the end, so the lists do
            // not run in step: row 0 takes longs[0], ints[3], bytes[6], doubles[9], dates[2],
            // booleans[0] and words[4]. As there are as many rows as the longest list has entries,
            // every value of every list appears.
            spec << (c == 0 ? "" : ",") << (*list)[(r + 3 * c) % list->size()];
            ++c;
        }
        spec << "]";
    }
    spec << "]}]}";
    return spec.str();
}

TEST(IndexKeyPagesTest, NumbersDatesBooleansAndTextAscendingAndDescendingAsTheOracleIndexesThem) {
    if (const auto reason = oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    testsupport::TempDir dir;
    const std::string spec = dir.file("numbers.json");
    // The temporary stream is closed at the end of this statement, so the spec is written out
    // before the oracle reads it.
    std::ofstream(spec) << numbersDeckSpec();
    const auto created = runOracle({"create", dir.file("numbers.mdb"), spec});
    ASSERT_EQ(created.status, 0) << created.output;

    const Comparison result = compareIndexes(dir.file("numbers.mdb"));
    for (const std::string& problem : result.problems) {
        ADD_FAILURE() << problem;
    }
    EXPECT_TRUE(result.unchecked.empty());
    EXPECT_GE(result.entries, 15U * 15U); // 15 indexes of 15 rows
}

} // namespace
} // namespace varzelun::jet::testing
