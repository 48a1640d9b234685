#include "SingleInstance.h"

#include "WindowIds.h"

#include <sddl.h>

#include <memory>
#include <vector>

namespace varzelun::win32 {

namespace {

constexpr DWORD AnswerTimeoutMs = 5000;
// How long a later start looks for the window of a program that holds the mutex but is still starting.
constexpr int WindowTries = 100;
constexpr DWORD WindowTryMs = 50;

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The TOKEN_USER of a process's token, or empty.
std::vector<unsigned char> tokenUser(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

PSID sidOf(std::vector<unsigned char>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// True when the process that made `window` runs as this process's user.
bool sameUser(HWND window) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == 0)
        return false;
    if (processId == ::GetCurrentProcessId())
        return true;
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return false;
    std::vector<unsigned char> theirs = tokenUser(process.get());
    std::vector<unsigned char> ours = tokenUser(::GetCurrentProcess());
    return !theirs.empty() && !ours.empty() && ::EqualSid(sidOf(theirs), sidOf(ours));
}

// The first top-level window of `windowClass` that a process of this user made.
HWND findWindow(const wchar_t* windowClass) {
    for (HWND window = ::FindWindowExW(nullptr, nullptr, windowClass, nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, windowClass, nullptr)) {
        if (sameUser(window))
            return window;
    }
    return nullptr;
}

} // namespace

SingleInstance::~SingleInstance() {
    if (m_mutex != nullptr)
        ::CloseHandle(m_mutex);
}

std::wstring SingleInstance::sessionName() {
    std::wstring user;
    std::vector<unsigned char> token = tokenUser(::GetCurrentProcess());
    wchar_t* text = nullptr;
    if (!token.empty() && ::ConvertSidToStringSidW(sidOf(token), &text)) {
        user = text;
        ::LocalFree(text);
    } else {
        wchar_t name[256 + 1];
        DWORD size = static_cast<DWORD>(std::size(name));
        if (::GetUserNameW(name, &size))
            user = name;
    }
    // A backslash would name a folder of the object namespace.
    for (wchar_t& c : user) {
        if (c == L'\\')
            c = L'_';
    }
    return L"Local\\Varzelun." + user;
}

bool SingleInstance::claim() {
    if (m_mutex != nullptr)
        return true;
    m_mutex = ::CreateMutexW(nullptr, FALSE, m_name.c_str());
    if (m_mutex == nullptr)
        return true;
    return ::GetLastError() != ERROR_ALREADY_EXISTS;
}

bool SingleInstance::handOver(const wchar_t* windowClass) const {
    for (int attempt = 0; attempt < WindowTries; ++attempt) {
        if (HWND window = findWindow(windowClass)) {
            DWORD processId = 0;
            ::GetWindowThreadProcessId(window, &processId);
            // The running program may then bring its window to the front.
            ::AllowSetForegroundWindow(processId);
            // The request names its sender by a window, which the receiver traces to this process's user.
            HWND sender = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            ::GetModuleHandleW(nullptr), nullptr);
            COPYDATASTRUCT request{ShowRequest, 0, nullptr};
            DWORD_PTR answer = 0;
            const LRESULT sent = ::SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                                       reinterpret_cast<LPARAM>(&request),
                                                       SMTO_ABORTIFHUNG | SMTO_BLOCK, AnswerTimeoutMs, &answer);
            if (sender != nullptr)
                ::DestroyWindow(sender);
            return sent != 0 && answer == TRUE;
        }
        ::Sleep(WindowTryMs);
    }
    return false;
}

bool acceptRequest(HWND sender, const COPYDATASTRUCT* data) {
    if (data == nullptr || data->dwData != ShowRequest || data->cbData != 0)
        return false;
    // A request without its sender's window cannot be traced to a user.
    return sender != nullptr && sameUser(sender);
}

} // namespace varzelun::win32
