// The modal questions the window asks: which card database to open, whether to renumber, and the
// error box. Texts are UTF-8. A front end runs its toolkit's dialogs; tests answer in advance.
//
// Every one of them keeps the front end's events flowing while it is open, so timers keep ticking.
#pragma once

#include <string>

namespace varzelun::window {

class Prompts {
public:
    virtual ~Prompts() = default;

    // Runs the open-file dialog in `folder` with the name filter `filter` ("caption (*.mdb)"). Returns
    // the absolute path of the chosen file (which need not exist), or an empty string on cancel.
    virtual std::string chooseFile(const std::string& folder, const std::string& filter) = 0;
    // A Yes/No question with the question icon, Yes the default and No the cancel button.
    virtual bool confirm(const std::string& caption, const std::string& text) = 0;
    // The error box: caption, error icon, OK, `text` shown as plain text.
    virtual void showError(const std::string& caption, const std::string& text) = 0;
};

} // namespace varzelun::window
