// The message of a failure, for tests that compare what the user would read.
#pragma once

#include "jet/Error.h"

#include <functional>
#include <string>

namespace varzelun::testsupport {

// What `action` throws as varzelun::Error, or "(no error)" when it returns.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace varzelun::testsupport
