// The independent Jet reader and writer (mdb-oracle.jar in the shared folder): whether it can run,
// and running it.
//
//   if (const auto reason = oracleUnavailable()) { GTEST_SKIP() << *reason; }
//   const auto ordered = runOracle({"order", deck, "book", "word"});   // one JVM per call
#pragma once

#include "support/ShellCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace varzelun::testsupport {

// Why the oracle cannot run (no jar in the shared folder, no java), or nullopt when it can.
std::optional<std::string> oracleUnavailable();

// Runs the jar with these arguments (each passed as one word).
CommandResult runOracle(const std::vector<std::string>& arguments);

} // namespace varzelun::testsupport
