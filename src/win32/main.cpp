// Project1 on Windows, the program `varzelun.exe`: the main window TForm1 with the system's dialogs
// and tray icon, and the message loop. The program lives in the tray: closing the window only hides
// it, so the loop ends only through Exit.
//
// One program runs per user session (SingleInstance.h): a start while one runs asks it to show its
// window and ends.
#include "MainWindow.h"
#include "SingleInstance.h"
#include "WideText.h"
#include "WindowIds.h"

#include "window/ErrorGuard.h"

#include <commctrl.h>
#include <windows.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace varzelun::win32;
    SingleInstance single(SingleInstance::sessionName());
    if (!single.claim() && single.handOver(MainWindowClass))
        return 0;

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    try {
        MainWindow window(instance);
        window.show();
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (window.handleKey(message))
                continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return 0;
    } catch (const std::exception& failure) {
        ::MessageBoxW(nullptr, wide(failure.what()).c_str(), wide(varzelun::window::ApplicationTitle).c_str(),
                      MB_OK | MB_ICONERROR);
        return 1;
    }
}
