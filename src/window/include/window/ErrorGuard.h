// The one place where a handler's failure ends: every handler body runs inside guard(), which turns an
// exception into the error box and returns, so no exception reaches the front end's event loop.
#pragma once

#include "window/Prompts.h"

#include <functional>

namespace varzelun::window {

// The application title, also the caption of the error box and the start of the tray hint.
inline constexpr const char* ApplicationTitle = "Varzelun";

// Runs `body`; an exception shows the error box through `prompts` with the failure's message (a full
// stop appended when due, review::errorBoxText). Never throws.
void guard(Prompts& prompts, const std::function<void()>& body) noexcept;

} // namespace varzelun::window
