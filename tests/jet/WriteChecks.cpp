// The outside checks of written files.
#include "WriteChecks.h"

#include "support/Csv.h"
#include "support/ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace varzelun::jet::testing {

using testsupport::run;
using testsupport::shellQuoted;

std::string oracleJar() {
    const std::string dir = sharedDir();
    if (dir.empty() || !std::filesystem::exists(dir + "/oracle/mdb-oracle.jar") || run("command -v java").status != 0) {
        return {};
    }
    return dir + "/oracle/mdb-oracle.jar";
}

std::string missingCheckers() {
    if (!testsupport::haveMdbtools()) {
        return "mdbtools (mdb-export) is not installed";
    }
    if (oracleJar().empty()) {
        return "the oracle (Java and the shared mdb-oracle.jar) is not available";
    }
    return {};
}

void createWithOracle(const std::string& path, const std::string& json) {
    const std::string spec = path + ".json";
    std::ofstream(spec) << json;
    const auto result =
        run("java -jar " + shellQuoted(oracleJar()) + " create " + shellQuoted(path) + " " + shellQuoted(spec));
    if (result.status != 0) {
        throw Error("the oracle could not create " + path + ": " + result.output);
    }
}

void expectSound(const std::string& path, const std::map<std::string, Rows>& expected) {
    SCOPED_TRACE(path);
    const auto database = Database::open(path, OpenMode::ReadOnly);
    for (const auto& [table, rows] : expected) {
        EXPECT_EQ(dumpTable(*database, table), rows) << "table " << table;
    }
    for (const std::string& table : database->tableNames()) {
        const auto exported = run("mdb-export " + shellQuoted(path) + " " + shellQuoted(table));
        EXPECT_EQ(exported.status, 0) << exported.output;
        EXPECT_EQ(testsupport::parseCsv(exported.output).size(), dumpTable(*database, table).size() + 1)
            << "mdb-export of table " << table;
    }
    const auto check = run("java -jar " + shellQuoted(oracleJar()) + " check " + shellQuoted(path));
    EXPECT_EQ(check.output, "ok\n");
    EXPECT_EQ(check.status, 0);
}

} // namespace varzelun::jet::testing
