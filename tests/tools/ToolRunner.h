// Runs varzelun-deck (and mdbtools) as a user would and collects the exit status and the output
// (standard output and standard error together).
#pragma once

#include "support/Process.h"

#include <string>
#include <vector>

namespace varzelun::tools {

using testsupport::CommandResult;
using testsupport::haveMdbtools;
using testsupport::runCommand;

// VARZELUN_DECK is the tool's path, given by the build.
inline CommandResult runDeck(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {VARZELUN_DECK};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command);
}

} // namespace varzelun::tools
