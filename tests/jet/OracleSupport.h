// The independent Jet reader and writer (mdb-oracle.jar in the shared folder) for the index key
// tests: whether it can run, running it, and the pieces of its input and output they need.
//
//   if (const auto reason = oracleUnavailable()) { GTEST_SKIP() << *reason; }
//   const auto created = runOracle({"create", deck, spec});   // one JVM per call: batch the values
#pragma once

#include "jet/Database.h"
#include "support/Files.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varzelun::jet::testing {

using testsupport::oracleUnavailable;
using testsupport::runOracle;

// `text` as a JSON string literal, every code unit outside printable ASCII as \uXXXX (so a
// character outside the BMP is its surrogate pair, and lone surrogates can be written too).
std::string jsonString(std::u16string_view text);

// The output of `keys FILE TABLE ... ID` where the last column is a unique integer: the key bytes
// of each row with that integer, in the index's order. Throws std::runtime_error on a line it
// cannot read.
std::vector<std::pair<std::int64_t, std::string>> keyLines(const std::string& output);
// The same by the integer.
std::map<std::int64_t, std::string> keysById(const std::string& output);

// Bytes as lower-case hex, for readable failures.
std::string hex(std::string_view bytes);

// Expects the entries of the one descending index of `table` on the index pages of the oracle's file
// `path` to be, row by row, `ours(n, w)` of the row's columns n and w, and to number `rows`; the
// first 20 rows that differ fail, each named by `name(n)`.
void expectDescendingIndexKeys(const std::string& path, const std::string& table, std::size_t rows,
                               const std::function<std::string(std::int64_t n, const Value& w)>& ours,
                               const std::function<std::string(std::int64_t n)>& name);

// A suite over one table the oracle writes once for all its tests: `table` with columns n (Long)
// and w (`wordColumn`, the JSON of its type, as `"type":"memo"`), a descending index w_desc on w,
// and row n holding word(n) for n below `count`; with the oracle's ascending keys of (w, n). Each
// suite is its own `Suite` so that each keeps its own table. Tests skip without the oracle.
//
//   class MyKeys : public OracleWordsSuite<MyKeys> {
//       static void SetUpTestSuite() { makeTable("t", R"("type":"memo")", 10, word); }
//   };
template <class Suite> class OracleWordsSuite : public ::testing::Test {
protected:
    static void makeTable(const std::string& table, const std::string& wordColumn, std::size_t count,
                          const std::function<std::u16string(std::size_t)>& word) {
        if (oracleUnavailable()) {
            return;
        }
        s_dir = std::make_unique<testsupport::TempDir>();
        s_path = s_dir->file(table + ".mdb");
        std::string spec = R"({"format":"V2000","tables":[{"name":")" + table +
                           R"(","columns":[{"name":"n","type":"long"},{"name":"w",)" + wordColumn +
                           R"(}],"indexes":[{"name":"w_desc","columns":["-w"]}],"rows":[)";
        for (std::size_t n = 0; n < count; ++n) {
            spec += (n == 0 ? "[" : ",[") + std::to_string(n) + "," + jsonString(word(n)) + "]";
        }
        spec += "]}]}";
        testsupport::writeText(s_dir->file(table + ".json"), spec);
        s_created = runOracle({"create", s_path, s_dir->file(table + ".json")});
        if (s_created.status == 0) {
            s_keys = runOracle({"keys", s_path, table, "w", "n"});
        }
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        if (const auto reason = oracleUnavailable()) {
            GTEST_SKIP() << *reason;
        }
        ASSERT_EQ(s_created.status, 0) << s_created.output;
        ASSERT_EQ(s_keys.status, 0) << s_keys.output.substr(0, 2000);
    }

    static inline std::unique_ptr<testsupport::TempDir> s_dir;
    static inline std::string s_path; // the oracle's file
    static inline testsupport::CommandResult s_created;
    static inline testsupport::CommandResult s_keys;
};

} // namespace varzelun::jet::testing
