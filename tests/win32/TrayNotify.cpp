// tray_notify EVENT [REPORT]: posts the running program's main window the tray icon's notification
// EVENT, as the shell sends it (notification version 4), and says so on standard output and in the
// file REPORT when given (a program started on a Wine desktop has no standard output of its caller).
// Wine's shell never sends a click on a balloon; the end-to-end run sends it with this.
//
//   tray_notify balloon-click | double-click | menu | taskbar-created
//
// taskbar-created posts the shell's "TaskbarCreated" message, which tells that the task bar was made
// again (the shell also sends it while the icon is still there).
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
    const Event events[] = {{L"balloon-click", NIN_BALLOONUSERCLICK},
                            {L"double-click", WM_LBUTTONDBLCLK},
                            {L"menu", WM_CONTEXTMENU},
                            {L"taskbar-created", 0}};
    const Event* chosen = nullptr;
    for (const Event& event : events) {
        if ((argc == 2 || argc == 3) && std::wcscmp(argv[1], event.name) == 0)
            chosen = &event;
    }
    if (chosen == nullptr) {
        std::fputs("usage: tray_notify balloon-click|double-click|menu|taskbar-created [REPORT]\n", stderr);
        return 2;
    }
    const auto report = [&](const char* text, FILE* stream) {
        std::fprintf(stream, "%s %ls\n", text, chosen->name);
        if (argc == 3) {
            if (FILE* file = _wfopen(argv[2], L"w")) {
                std::fprintf(file, "%s %ls\n", text, chosen->name);
                std::fclose(file);
            }
        }
    };
    HWND window = ::FindWindowW(MainWindowClass, nullptr);
    if (window == nullptr) {
        report("no main window of the program for", stderr);
        return 1;
    }
    const BOOL posted = chosen->message == 0
                            ? ::PostMessageW(window, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0)
                            : ::PostMessageW(window, TrayCallbackMessage, 0, MAKELPARAM(chosen->message, TrayIconId));
    if (!posted) {
        report("could not post", stderr);
        return 1;
    }
    report("posted", stdout);
    return 0;
}
