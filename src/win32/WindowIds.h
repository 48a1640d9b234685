// What other processes know of the running program's main window: its private class name, by
// which a second start finds it, the request it hands over, and the tray icon's identity and
// callback message (the end-to-end test posts the shell's notifications to it).
#pragma once

#include <windows.h>

namespace varzelun::win32 {

inline constexpr const wchar_t* MainWindowClass = L"Varzelun.TForm1";

// WM_COPYDATA's dwData of a later start's request "show the window"; the request carries no data.
inline constexpr ULONG_PTR ShowRequest = 0x5657'5348; // "VZSH"

// The tray icon: its id, and the message the shell sends the main window for it (notification
// version 4: LOWORD(lParam) is the event, HIWORD(lParam) the icon id).
inline constexpr UINT TrayIconId = 1;
inline constexpr UINT TrayCallbackMessage = WM_APP + 1;
// A request taken from another process, carried out from the message loop once its sender has its answer.
inline constexpr UINT ShowRequestedMessage = WM_APP + 2;

} // namespace varzelun::win32
