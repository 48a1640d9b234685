// Runs a program (no shell) with standard output and standard error kept apart: the one way the
// tests start other processes (varzelun-deck, mdbtools, the oracle, a shell for a command line).
#pragma once

#include <string>
#include <vector>

namespace varzelun::testsupport {

struct ProcessResult {
    int status = -1;
    std::string output;
    std::string error;
};

// argv[0] is looked up on PATH. A program that cannot be started gives status -1.
ProcessResult runProcess(const std::vector<std::string>& argv);

} // namespace varzelun::testsupport
