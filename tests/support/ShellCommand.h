// Runs a command line through the shell as a user would and collects its exit status and output
// (standard output and standard error together). For tests that drive varzelun-deck and mdbtools.
#pragma once

#include "support/Process.h"

#include <string>

namespace varzelun::testsupport {

struct CommandResult {
    int status = -1;
    std::string output;
};

// `argument` as one shell word, whatever characters it holds.
inline std::string shellQuoted(const std::string& argument) {
    std::string quoted = "'";
    for (const char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs `command` through /bin/sh with standard error joined to standard output.
inline CommandResult run(const std::string& command) {
    const ProcessResult result = runProcess({"/bin/sh", "-c", command + " 2>&1"});
    return {result.status, result.output};
}

inline bool haveMdbtools() {
    return run("command -v mdb-export").status == 0;
}

} // namespace varzelun::testsupport
