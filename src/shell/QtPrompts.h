// The real modal dialogs of the desktop program: Qt's own file dialog and message boxes.
#pragma once

#include "Prompts.h"

namespace varzelun::shell {

class QtPrompts final : public Prompts {
public:
    QString chooseFile(QWidget* parent, const QString& folder, const QString& filter) override;
    QString chooseSaveFile(QWidget* parent, const QString& folder, const QString& name, const QString& filter) override;
    bool confirm(QWidget* parent, const QString& caption, const QString& text) override;
    void showError(QWidget* parent, const QString& caption, const QString& text) override;
    void showDetailedError(QWidget* parent, const QString& caption, const QString& text,
                           const QString& detail) override;
};

} // namespace varzelun::shell
