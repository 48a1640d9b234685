// Whole-table statements come to data sets straight from the engine (JetTableModule::snapshot); they
// must give what the same statement gives through SQL, on every reference file, and stay a snapshot.
#include "JetTableModule.h"
#include "SharedFixtures.h"
#include "SqlSession.h"

#include "database/CardDatabase.h"
#include "database/Connection.h"
#include "database/DataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace varzelun::database {
namespace {

// Accepts names that can stand in a statement without quotes: "book_2" passes, while "2book", "my
// book" and an empty name do not. The casts matter because isdigit and isalnum are undefined for
// negative char values, which bytes above 0x7F can be.
bool isBareName(const std::string& name) {
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front())) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Every text of the statement's result, row by row, or the error it fails with.
std::vector<std::string> resultOf(DataSet& dataSet, const std::string& sql, const jet::Table& table) {
    std::vector<std::string> texts;
    try {
        // Reopening inside the try turns a failing statement into comparable text, so two routes
        // agree when both fail with the same message.
        dataSet.reopen(sql);
        for (int row = 0; row < dataSet.recordCount(); ++row, dataSet.next()) {
            for (const jet::Column& column : table.columns) {
                texts.push_back(dataSet.fieldText(column.name));
            }
        }
    } catch (const Error& error) {
        // Texts read before the failure stay in the list, so the point at which a statement fails
        // is compared as well as its message.
        texts.push_back(std::string("error: ") + error.what());
    }
    return texts;
}

std::vector<std::filesystem::path> referenceFiles() {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"fixtures", "corpus"}) {
        const auto path = std::filesystem::path(VARZELUN_SHARED_DIR) / folder;
        // Iterating a missing folder would throw. Skipping it lets the test run with one folder,
        // or end up with an empty list and skip.
        if (!std::filesystem::is_directory(path)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            const std::string name = entry.path().filename().string();
            // The two large decks are the same as the 10k one, only slower.
            if (entry.path().extension() == ".mdb" && name != "deck-large-100k.mdb") {
                files.push_back(entry.path());
            }
        }
    }
    // The order of directory iteration is unspecified; sorting makes failures appear in the same
    // order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(TableSnapshot, GivesWhatSqlGivesOnEveryReferenceFile) {
    const auto files = referenceFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no reference files under " VARZELUN_SHARED_DIR;
    }
    std::size_t served = 0;
    for (const auto& path : files) {
        Connection connection;
        connection.setConnectionString(std::string(ConnectionTemplate) +
                                       "Mode=Read;Data Source=" + quoteConnectionValue(path.string()));
        try {
            connection.setConnected(true);
        } catch (const Error&) {
            continue; // a Jet 3 or ACE file
        }
        DataSet direct("direct", connection);
        DataSet throughSql("sql", connection);
        // Keeping only the integer columns, and reading the others when shown, gives the same texts.
        DataSet kept("kept", connection);
        for (const std::string& name : connection.engine().tableNames()) {
            const jet::Table* table = nullptr;
            try {
                table = connection.engine().findTable(name);
            } catch (const Error&) {
            }
            if (table == nullptr || !isBareName(name)) {
                continue;
            }
            // " WHERE 1" keeps the statement from being recognised; the order is still the module's.
            std::vector<std::pair<std::string, std::string>> statements{{"SELECT * FROM " + name, " WHERE 1"}};
            std::vector<std::string> bare;
            for (const jet::Column& column : table->columns) {
                if (isBareName(column.name)) {
                    bare.push_back(column.name);
                    for (const char* direction : {" ASC", " DESC"}) {
                        statements.emplace_back("SELECT * FROM " + name, " ORDER BY " + column.name + direction);
                    }
                }
            }
            // Two terms, as the due order has: the second decides the ties of the first.
            for (std::size_t i = 0; i + 1 < bare.size(); ++i) {
                statements.emplace_back("SELECT * FROM " + name, " ORDER BY " + bare[i + 1] + " DESC, " + bare[i]);
            }
            std::vector<std::string> integers;
            for (const jet::Column& column : table->columns) {
                if (kindOf(column.type) == ColumnKind::Integer) {
                    integers.push_back(column.name);
                }
            }
            kept.keepOnly(integers.empty() ? std::string() : integers.front(), integers);
            for (const auto& [select, rest] : statements) {
                const bool sorted = rest.starts_with(" ORDER");
                const std::string plain = select + (sorted ? rest : "");
                const std::string viaSql = select + (sorted ? " WHERE 1" + rest : rest);
                const std::vector<std::string> expected = resultOf(throughSql, viaSql, *table);
                EXPECT_EQ(resultOf(direct, plain, *table), expected) << path.filename().string() << ": " << plain;
                EXPECT_EQ(resultOf(kept, plain, *table), expected)
                    << path.filename().string() << ": " << plain << ", keeping the integers";
                try {
                    served += connection.session().snapshot(plain) ? 1u : 0u;
                } catch (const Error&) {
                }
            }
        }
    }
    // Most tables have no long values and are served directly; those that have run through SQL.
    EXPECT_GT(served, 500u);
}

TEST(TableSnapshot, StaysAsReadAndTablesWithLongValuesGoThroughSql) {
    const auto basic = test::fixtureOrSkip("deck-basic.mdb");
    const auto memo = test::fixtureOrSkip("deck-memo.mdb");
    if (IsSkipped()) {
        return;
    }
    test::TemporaryCopy copy(basic);
    CardDatabase db;
    db.openCardDatabase(ConnectionTemplate, copy.path().string());
    db.QBT.reopen(DueOrderStatement);
    EXPECT_NE(db.ADOC.session().snapshot(DueOrderStatement), nullptr);
    const auto before = db.QBT.columnTexts("ltime");
    const auto ids = db.QBT.columnTexts("ID");
    std::size_t written = 0;
    db.setDueKeys(ids, 1000, written);
    db.flush();
    EXPECT_EQ(written, ids.size());
    EXPECT_EQ(db.QBT.columnTexts("ltime"), before); // the open result is a snapshot
    db.QBT.reopen(DueOrderStatement);
    EXPECT_EQ(db.QBT.fieldText("ltime"), "1000");

    CardDatabase memoDb;
    memoDb.openCardDatabase(ConnectionTemplate, memo.string());
    memoDb.QBT.reopen(DueOrderStatement);
    EXPECT_EQ(memoDb.ADOC.session().snapshot(DueOrderStatement), nullptr);
}

} // namespace
} // namespace varzelun::database
