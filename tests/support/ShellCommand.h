// Runs a command line through the shell as a user would and collects its exit status and output
// (standard output and standard error together). For tests that drive varzelun-deck and mdbtools.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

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

inline bool haveMdbtools() {
    return run("command -v mdb-export").status == 0;
}

} // namespace varzelun::testsupport
