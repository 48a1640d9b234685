// The warning sink (Warnings.h).
#include "jet/Warnings.h"

#include <cstdio>
#include <mutex>

namespace varzelun::jet {

namespace {
std::mutex sinkMutex;
// Built on the first call, so a warning during another file's static initialisation still finds
// it.
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> chosen;
    return chosen;
}
} // namespace

void setWarningSink(std::function<void(const std::string&)> chosen) {
    const std::lock_guard guard(sinkMutex);
    sink() = std::move(chosen);
}

void warn(const std::string& message) {
    // Held while the sink runs: calls never overlap, and a sink must not call warn() or
    // setWarningSink() itself.
    const std::lock_guard guard(sinkMutex);
    if (sink()) {
        sink()(message);
    } else {
        std::fprintf(stderr, "warning: %s\n", message.c_str());
    }
}

} // namespace varzelun::jet
