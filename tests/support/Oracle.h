// The independent Jet reader and writer (mdb-oracle.jar in the shared folder): whether it can run,
// and running it.
//
//   if (const auto reason = oracleUnavailable()) { GTEST_SKIP() << *reason; }
//   const auto ordered = runOracle({"order", deck, "book", "word"});   // one JVM per call
//   const auto keys = runProcess(oracleCommand({"keys", deck, "book", "Word"}));  // output and errors apart
#pragma once

#include "support/Process.h"

#include <optional>
#include <string>
#include <vector>

namespace varzelun::testsupport {

// Why the oracle cannot run (no jar in the shared folder, no java), or nullopt when it can.
std::optional<std::string> oracleUnavailable();

// Runs the jar with these arguments (each passed as one word); standard error joins the output.
CommandResult runOracle(const std::vector<std::string>& arguments);

// The command that runs the jar with these arguments, for runProcess.
std::vector<std::string> oracleCommand(const std::vector<std::string>& arguments);

} // namespace varzelun::testsupport
