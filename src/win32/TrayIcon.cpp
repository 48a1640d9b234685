#include "TrayIcon.h"

#include "WideText.h"
#include "WindowIds.h"

#include <cwchar>

namespace varzelun::win32 {

namespace {

template <std::size_t Size> void copyInto(wchar_t (&buffer)[Size], const std::wstring& text) {
    const std::wstring cut = leftUnits(text, Size - 1);
    std::wmemcpy(buffer, cut.c_str(), cut.size() + 1);
}

} // namespace

TrayIcon::TrayIcon(HWND window, std::array<HICON, 2> images, UINT_PTR cycleTimerId)
    : m_window(window), m_images(images), m_cycle(window, cycleTimerId, [this] {
          setIconIndex(m_iconIndex + 1 < static_cast<int>(m_images.size()) ? m_iconIndex + 1 : 0);
      }) {
    m_cycle.setInterval(CycleInterval);
    add();
}

TrayIcon::~TrayIcon() {
    remove();
}

NOTIFYICONDATAW TrayIcon::data(UINT flags) const {
    NOTIFYICONDATAW result{};
    result.cbSize = sizeof(result);
    result.hWnd = m_window;
    result.uID = TrayIconId;
    result.uFlags = flags;
    result.uCallbackMessage = TrayCallbackMessage;
    result.hIcon = m_images[static_cast<std::size_t>(m_iconIndex)];
    copyInto(result.szTip, m_tip);
    return result;
}

void TrayIcon::add() {
    NOTIFYICONDATAW icon = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    // "TaskbarCreated" also comes while the icon is still there (the shell sends it at other times
    // too): adding it again then fails, and bringing it up to date tells that it is there.
    m_added = ::Shell_NotifyIconW(NIM_ADD, &icon) != FALSE || ::Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
    if (!m_added)
        return;
    icon.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &icon);
}

void TrayIcon::taskbarCreated() {
    add();
}

void TrayIcon::remove() {
    if (!m_added)
        return;
    NOTIFYICONDATAW icon = data(0);
    ::Shell_NotifyIconW(NIM_DELETE, &icon);
    m_added = false;
}

void TrayIcon::setHint(const std::string& hint) {
    m_tip = leftUnits(wide(hint), HintLimit);
    NOTIFYICONDATAW icon = data(NIF_TIP | NIF_SHOWTIP);
    ::Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void TrayIcon::setCycleIcons(bool on) {
    // Off and on again: a fresh period also when already cycling.
    m_cycle.setEnabled(false);
    if (!on)
        return;
    setIconIndex(0);
    m_cycle.setEnabled(true);
}

void TrayIcon::setIconIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return;
    m_iconIndex = index;
    NOTIFYICONDATAW icon = data(NIF_ICON);
    ::Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void TrayIcon::showBalloon(const std::string& title, const std::string& text, window::BalloonIcon kind,
                           int timeoutSeconds) {
    hideBalloon();
    if (text.empty())
        return;
    NOTIFYICONDATAW icon = data(NIF_INFO);
    copyInto(icon.szInfoTitle, leftUnits(wide(title), BalloonTitleLimit));
    copyInto(icon.szInfo, balloonLines(leftUnits(wide(text), BalloonTextLimit)));
    icon.dwInfoFlags = static_cast<DWORD>(kind);
    icon.uTimeout = static_cast<UINT>(timeoutSeconds) * 1000u;
    ::Shell_NotifyIconW(NIM_MODIFY, &icon);
}

void TrayIcon::hideBalloon() {
    // A balloon with an empty text takes a shown one away.
    NOTIFYICONDATAW icon = data(NIF_INFO);
    ::Shell_NotifyIconW(NIM_MODIFY, &icon);
}

TrayIcon::Event TrayIcon::eventOf(WPARAM, LPARAM lParam) {
    switch (LOWORD(lParam)) {
    case WM_CONTEXTMENU:
        return Event::Menu;
    case WM_LBUTTONDBLCLK:
        return Event::DoubleClick;
    case NIN_BALLOONUSERCLICK:
        return Event::BalloonClick;
    default:
        return Event::None;
    }
}

} // namespace varzelun::win32
