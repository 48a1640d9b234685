#include "window/ErrorGuard.h"

#include "review/Messages.h"

#include <exception>
#include <string>

namespace varzelun::window {

void guard(Prompts& prompts, const std::function<void()>& body) noexcept {
    std::string message;
    try {
        body();
        return;
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "Unknown failure";
    }
    try {
        prompts.showError(ApplicationTitle, review::errorBoxText(message));
    } catch (...) {
        // Nothing is left to report with; the program carries on with the next event.
    }
}

} // namespace varzelun::window
