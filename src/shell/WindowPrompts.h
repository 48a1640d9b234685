// The window's questions (window::Prompts) asked through the shell's Prompts, over the main window.
#pragma once

#include "Prompts.h"

#include "window/Prompts.h"

#include <QWidget>

namespace varzelun::shell {

class WindowPrompts final : public window::Prompts {
public:
    WindowPrompts(shell::Prompts& prompts, QWidget* parent) : m_prompts(prompts), m_parent(parent) {}

    std::string chooseFile(const std::string& folder, const std::string& filter) override {
        return m_prompts.chooseFile(m_parent, QString::fromStdString(folder), QString::fromStdString(filter))
            .toStdString();
    }
    bool confirm(const std::string& caption, const std::string& text) override {
        return m_prompts.confirm(m_parent, QString::fromStdString(caption), QString::fromStdString(text));
    }
    void showError(const std::string& caption, const std::string& text) override {
        m_prompts.showError(m_parent, QString::fromStdString(caption), QString::fromStdString(text));
    }

private:
    shell::Prompts& m_prompts;
    QWidget* m_parent;
};

} // namespace varzelun::shell
