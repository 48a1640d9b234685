/*
 * Starts the jar as a child process: oracleCommand puts the java words in front of the caller's
 * arguments, and runOracle hands that list to runCommand, while oracleUnavailable looks for the
 * jar first and tries java only when it is there.
 */
#include "support/Oracle.h"

#include <filesystem>

namespace varzelun::testsupport {
namespace {

std::string jarPath() {
    return std::string(VARZELUN_SHARED_DIR) + "/oracle/mdb-oracle.jar";
}

} // namespace

std::optional<std::string> oracleUnavailable() {
    if (!std::filesystem::is_regular_file(jarPath())) {
        return "the oracle (oracle/mdb-oracle.jar under VARZELUN_SHARED_DIR) is not present";
    }
    // A status of -1 (not started) and java's own failure both count as no java.
    if (runProcess({"java", "-version"}).status != 0) {
        return "java cannot be run from here (the oracle needs a Java runtime)";
    }
    return std::nullopt;
}

CommandResult runOracle(const std::vector<std::string>& arguments) {
    return runCommand(oracleCommand(arguments));
}

std::vector<std::string> oracleCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"java", "-jar", jarPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace varzelun::testsupport
