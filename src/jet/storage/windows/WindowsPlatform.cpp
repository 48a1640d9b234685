// jet/Platform.h through Win32.
#include "jet/Platform.h"

#include "Wide.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <io.h>
#include <utility>

namespace varzelun::jet::platform {

namespace {

using windows::lastReason;
using windows::ShareAll;
using windows::widen;

// Carries out file creation, durable writing, renaming, file stamps, console detection and page
// reservation through Win32 calls. To put new content under a name, createBeside opens a temporary
// next to the target and gives its handle to a WindowsNewFile; once that is written, synced and
// closed, placeFile moves it to the final name. The object owns the handle but does not delete the
// file, so an abandoned temporary stays until removeFile is called on its path. Failed writing,
// creating and placing throw Error, while stampOf answers with an empty stamp and reservePages
// with null.
class WindowsNewFile : public NewFile {
public:
    WindowsNewFile(HANDLE handle, std::string path, std::string target)
        : m_handle(handle), m_path(std::move(path)), m_target(std::move(target)) {}
    ~WindowsNewFile() override {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    WindowsNewFile(const WindowsNewFile&) = delete;
    WindowsNewFile& operator=(const WindowsNewFile&) = delete;

    const std::string& path() const override { return m_path; }

    void write(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            // WriteFile takes a 32-bit count, so larger spans go out in pieces of at most 1 GiB; a
            // 3 GiB span needs at least three rounds.
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            // A successful call that wrote nothing counts as a failure too, since the loop would
            // otherwise never advance.
            if (::WriteFile(m_handle, bytes.data() + done, wanted, &written, nullptr) == 0 || written == 0) {
                fail();
            }
            done += written;
        }
    }

    void sync() override {
        if (::FlushFileBuffers(m_handle) == 0) {
            fail();
        }
    }

    void close() override {
        // The member is cleared before the result is tested, so when a failing close throws, the
        // destructor does not close the same handle again.
        if (::CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) == 0) {
            fail();
        }
    }

private:
    [[noreturn]] void fail() const { throw Error("Cannot write " + m_target + ": " + lastReason()); }

    HANDLE m_handle;
    std::string m_path;
    std::string m_target;
};

// Seconds and nanoseconds since 1970 from a FILETIME (100 ns since 1601).
std::pair<std::int64_t, std::int64_t> unixTime(FILETIME time) {
    constexpr std::int64_t From1601 = 11644473600LL * 10000000LL;
    const std::int64_t ticks =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) - From1601;
    std::int64_t seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    // Division truncates toward zero, so a time before 1970 must borrow a second: -1 tick gives 0
    // and -1, which becomes second -1 and 9999999 ticks, or 999999900 ns.
    if (rest < 0) {
        --seconds;
        rest += 10000000;
    }
    return {seconds, rest * 100};
}

} // namespace

bool exists(const std::string& path) {
    return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void removeFile(const std::string& path) noexcept {
    ::DeleteFileW(widen(path).c_str());
}

FileStamp stampOf(const std::string& path) {
    // Backup semantics let the call open a directory as well as a file.
    const HANDLE handle = ::CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) {
        return {};
    }
    const auto [seconds, nanoseconds] = unixTime(info.ftLastWriteTime);
    return {true,
            info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
            seconds,
            nanoseconds};
}

std::unique_ptr<NewFile> createBeside(const std::string& target) {
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    // Only a name already taken leads to the next number; any other error ends the search at once.
    // For target "a" in process 42 the names run from "a.~42-0.tmp" to "a.~42-99.tmp".
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = target + ".~" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
        // CREATE_NEW fails on an existing name, so a leftover or foreign file is not overwritten.
        handle = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        error = ::GetLastError();
        if (handle != INVALID_HANDLE_VALUE || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error("Cannot create a file in " + windows::folderOf(target) + ": " + windows::systemReason(error));
    }
    return std::make_unique<WindowsNewFile>(handle, std::move(path), target);
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING gives the name only while it is free; with
// MOVEFILE_WRITE_THROUGH it returns once the new name is on disk.
void placeFile(const std::string& temporary, const std::string& path, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(widen(temporary).c_str(), widen(path).c_str(), flags) == 0) {
        const DWORD error = ::GetLastError();
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
            throw Error(path + " already exists");
        }
        throw Error("Cannot write " + path + ": " + windows::systemReason(error));
    }
}

std::tm localNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_s(&local, &now);
    return local;
}

// A console, not merely a character device (the NUL device is one too, and _isatty says yes to it).
bool isTerminal(Stream stream) {
    const HANDLE handle = ::GetStdHandle(stream == Stream::Input ? STD_INPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0 &&
           ::_isatty(::_fileno(stream == Stream::Input ? stdin : stderr)) != 0;
}

// VirtualAlloc aligns to the allocation granularity (64 KB) only: a larger alignment is had by finding
// a free run long enough, giving it back and taking the aligned part of it, again when another thread
// took the place meanwhile.
void* reservePages(std::size_t bytes, std::size_t alignment) noexcept {
    // An unsigned sum that wraps comes out smaller than its operand; such a request is refused.
    if (bytes + alignment < bytes) {
        return nullptr;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        void* raw = ::VirtualAlloc(nullptr, bytes + alignment, MEM_RESERVE, PAGE_NOACCESS);
        if (raw == nullptr) {
            return nullptr;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        // The mask needs a power-of-two alignment. With start 0x30000 and alignment 0x100000 the
        // result is 0x100000; it lies less than one alignment past start, so the block fits the
        // run just probed.
        const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
        ::VirtualFree(raw, 0, MEM_RELEASE);
        if (void* block =
                ::VirtualAlloc(reinterpret_cast<void*>(aligned), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) {
            return block;
        }
    }
    return nullptr;
}

// MEM_RELEASE demands size 0 and the exact base address reservePages returned, hence the ignored
// size.
void releasePages(void* data, std::size_t) noexcept {
    ::VirtualFree(data, 0, MEM_RELEASE);
}

} // namespace varzelun::jet::platform
