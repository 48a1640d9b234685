// Runs a command line through /bin/sh as a user would, for the few tests that need a shell's
// redirections; POSIX systems only. Programs are started through support/Process.h everywhere else.
#pragma once

#include "support/Process.h"

#include <string>

namespace varzelun::testsupport {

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
    return runCommand({"/bin/sh", "-c", command + " 2>&1"});
}

} // namespace varzelun::testsupport
