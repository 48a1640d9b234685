// Runs a program (no shell): the one way the tests start other processes (varzelun-deck, mdbtools,
// the oracle). The same calls work in the Windows build, where a program of this machine's other
// system (a Linux program under Wine) cannot be started and counts as absent.
#pragma once

#include <string>
#include <vector>

namespace varzelun::testsupport {

struct ProcessResult {
    int status = -1;
    std::string output;
    std::string error;
};

// argv[0] is looked up on PATH. Standard input is empty (the null device), so that a program that
// asks is told no; standard output and standard error are kept apart. A program that cannot be
// started gives status -1.
ProcessResult runProcess(const std::vector<std::string>& argv);

struct CommandResult {
    int status = -1;
    std::string output;
};

// As runProcess, with standard error joined to standard output in the order they were written (as a
// shell's 2>&1 joins them).
CommandResult runCommand(const std::vector<std::string>& argv);

// Whether mdbtools can be run: mdb-export is on PATH and starts (it prints its usage). Tests that need
// it skip with "mdbtools (mdb-export) cannot be run from here" otherwise.
inline bool haveMdbtools() {
    return runProcess({"mdb-export"}).status != -1;
}

} // namespace varzelun::testsupport
