// runProcess on POSIX systems (see Process.h): posix_spawnp with the child's standard output and
// standard error on pipes of their own.
#include "support/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varzelun::testsupport {

namespace {

std::string drain(int descriptor) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Standard error on a pipe of its own, or on standard output's (`joined`).
ProcessResult spawn(const std::vector<std::string>& argv, bool joined) {
    ProcessResult result;
    int out[2];
    int err[2];
    // Close-on-exec, so that a child another thread starts meanwhile does not hold these pipes open
    // (the reads below would wait for it); the copies made onto 1 and 2 stay open in the child.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, joined ? out[1] : err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned == 0) {
        // Standard error is small (one line); read it after the output so neither pipe fills up first.
        result.output = drain(out[0]);
        result.error = drain(err[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    return result;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
    return spawn(argv, false);
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    ProcessResult result = spawn(argv, true);
    return {result.status, std::move(result.output)};
}

} // namespace varzelun::testsupport
