// Runs varzelun-deck (and mdbtools) as a user would and collects the exit status and the output
// (standard output and standard error together).
#pragma once

#include "support/ShellCommand.h"

#include <string>
#include <vector>

namespace varzelun::tools {

using testsupport::CommandResult;
using testsupport::haveMdbtools;
using testsupport::run;
using testsupport::shellQuoted;

// VARZELUN_DECK is the tool's path, given by the build.
inline CommandResult runDeck(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(VARZELUN_DECK);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    return run(command);
}

} // namespace varzelun::tools
