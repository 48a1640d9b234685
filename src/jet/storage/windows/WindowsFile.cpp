// The file on disk through Win32: wide paths, positioned I/O with an offset in OVERLAPPED, LockFileEx
// on the ranges of Locks.h, the journal beside the file's real path. The Windows implementation of
// jet/File.h's openFile() and setAsideJournal().
//
// Windows has no sync of a folder: NTFS makes a name durable in its own log, so the steps that sync
// the folder on POSIX have nothing to do here.
#include "jet/File.h"

#include "Locks.h"
#include "Wide.h"
#include "jet/Warnings.h"

#include <algorithm>
#include <array>

namespace varzelun::jet {

namespace {

using windows::lastReason;
using windows::narrow;
using windows::ShareAll;
using windows::widen;

// The final path of an open handle, without the "\\?\" that the system puts before it; empty when the
// system cannot say.
std::string finalPathOf(HANDLE handle) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    buffer.resize(length);
    if (buffer.starts_with(L"\\\\?\\UNC\\")) {
        buffer.replace(0, 8, L"\\\\");
    } else if (buffer.starts_with(L"\\\\?\\")) {
        buffer.erase(0, 4);
    }
    return narrow(buffer);
}

std::string fullPathOf(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return path;
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return path;
    }
    full.resize(written);
    return narrow(full);
}

// The path with every link and junction resolved, or `path` itself when that cannot be found: the
// journal lies beside the file itself, whatever name it was opened by.
std::string realPathOf(const std::string& path) {
    const HANDLE handle =
        ::CreateFileW(widen(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return path;
    }
    std::string real = finalPathOf(handle);
    ::CloseHandle(handle);
    return real.empty() ? path : real;
}

// Whether two paths name the same place as Windows compares names: without regard to case, either
// separator.
bool samePath(const std::string& a, const std::string& b) {
    std::wstring left = widen(a);
    std::wstring right = widen(b);
    for (std::wstring* text : {&left, &right}) {
        for (wchar_t& c : *text) {
            if (c == L'/') {
                c = L'\\';
            }
        }
    }
    return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// The journal's name in messages: by where it really is when `path` reaches the file through a link,
// otherwise by the file's name.
std::string journalNameFor(const std::string& path, const std::string& real, const std::string& name) {
    return (samePath(fullPathOf(path), real) || real == path ? name : real) + "-journal";
}

// What lies at `path` when it is not a regular file, from its attributes; nullptr for a regular file.
const char* kindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "a symbolic link";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "a folder";
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return "a device";
    }
    return nullptr;
}

bool absent(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// "PATH-journal-set-aside", or with ".2", ".3", ... when that name is taken.
std::string setAsideName(const std::string& journal) {
    std::string name = journal + "-set-aside";
    for (int n = 2; ::GetFileAttributesW(widen(name).c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        name = journal + "-set-aside." + std::to_string(n);
    }
    return name;
}

// Renames what lies at "REAL-journal" (REAL the file's real path), named `journalName` in messages.
std::optional<std::string> setAsideAt(const std::string& real, const std::string& journalName) {
    const std::string journal = real + "-journal";
    if (::GetFileAttributesW(widen(journal).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    const std::string aside = setAsideName(journal);
    if (::MoveFileExW(widen(journal).c_str(), widen(aside).c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
        throw Error(journalName + ": cannot rename the file: " + lastReason());
    }
    return windows::baseName(aside);
}

// The byte range `offset` as OVERLAPPED wants it, for positioned I/O and for locks.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Which file a handle has open: its volume and its index on the volume.
struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD links = 0;
    bool known = false;
};

Identity identityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) {
        return {};
    }
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks, true};
}

// FileDispositionInfoEx (Windows 10 1607), which MinGW's headers declare only for builds that require
// that version; older systems refuse it, and the plain deletion follows.
constexpr auto DispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

bool deletePending(HANDLE handle) {
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) != 0 && info.DeletePending;
}

