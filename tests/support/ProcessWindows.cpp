// runProcess on Windows (see Process.h): CreateProcessW with the child's standard output and
// standard error on pipes of their own.
#include "support/Process.h"

#include <mutex>
#include <windows.h>

namespace varzelun::testsupport {

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// `argument` as the C runtime's command-line parser reads it back: quoted when it is empty or holds
// a blank or a quote, with the backslashes before a quote (or before the closing quote) doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

std::string drain(HANDLE pipe) {
    std::string text;
    char buffer[65536];
    for (DWORD n = 0; ::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
        text.append(buffer, n);
    }
    return text;
}

// Inheritable handles go to every child started while they are open: pipes are made and handed
// over one child at a time, so that no other child holds a write end open (the reads would wait
// for it).
std::mutex startingChild;

// Standard error on a pipe of its own, or on standard output's (`joined`).
ProcessResult spawn(const std::vector<std::string>& argv, bool joined) {
    ProcessResult result;
    std::wstring commandLine;
    for (const std::string& arg : argv) {
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(widen(arg));
    }
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    HANDLE input = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    {
        const std::lock_guard<std::mutex> lock(startingChild);
        if (!::CreatePipe(&outRead, &outWrite, &inheritable, 0)) {
            return result;
        }
        if (!::CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
            ::CloseHandle(outRead);
            ::CloseHandle(outWrite);
            return result;
        }
        ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
        input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                              nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = outWrite;
        startup.hStdError = joined ? outWrite : errWrite;
        // The program is looked up on PATH as the first word of the command line.
        started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                   &process);
        ::CloseHandle(outWrite);
        ::CloseHandle(errWrite);
        if (input != INVALID_HANDLE_VALUE) {
            ::CloseHandle(input);
        }
    }
    if (started) {
        // Standard error is small (one line); read it after the output so neither pipe fills up first.
        result.output = drain(outRead);
        result.error = drain(errRead);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        if (::GetExitCodeProcess(process.hProcess, &status)) {
            result.status = static_cast<int>(status);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return result;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
    return spawn(argv, false);
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    ProcessResult result = spawn(argv, true);
    return {result.status, std::move(result.output)};
}

} // namespace varzelun::testsupport
