// The window's questions (window::Prompts) as the system's dialogs over the main window: the
// open-file dialog (GetOpenFileNameW), the Yes/No question and the error box (MessageBoxW). Each is
// modal and runs a message loop of its own, so the timers keep ticking while it is open.
#pragma once

#include "window/Prompts.h"

#include <windows.h>

#include <string>

namespace varzelun::win32 {

// The name filter of the open-file dialog, from the window library's "caption (*.mdb)": the caption
// alone, then the pattern, each closed by a zero, and a zero after the last. A filter without a
// pattern in parentheses lists every file under its caption.
std::wstring dialogFilter(const std::string& filter);

class Win32Prompts final : public window::Prompts {
public:
    explicit Win32Prompts(HWND owner) : m_owner(owner) {}

    std::string chooseFile(const std::string& folder, const std::string& filter) override;
    bool confirm(const std::string& caption, const std::string& text) override;
    void showError(const std::string& caption, const std::string& text) override;

private:
    HWND m_owner;
};

} // namespace varzelun::win32