class WindowsFile : public File {
public:
    // `path` as given, `real` with its links resolved (the same for a journal).
    WindowsFile(HANDLE handle, std::string path, std::string real, std::string name, bool writable,
                FileAccess access = FileAccess::ReadOnly)
        : m_handle(handle), m_path(std::move(path)), m_realPath(std::move(real)), m_name(std::move(name)),
          m_journalName(journalNameFor(m_path, m_realPath, m_name)), m_writable(writable), m_access(access) {}
    ~WindowsFile() override {
        for (const LockRange range : {LockRange::Shared, LockRange::Pending, LockRange::Reserved}) {
            unlock(range);
        }
        ::CloseHandle(m_handle);
    }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    // The size is taken again on every call: another program may have grown or cut the file.
    std::uint64_t size() const override {
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(m_handle, &size) == 0) {
            return 0;
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    void read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            OVERLAPPED overlapped = at(offset + done);
            DWORD n = 0;
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
            if (::ReadFile(m_handle, out.data() + done, wanted, &n, &overlapped) == 0) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_HANDLE_EOF) {
                    throw Error(m_name + ": cannot read the file: " + windows::systemReason(error));
                }
                n = 0;
            }
            if (n == 0) {
                throw BadFileError(m_name + ": the file ends unexpectedly (it may be truncated)");
            }
            done += n;
        }
    }

    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!m_writable) {
            throw Error(m_name + ": the file is read-only");
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            OVERLAPPED overlapped = at(offset + done);
            DWORD n = 0;
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            if (::WriteFile(m_handle, bytes.data() + done, wanted, &n, &overlapped) == 0 || n == 0) {
                throw Error(m_name + ": cannot write the file: " + lastReason());
            }
            done += n;
        }
    }

    void sync() override {
        if (m_writable && ::FlushFileBuffers(m_handle) == 0) {
            throw Error(m_name + ": cannot save the file to disk: " + lastReason());
        }
    }

    bool writable() const override { return m_writable; }
    bool readsConcurrently() const override { return true; }

    void truncate(std::uint64_t size) override {
        if (!m_writable) {
            throw Error(m_name + ": the file is read-only");
        }
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (::SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &end, sizeof end) == 0) {
            throw Error(m_name + ": cannot change the file's size: " + lastReason());
        }
    }

    // Looks before it opens, and opens the name itself rather than what a link leads to, so that
    // nothing but a regular file is ever opened as the journal; what was opened is checked again.
    std::unique_ptr<File> openJournal(FileAccess access) override {
        const std::string path = journalPath();
        const std::wstring wide = widen(path);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = ::GetLastError();
            if (absent(error)) {
                return nullptr;
            }
            throw Error(m_journalName + ": cannot open the file: " + windows::systemReason(error));
        }
        if (const char* kind = kindOf(attributes)) {
            throw NotAJournalError(m_journalName + " is " + kind);
        }
        const bool writable = access == FileAccess::ReadWrite;
        const HANDLE handle =
            ::CreateFileW(wide.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, ShareAll, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (absent(error)) {
                return nullptr;
            }
            throw Error(m_journalName + ": cannot open the file: " + windows::systemReason(error));
        }
        FILE_BASIC_INFO basic{};
        if (::GetFileType(handle) != FILE_TYPE_DISK ||
            ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0 ||
            kindOf(basic.FileAttributes) != nullptr) {
            const char* kind = ::GetFileType(handle) != FILE_TYPE_DISK ? "a device" : kindOf(basic.FileAttributes);
            ::CloseHandle(handle);
            throw NotAJournalError(m_journalName + " is " + (kind != nullptr ? kind : "not a regular file"));
        }
        return std::make_unique<WindowsFile>(handle, path, path, m_journalName, writable);
    }

    std::unique_ptr<File> createJournal() override {
        const std::string path = journalPath();
        const HANDLE handle = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                throw Error(m_journalName + ": cannot create the file: another change's journal is in the way");
            }
            throw Error(m_journalName + ": cannot create the file: " + windows::systemReason(error));
        }
        return std::make_unique<WindowsFile>(handle, path, path, m_journalName, true);
    }

    // A file still open elsewhere (this change's own journal, a reader's) keeps a name that Windows
    // deletes the usual way until the last handle closes, and while that name lingers no journal can
    // be made under it. Deletion with POSIX semantics takes the name away at once; where the file
    // system cannot do that, the usual deletion follows. The journal is emptied and flushed first,
    // so that whatever the name shows meanwhile is never a journal to play back.
    void removeJournal() override {
        const HANDLE handle = ::CreateFileW(widen(journalPath()).c_str(), GENERIC_WRITE | DELETE, ShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (absent(error)) {
                return;
            }
            throw Error(m_journalName + ": cannot remove the file: " + windows::systemReason(error));
        }
        FILE_END_OF_FILE_INFO end{};
        const bool emptied = ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0 &&
                             ::FlushFileBuffers(handle) != 0;
        FILE_DISPOSITION_INFO_EX posix{};
        posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
        FILE_DISPOSITION_INFO plain{};
        plain.DeleteFile = TRUE;
        const bool removed = ::SetFileInformationByHandle(handle, DispositionInfoEx, &posix, sizeof posix) != 0 ||
                             ::SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain) != 0;
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        if (!removed || !emptied) {
            throw Error(m_journalName + ": cannot remove the file: " + windows::systemReason(error));
        }
    }

    std::string setAsideJournal() override { return setAsideAt(m_realPath, m_journalName).value_or(m_journalName); }

    std::string journalName() const override { return m_journalName; }

    // Windows locks do not change kind in place, and a failed try must leave the lock as it was: the
    // range's lock goes, the new one is tried, and when it cannot be had the old one is taken back
    // (which nobody can have kept from this file meanwhile but a writer that came in between, when
    // the file is then left without one, as the locks' state says).
    bool setLock(LockRange range, LockKind kind) override {
        LockKind& current = m_locks[index(range)];
        if (current == kind) {
            return true;
        }
        const LockKind old = current;
        unlock(range);
        if (kind == LockKind::None) {
            return true;
        }
        if (tryLock(range, kind)) {
            current = kind;
            return true;
        }
        if (old != LockKind::None && tryLock(range, old)) {
            current = old;
        }
        return false;
    }

    // Windows cannot ask who holds a lock: the lock is tried and given back. A lock this file holds
    // on the range would be in its own way, so it steps aside for the try and is taken back.
    bool lockedByOthers(LockRange range, LockKind kind) override {
        const LockKind held = m_locks[index(range)];
        if (held == LockKind::Write) {
            return false; // nobody else can hold anything there
        }
        if (held == LockKind::Read && kind == LockKind::Read) {
            return false; // a write lock of another would have kept this one away
        }
        unlock(range);
        const bool free = tryLock(range, kind);
        if (free) {
            unlockRange(range);
        }
        if (held != LockKind::None && tryLock(range, held)) {
            m_locks[index(range)] = held;
        }
        return !free;
    }

    // Jet names its lock file by the name it opened the database by, which may be a link or the real
    // file: both are looked at.
    std::optional<std::string> jetLockFile() const override {
        for (const std::string* path : {&m_path, &m_realPath}) {
            const auto slash = path->find_last_of("/\\");
            const auto dot = path->rfind('.');
            const std::string stem =
                dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path->substr(0, dot) : *path;
            for (const char* suffix : {".ldb", ".laccdb"}) {
                const std::string candidate = stem + suffix;
                if (::GetFileAttributesW(widen(candidate).c_str()) != INVALID_FILE_ATTRIBUTES) {
                    return windows::baseName(candidate);
                }
            }
        }
        return std::nullopt;
    }

    // The file the path names (links followed) against the open handle, by volume and file index. A
    // path that cannot be opened names no file this program can reach, which counts as gone, and so
    // does an open file whose deletion is pending or that no name leads to any more.
    PathState atPath() const override {
        const HANDLE named = ::CreateFileW(widen(m_path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (named == INVALID_HANDLE_VALUE) {
            return PathState::Gone;
        }
        const Identity there = identityOf(named);
        ::CloseHandle(named);
        const Identity open = identityOf(m_handle);
        if (!there.known || !open.known) {
            return PathState::Gone;
        }
        if (there.volume != open.volume || there.indexHigh != open.indexHigh || there.indexLow != open.indexLow) {
            return PathState::Replaced;
        }
        return open.links == 0 || deletePending(m_handle) ? PathState::Gone : PathState::Same;
    }

    std::unique_ptr<File> reopen() const override { return openFile(m_path, m_name, m_access); }

private:
    std::string journalPath() const { return m_realPath + "-journal"; }

    static std::size_t index(LockRange range) {
        switch (range) {
        case LockRange::Pending:
            return 0;
        case LockRange::Reserved:
            return 1;
        case LockRange::Shared:
            break;
        }
        return 2;
    }

    static std::uint64_t offsetOf(LockRange range) { return locks::Pending + index(range); }

    // One try, never waiting. A file system without byte-range locks answers that it cannot lock: the
    // file is used as before locks existed, and the user hears of it once.
    bool tryLock(LockRange range, LockKind kind) {
        OVERLAPPED overlapped = at(offsetOf(range));
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Write ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (::LockFileEx(m_handle, flags, 0, 1, 0, &overlapped) != 0) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING || error == ERROR_SHARING_VIOLATION) {
            return false;
        }
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
            if (!m_lockless) {
                m_lockless = true;
                warn(m_name + ": the file system does not support locks (" + windows::systemReason(error) +
                     "); make sure no other program changes the card database at the same time");
            }
            return true;
        }
        throw Error(m_name + ": cannot lock the file: " + windows::systemReason(error));
    }

    void unlockRange(LockRange range) {
        OVERLAPPED overlapped = at(offsetOf(range));
        ::UnlockFileEx(m_handle, 0, 1, 0, &overlapped);
    }

    void unlock(LockRange range) {
        LockKind& current = m_locks[index(range)];
        if (current != LockKind::None && !m_lockless) {
            unlockRange(range);
        }
        current = LockKind::None;
    }

    HANDLE m_handle;
    std::string m_path;     // as given: what a message or a look at what the path names now goes by
    std::string m_realPath; // links resolved: where the journal and its set-aside copies lie
    std::string m_name;
    std::string m_journalName;
    bool m_writable;
    FileAccess m_access; // as asked for at open, for reopen()
    std::array<LockKind, 3> m_locks{LockKind::None, LockKind::None, LockKind::None}; // by index()
    bool m_lockless = false; // the file system refused a lock as unsupported
};

HANDLE openHandle(const std::wstring& path, bool writable) {
    return ::CreateFileW(path.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, ShareAll, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::unique_ptr<File> openFile(const std::string& path, const std::string& name, FileAccess access) {
    const std::wstring wide = widen(path);
    bool writable = access == FileAccess::ReadWrite;
    HANDLE handle = openHandle(wide, writable);
    if (handle == INVALID_HANDLE_VALUE && writable &&
        (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_WRITE_PROTECT)) {
        writable = false;
        handle = openHandle(wide, false);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error(name + ": cannot open the file: " + lastReason());
    }
    FILE_BASIC_INFO basic{};
    if (::GetFileType(handle) != FILE_TYPE_DISK ||
        (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
         (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        ::CloseHandle(handle);
        throw Error(name + ": not a regular file");
    }
    const std::string real = finalPathOf(handle);
    return std::make_unique<WindowsFile>(handle, path, real.empty() ? path : real, name, writable, access);
}

std::optional<std::string> setAsideJournal(const std::string& path) {
    const std::string real = realPathOf(path);
    return setAsideAt(real, journalNameFor(path, real, path));
}

} // namespace varzelun::jet
