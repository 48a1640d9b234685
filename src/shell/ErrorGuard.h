// The one place where failures end: every slot body of the window runs inside guard(), which turns
// an exception into the error box and returns, so no exception ever crosses Qt's event loop (on Qt 6.4
// one that escapes a timer's slot would end the program).
#pragma once

#include "Prompts.h"

#include "window/ErrorGuard.h"

#include <functional>

namespace varzelun::shell {

// The application title, also the caption of the error box and the start of the tray hint.
using window::ApplicationTitle;

// The text of the error box for a failure's message: a full stop is appended when the last
// character's code is higher than that of "." (so not after ".", ")", "!" or a blank).
QString errorBoxText(const QString& message);

// Runs `body`; an exception shows the error box over `parent` through `prompts`. Never throws.
void guard(Prompts& prompts, QWidget* parent, const std::function<void()>& body) noexcept;

} // namespace varzelun::shell
