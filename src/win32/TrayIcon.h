// The tray icon `CoolTrayIcon1` (window::Tray) through Shell_NotifyIconW, on the main window:
//
// - the icon shows image `iconIndex` of `ImageList1`, the two 16 x 16 images of the resources;
//   cycling moves to the next every 500 ms (setCycleIcons(true): image 0 at once and a fresh period);
// - the hint is cut to the 127 characters the shell holds, a balloon's title to 63 and its text to
//   255; an empty text shows no balloon;
// - the shell's notifications (TrayCallbackMessage, version 4) become events: the menu on a right
//   click, a double click, a click on a balloon;
// - when the task bar is made again ("TaskbarCreated") the icon is added again.
#pragma once

#include "Win32Timer.h"

#include "window/Tray.h"

#include <shellapi.h>
#include <windows.h>

#include <array>
#include <string>

namespace varzelun::win32 {

class TrayIcon final : public window::Tray {
public:
    static constexpr std::size_t HintLimit = 127;
    static constexpr std::size_t BalloonTitleLimit = 63;
    static constexpr std::size_t BalloonTextLimit = 255;
    static constexpr std::uint32_t CycleInterval = 500;

    enum class Event { None, Menu, DoubleClick, BalloonClick };

    // `images` are the icons of the list, owned by the caller; the icon is added at once.
    TrayIcon(HWND window, std::array<HICON, 2> images, UINT_PTR cycleTimerId);
    ~TrayIcon() override;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    bool available() const override { return m_added; }
    void setHint(const std::string& hint) override;
    void setCycleIcons(bool on) override;
    void setIconIndex(int index) override;
    void showBalloon(const std::string& title, const std::string& text, window::BalloonIcon icon,
                     int timeoutSeconds) override;
    void hideBalloon() override;

    int iconIndex() const { return m_iconIndex; }
    Win32Timer& cycleTimer() { return m_cycle; }
    // The event of a TrayCallbackMessage's parameters.
    static Event eventOf(WPARAM wParam, LPARAM lParam);
    // The task bar was made again: the icon goes back into it.
    void taskbarCreated();
    // Takes the icon out of the notification area (at the program's end).
    void remove();

private:
    NOTIFYICONDATAW data(UINT flags) const;
    void add();

    HWND m_window;
    std::array<HICON, 2> m_images;
    int m_iconIndex = 0;
    std::wstring m_tip;
    bool m_added = false;
    Win32Timer m_cycle;
};

} // namespace varzelun::win32
