// The independent Jet reader and writer (mdb-oracle.jar in the shared folder) for the index key
// tests: whether it can run, running it, and the pieces of its input and output they need.
//
//   if (const auto reason = oracleUnavailable()) { GTEST_SKIP() << *reason; }
//   const auto created = runOracle({"create", deck, spec});   // one JVM per call: batch the values
#pragma once

#include "support/Oracle.h"

#include <cstdint>
#include <map>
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

} // namespace varzelun::jet::testing
