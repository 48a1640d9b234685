// tray_notify EVENT: posts the running program's main window the tray icon's notification EVENT, as
// the shell sends it (notification version 4), and says so on standard output. Wine's shell never
// sends a click on a balloon; the end-to-end run sends it with this.
//
//   tray_notify balloon-click | double-click | menu
//
// Exits 0 once posted, 1 when no window of the program is there, 2 for a wrong event.
#include "WindowIds.h"

#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t* argv[]) {
    using namespace varzelun::win32;
    struct Event {
        const wchar_t* name;
        UINT message;
    };
    const Event events[] = {
        {L"balloon-click", NIN_BALLOONUSERCLICK}, {L"double-click", WM_LBUTTONDBLCLK}, {L"menu", WM_CONTEXTMENU}};
    const Event* chosen = nullptr;
    for (const Event& event : events) {
        if (argc == 2 && std::wcscmp(argv[1], event.name) == 0)
            chosen = &event;
    }
    if (chosen == nullptr) {
        std::fputs("usage: tray_notify balloon-click|double-click|menu\n", stderr);
        return 2;
    }
    HWND window = ::FindWindowW(MainWindowClass, nullptr);
    if (window == nullptr) {
        std::fputs("tray_notify: the program's main window is not there\n", stderr);
        return 1;
    }
    if (!::PostMessageW(window, TrayCallbackMessage, 0, MAKELPARAM(chosen->message, TrayIconId))) {
        std::fputs("tray_notify: the notification could not be posted\n", stderr);
        return 1;
    }
    std::printf("posted %ls\n", chosen->name);
    return 0;
}
