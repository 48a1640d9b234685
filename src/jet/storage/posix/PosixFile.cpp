// The file on disk through POSIX: positioned I/O, open-file-description locks, the journal beside the
// file's real path. The POSIX implementation of jet/File.h's openFile() and setAsideJournal().
#include "jet/File.h"

#include "Locks.h"
#include "jet/Warnings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace varzelun::jet {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a name created or removed in the folder of `path` durable. File systems that cannot sync a
// folder (EINVAL) keep names durable by other means.
void syncFolder(const std::string& path, const std::string& name) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        throw Error(name + ": cannot save the folder's entry to disk: " + std::strerror(errno));
    }
    const int result = ::fsync(folder);
    const int error = errno;
    ::close(folder);
    if (result != 0 && error != EINVAL) {
        throw Error(name + ": cannot save the folder's entry to disk: " + std::strerror(error));
    }
}

// The path with every symbolic link resolved, or `path` itself when that cannot be found (a folder on
// the way that cannot be searched, say): the journal lies beside the file itself, whatever name it was
// opened by, so that every name of the file finds the same journal.
std::string realPathOf(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return path;
    }
    return resolved;
}

// The journal's name in messages: by where it really is when `path` reaches the file through a
// symbolic link (`real` is not the same path written out), otherwise by the file's name.
std::string journalNameFor(const std::string& path, const std::string& real, const std::string& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    return (error || absolute == std::filesystem::path(real) ? name : real) + "-journal";
}

// What lies in the journal's place when it is not a regular file: "a FIFO", "a folder", ...
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "not a regular file";
}

NotAJournalError notAJournal(const std::string& journalName, mode_t mode) {
    return NotAJournalError(journalName + " is " + kindOf(mode));
}

// "PATH-journal-set-aside", or with ".2", ".3", ... when that name is taken.
std::string setAsideName(const std::string& journal) {
    std::string name = journal + "-set-aside";
    struct stat status {};
    for (int n = 2; ::lstat(name.c_str(), &status) == 0; ++n) {
        name = journal + "-set-aside." + std::to_string(n);
    }
    return name;
}

