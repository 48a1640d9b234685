// One program per user session. The first process owns a named mutex in the session's namespace
// ("Local\Varzelun.<the user's SID>", so other users' sessions and other users on this one are not
// affected); a later start finds the running program's main window by its private class name and
// hands it its request (WM_COPYDATA, ShowRequest), then ends.
//
//   SingleInstance instance(SingleInstance::sessionName());
//   if (!instance.claim() && instance.handOver(MainWindowClass))
//       return 0;
//
// The receiving window answers only requests from processes of its own user (acceptRequest).
#pragma once

#include <windows.h>

#include <string>

namespace varzelun::win32 {

class SingleInstance {
public:
    explicit SingleInstance(std::wstring name) : m_name(std::move(name)) {}
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // "Local\Varzelun.<SID>", the SID of the process's user (its name when the SID cannot be read).
    static std::wstring sessionName();

    // Creates or opens the mutex; true when no other process (or object) held it already. When the
    // mutex cannot be made at all, the process runs on its own: true.
    bool claim();
    // Asks the main window of class `windowClass` (of this user) to show itself; true when it
    // answered that it took the request. Waits a few seconds for a window that is still being made.
    bool handOver(const wchar_t* windowClass) const;

private:
    std::wstring m_name;
    HANDLE m_mutex = nullptr;
};

// For the receiving window's WM_COPYDATA: true when `data` is a show request from `sender`'s
// process and that process runs as the same user as this one.
bool acceptRequest(HWND sender, const COPYDATASTRUCT* data);

} // namespace varzelun::win32
