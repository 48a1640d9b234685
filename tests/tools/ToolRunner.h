// Runs varzelun-deck (and mdbtools) as a user would and collects the exit status and the output
// (standard output and standard error together).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace varzelun::tools {

struct CommandResult {
    int status = -1;
    std::string output;
};

inline std::string shellQuoted(const std::string& argument) {
    std::string quoted = "'";
    for (const char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline CommandResult run(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 65536> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        result.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// VARZELUN_DECK is the tool's path, given by the build.
inline CommandResult runDeck(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(VARZELUN_DECK);
    for (const auto& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    return run(command);
}

inline bool haveMdbtools() {
    return run("command -v mdb-export").status == 0;
}

} // namespace varzelun::tools
