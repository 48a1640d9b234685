// The modal questions the window asks: which card database to open, where to save, whether to
// renumber, and the error box. The desktop program uses QtPrompts; tests replace them with answers given in advance.
//
// Every one of them runs a nested event loop while it is open, so timers keep ticking meanwhile.
#pragma once

#include <QString>

class QWidget;

namespace varzelun::shell {

class Prompts {
public:
    virtual ~Prompts() = default;

    // Runs the open-file dialog in `folder` with the name filter `filter`. Returns the absolute path of
    // the chosen file (which need not exist), or an empty string when the user cancels.
    virtual QString chooseFile(QWidget* parent, const QString& folder, const QString& filter) = 0;
    // Runs the save dialog (a save dialog's title and button) in `folder` with `name` as the suggested
    // file name and the name filter `filter`. Returns the absolute path typed or chosen, or an empty
    // string when the user cancels; whether to write over an existing file is the caller's question.
    virtual QString chooseSaveFile(QWidget* parent, const QString& folder, const QString& name,
                                   const QString& filter) = 0;
    // A Yes/No question with the question icon, Yes the default and No the cancel button.
    virtual bool confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The error box: caption, error icon, OK, `text` shown as plain text.
    virtual void showError(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The error box with `detail` (the engine's own message) behind a button that shows it.
    virtual void showDetailedError(QWidget* parent, const QString& caption, const QString& text,
                                   const QString& detail) = 0;
};

} // namespace varzelun::shell
