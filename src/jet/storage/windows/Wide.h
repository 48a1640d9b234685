// What both files of the Windows room need: paths between UTF-8 (everywhere above the room) and
// UTF-16 (every call of the system), and the system's reason for a failure in the user's words.
#pragma once

#include <string>
#include <windows.h>

namespace varzelun::jet::windows {

// UTF-16 from UTF-8. Bytes that are not UTF-8 become U+FFFD, so that a bad name fails to open as a
// name that does not exist rather than as another file.
inline std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

inline std::string narrow(const wchar_t* text, int length) {
    if (length <= 0) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

inline std::string narrow(const std::wstring& text) {
    return narrow(text.data(), static_cast<int>(text.size()));
}

// The system's text for `error` ("Access is denied"), without its closing full stop and line end,
// as strerror() gives it on POSIX.
inline std::string systemReason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return "error " + std::to_string(error);
    }
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return narrow(text);
}

inline std::string lastReason() {
    return systemReason(::GetLastError());
}

inline bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The folder part of `path` ("." when it has none), either separator.
inline std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

// The name after the last separator.
inline std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every flag of sharing: other programs may read, write, rename and delete the file while it is open,
// as on POSIX; the programs that write it agree through the byte-range locks.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace varzelun::jet::windows
