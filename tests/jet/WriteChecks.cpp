// The outside checks of written files.
#include "WriteChecks.h"

#include "jet/Writer.h"
#include "support/Csv.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace varzelun::jet::testing {

// Makes test databases and judges written ones with programs besides the project's own reader.
// missingCheckers gives the reason to skip, testing mdb-export before the oracle, so a test should
// ask it before using the checks that run them. expectSound dumps each expected table through our
// reader, compares it with the expected rows, then has asOracleDumps render that same dump to
// match the oracle's text. createWithOracle and keyedTables write files to start from, and
// findById locates a row in one.
std::string missingCheckers() {
    if (!testsupport::haveMdbtools()) {
        return "mdbtools (mdb-export) cannot be run from here";
    }
    if (const auto reason = testsupport::oracleUnavailable()) {
        return *reason;
    }
    return {};
}

void createWithOracle(const std::string& path, const std::string& json) {
    const std::string plan = path + ".json";
    // The temporary stream is destroyed at the end of this statement, so the plan is flushed and
    // closed before the oracle reads it.
    std::ofstream(plan) << json;
    const auto result = testsupport::runOracle({"create", path, plan});
    if (result.status != 0) {
        throw Error("the oracle could not create " + path + ": " + result.output);
    }
}

namespace {

// `rows` as the oracle's dump prints them: a header line, then tab-separated values, null empty,
// Yes/No as true/false, money without trailing zeros, tab, line feed, carriage return and backslash
// escaped, other control characters as \xHH.
std::string asOracleDumps(const Table& table, const Rows& rows) {
    std::string text;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        text += (i > 0 ? "\t" : "") + table.columns[i].name;
    }
    text += "\n";
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::string value = row[i] == "<null>" ? std::string() : row[i];
            if (table.columns[i].type == ColumnType::Boolean) {
                // A null, already turned into an empty string, comes out as false too.
                value = value == "1" ? "true" : "false";
            } else if (table.columns[i].type == ColumnType::Money && value.find('.') != std::string::npos) {
                // Without the point required above, "100" would be cut to "1". With it, the erase
                // stops at the point at the latest, so value is not empty when back() is called.
                value.erase(value.find_last_not_of('0') + 1); // "3.5000" is printed "3.5", "0.0000" "0"
                if (value.back() == '.') {
                    value.pop_back();
                }
            }
            text += i > 0 ? "\t" : "";
            for (const char c : value) {
                static constexpr char Hex[] = "0123456789ABCDEF";
                // Unsigned, since where char is signed a UTF-8 byte of 0x80 or more would be
                // negative, pass the < 0x20 test and index Hex out of range.
                const auto byte = static_cast<unsigned char>(c);
                if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
                    text += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
                } else if (byte < 0x20) {
                    text += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 0x0F];
                } else {
                    text += c;
                }
            }
        }
        text += "\n";
    }
    return text;
}

} // namespace

Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

void expectSound(const std::string& path, const std::map<std::string, Rows>& expected) {
    SCOPED_TRACE(path);
    const auto database = Database::open(path, OpenMode::ReadOnly);
    for (const auto& [table, rows] : expected) {
        const Rows read = dumpTable(*database, table);
        EXPECT_EQ(sorted(read), sorted(rows)) << "table " << table;
        const auto dumped = testsupport::runOracle({"dump", path, table});
        EXPECT_EQ(dumped.output, asOracleDumps(database->table(table), read)) << "the oracle's dump of " << table;
    }
    for (const std::string& table : database->tableNames()) {
        const auto exported = testsupport::runCommand({"mdb-export", path, table});
        EXPECT_EQ(exported.status, 0) << exported.output;
        // The one extra record is the header line, so an empty table still gives 1.
        EXPECT_EQ(testsupport::parseCsv(exported.output).size(), dumpTable(*database, table).size() + 1)
            << "mdb-export of table " << table;
    }
    const auto check = testsupport::runOracle({"check", path});
    EXPECT_EQ(check.output, "ok\n");
    EXPECT_EQ(check.status, 0);
}

std::string keyedTables(const std::string& path, std::int64_t rows) {
    DatabaseWriter writer;
    const std::vector<ColumnPlan> columns = {{"ID", ColumnType::Long},
                                             {"Word", ColumnType::Text, 50},
                                             {"ltime", ColumnType::Long},
                                             {"Rank", ColumnType::Long}};
    const auto book =
        writer.addTable({"book", columns, {{"PrimaryKey", "ID", true, true}, {"RankIndex", "Rank", false, false}}});
    const auto loose = writer.addTable({"loose", columns, {}});
    for (std::int64_t n = 1; n <= rows; ++n) {
        // Rows go to the two tables in turn, so both hold the same data: n = 3 adds {3, "word 3",
        // 30, 3} to each.
        for (const auto table : {book, loose}) {
            writer.addRow(table, {n, "word " + std::to_string(n), 10 * n, n});
        }
    }
    writer.save(path, SaveMode::KeepExisting);
    return path;
}

RowLocation findById(const Database& database, const Table& table, std::int64_t id) {
    // Scans rather than using an index, so it also works on a table without one, such as "loose".
    // The first match in scan order wins.
    for (auto cursor = database.scan(table); cursor.next();) {
        if (cursor.value(0) == Value::ofInteger(id)) {
            return cursor.location();
        }
    }
    throw Error("no row " + std::to_string(id));
}

} // namespace varzelun::jet::testing