// Renames what lies at "REAL-journal" (REAL the file's real path), named `journalName` in messages.
std::optional<std::string> setAsideAt(const std::string& real, const std::string& journalName) {
    const std::string journal = real + "-journal";
    struct stat status {};
    if (::lstat(journal.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const std::string aside = setAsideName(journal);
    if (::rename(journal.c_str(), aside.c_str()) != 0) {
        throw Error(journalName + ": cannot rename the file: " + std::strerror(errno));
    }
    syncFolder(real, journalName);
    const auto slash = aside.rfind('/');
    return slash == std::string::npos ? aside : aside.substr(slash + 1);
}

class PosixFile : public File {
public:
    // `path` as given, `real` with its links resolved (the same for a journal).
    PosixFile(int descriptor, std::string path, std::string real, std::string name, bool writable, std::uint64_t size,
              FileAccess access = FileAccess::ReadOnly)
        : m_descriptor(descriptor), m_path(std::move(path)), m_realPath(std::move(real)), m_name(std::move(name)),
          m_journalName(journalNameFor(m_path, m_realPath, m_name)), m_writable(writable), m_size(size),
          m_access(access) {}
    ~PosixFile() override { ::close(m_descriptor); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // The size is taken again on every call: another program may have grown or cut the file.
    std::uint64_t size() const override {
        struct stat status {};
        if (::fstat(m_descriptor, &status) != 0) {
            return m_size;
        }
        return static_cast<std::uint64_t>(status.st_size);
    }

    void read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n =
                ::pread(m_descriptor, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw Error(m_name + ": cannot read the file: " + std::strerror(errno));
            }
            if (n == 0) {
                throw BadFileError(m_name + ": the file ends unexpectedly (it may be truncated)");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!m_writable) {
            throw Error(m_name + ": the file is read-only");
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(m_descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw Error(m_name + ": cannot write the file: " + std::strerror(errno));
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void startSync() override {
        if (m_writable) {
            ::sync_file_range(m_descriptor, 0, 0, SYNC_FILE_RANGE_WRITE); // advice: a failure shows in sync()
        }
    }

    void sync() override {
        if (m_writable && ::fdatasync(m_descriptor) != 0) {
            throw Error(m_name + ": cannot save the file to disk: " + std::strerror(errno));
        }
        if (m_newName) {
            syncFolder(m_realPath, m_name);
            m_newName = false;
        }
    }

    bool writable() const override { return m_writable; }
    bool readsConcurrently() const override { return true; }

    void truncate(std::uint64_t size) override {
        if (!m_writable) {
            throw Error(m_name + ": the file is read-only");
        }
        int result = 0;
        do {
            result = ::ftruncate(m_descriptor, static_cast<off_t>(size));
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            throw Error(m_name + ": cannot change the file's size: " + std::strerror(errno));
        }
    }

    // Looks before it opens, and opens without following a link or waiting for a FIFO's writer, so
    // that nothing but a regular file is ever opened as the journal (a device is not even opened);
    // fstat checks again what was opened.
    std::unique_ptr<File> openJournal(FileAccess access) override {
        const std::string path = journalPath();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return nullptr;
            }
            throw Error(m_journalName + ": cannot open the file: " + std::strerror(errno));
        }
        if (!S_ISREG(status.st_mode)) {
            throw notAJournal(m_journalName, status.st_mode);
        }
        const bool writable = access == FileAccess::ReadWrite;
        int descriptor = -1;
        do {
            descriptor =
                ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0 && errno == ENOENT) {
            return nullptr;
        }
        if (descriptor < 0 && errno == ELOOP) {
            throw notAJournal(m_journalName, S_IFLNK);
        }
        if (descriptor < 0) {
            throw Error(m_journalName + ": cannot open the file: " + std::strerror(errno));
        }
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            const mode_t mode = status.st_mode;
            ::close(descriptor);
            throw notAJournal(m_journalName, mode);
        }
        return std::make_unique<PosixFile>(descriptor, path, path, m_journalName, writable, 0);
    }

    std::unique_ptr<File> createJournal() override {
        const std::string path = journalPath();
        struct stat status {};
        const mode_t permissions = ::fstat(m_descriptor, &status) == 0 ? (status.st_mode & 0666) : 0644;
        int descriptor = -1;
        do {
            descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0 && errno == EEXIST) {
            throw Error(m_journalName + ": cannot create the file: another change's journal is in the way");
        }
        if (descriptor < 0) {
            throw Error(m_journalName + ": cannot create the file: " + std::strerror(errno));
        }
        auto journal = std::make_unique<PosixFile>(descriptor, path, path, m_journalName, true, 0);
        journal->m_newName = true;
        return journal;
    }

    void removeJournal() override {
        if (::unlink(journalPath().c_str()) != 0) {
            if (errno == ENOENT) {
                return;
            }
            throw Error(m_journalName + ": cannot remove the file: " + std::strerror(errno));
        }
        syncFolder(m_realPath, m_journalName);
    }

    std::string setAsideJournal() override { return setAsideAt(m_realPath, m_journalName).value_or(m_journalName); }

    std::string journalName() const override { return m_journalName; }

    bool setLock(LockRange range, LockKind kind) override {
        struct flock lock {};
        lock.l_type = kind == LockKind::None ? F_UNLCK : kind == LockKind::Read ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offsetOf(range));
        lock.l_len = 1;
        int result = 0;
        do {
            result = ::fcntl(m_descriptor, F_OFD_SETLK, &lock);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            return true;
        }
        if (errno == EAGAIN || errno == EACCES) {
            return false;
        }
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
            // A file system without byte-range locks (some network and user-space ones): the file is
            // used as before locks existed, and the user hears of it once.
            if (!m_lockless) {
                m_lockless = true;
                warn(m_name + ": the file system does not support locks (" + std::strerror(errno) +
                     "); make sure no other program changes the card database at the same time");
            }
            return true;
        }
        throw Error(m_name + ": cannot lock the file: " + std::strerror(errno));
    }

    bool lockedByOthers(LockRange range, LockKind kind) override {
        struct flock lock {};
        lock.l_type = kind == LockKind::Read ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offsetOf(range));
        lock.l_len = 1;
        if (::fcntl(m_descriptor, F_OFD_GETLK, &lock) != 0) {
            if (m_lockless) {
                return false;
            }
            throw Error(m_name + ": cannot look at the file's locks: " + std::strerror(errno));
        }
        return lock.l_type != F_UNLCK;
    }

    // Jet names its lock file by the name it opened the database by, which may be a link or the real
    // file: both are looked at.
    std::optional<std::string> jetLockFile() const override {
        for (const std::string* path : {&m_path, &m_realPath}) {
            const auto slash = path->rfind('/');
            const auto dot = path->rfind('.');
            const std::string stem =
                dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path->substr(0, dot) : *path;
            for (const char* suffix : {".ldb", ".laccdb"}) {
                const std::string candidate = stem + suffix;
                struct stat status {};
                if (::stat(candidate.c_str(), &status) == 0) {
                    const auto at = candidate.rfind('/');
                    return at == std::string::npos ? candidate : candidate.substr(at + 1);
                }
            }
        }
        return std::nullopt;
    }

    // One stat of the path (following links) against one fstat of the descriptor. A path that
    // cannot be looked at names no file this program can reach, which counts as gone, and so does an
    // open file that no name leads to any more.
    PathState atPath() const override {
        struct stat named {};
        struct stat open {};
        if (::stat(m_path.c_str(), &named) != 0 || ::fstat(m_descriptor, &open) != 0) {
            return PathState::Gone;
        }
        if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
            return PathState::Replaced;
        }
        return open.st_nlink == 0 ? PathState::Gone : PathState::Same;
    }

    std::unique_ptr<File> reopen() const override { return openFile(m_path, m_name, m_access); }

private:
    std::string journalPath() const { return m_realPath + "-journal"; }

    static std::uint64_t offsetOf(LockRange range) {
        switch (range) {
        case LockRange::Pending:
            return locks::Pending;
        case LockRange::Reserved:
            return locks::Reserved;
        case LockRange::Shared:
            break;
        }
        return locks::Shared;
    }

    int m_descriptor;
    std::string m_path;     // as given: what a message or a look at what the path names now goes by
    std::string m_realPath; // links resolved: where the journal and its set-aside copies lie
    std::string m_name;
    std::string m_journalName;
    bool m_writable;
    std::uint64_t m_size;
    FileAccess m_access;     // as asked for at open, for reopen()
    bool m_newName = false;  // created: the first sync also syncs the folder
    bool m_lockless = false; // the file system refused a lock as unsupported
};

} // namespace

std::unique_ptr<File> openFile(const std::string& path, const std::string& name, FileAccess access) {
    bool writable = access == FileAccess::ReadWrite;
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        throw Error(name + ": cannot open the file: " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw Error(name + ": cannot open the file: " + std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw Error(name + ": not a regular file");
    }
    return std::make_unique<PosixFile>(descriptor, path, realPathOf(path), name, writable,
                                       static_cast<std::uint64_t>(status.st_size), access);
}

std::optional<std::string> setAsideJournal(const std::string& path) {
    const std::string real = realPathOf(path);
    return setAsideAt(real, journalNameFor(path, real, path));
}

} // namespace varzelun::jet
