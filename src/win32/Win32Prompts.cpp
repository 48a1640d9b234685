#include "Win32Prompts.h"

#include "WideText.h"

#include <commdlg.h>

#include <vector>

namespace varzelun::win32 {

namespace {

// Room for a long path (the system's limit for paths with the \\?\ prefix) and its closing zero.
constexpr std::size_t PathRoom = 32768;

// A box laid out in the direction of its text: an English question or message reads left to right
// with its full stop at the end, also over the right-to-left window; a Persian one right to left.
UINT direction(const std::wstring& text) {
    return startsRightToLeft(text) ? MB_RTLREADING | MB_RIGHT : 0;
}

} // namespace

std::wstring dialogFilter(const std::string& filter) {
    const std::wstring text = wide(filter);
    const std::size_t open = text.rfind(L" (");
    std::wstring caption = text;
    std::wstring pattern = L"*.*";
    if (open != std::wstring::npos && text.size() > open + 3 && text.back() == L')') {
        caption = text.substr(0, open);
        pattern = text.substr(open + 2, text.size() - open - 3);
    }
    std::wstring result = caption;
    result.push_back(L'\0');
    result += pattern;
    result.push_back(L'\0');
    result.push_back(L'\0');
    return result;
}

std::string Win32Prompts::chooseFile(const std::string& folder, const std::string& filter) {
    const std::wstring filters = dialogFilter(filter);
    const std::wstring start = wide(folder);
    std::vector<wchar_t> file(PathRoom, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    // One file; no read-only box; resizable; a typed name of a missing file is returned (opening it is
    // what fails, with its own message); the current folder follows the choice.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!::GetOpenFileNameW(&dialog))
        return {};
    return utf8(file.data());
}

bool Win32Prompts::confirm(const std::string& caption, const std::string& text) {
    const std::wstring question = wide(text);
    return ::MessageBoxW(m_owner, question.c_str(), wide(caption).c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | direction(question)) == IDYES;
}

void Win32Prompts::showError(const std::string& caption, const std::string& text) {
    const std::wstring message = wide(text);
    ::MessageBoxW(m_owner, message.c_str(), wide(caption).c_str(), MB_OK | MB_ICONERROR | direction(message));
}

} // namespace varzelun::win32
