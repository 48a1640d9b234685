// jet/Platform.h through POSIX (and Linux's renameat2, sync_file_range and transparent huge pages).
#include "jet/Platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varzelun::jet::platform {

namespace {

std::string systemReason(int error) {
    return std::strerror(error);
}

// The root keeps its slash, since cutting at index 0 would leave an empty path: "/a.mdb" gives
// "/", "db/a.mdb" gives "db" and "a.mdb" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Owns the descriptor, but not the file's name: destroying the object closes the file and leaves
// it on disk, so removing or placing it is up to the caller.
class PosixNewFile : public NewFile {
public:
    PosixNewFile(int descriptor, std::string path, std::string target)
        : m_descriptor(descriptor), m_path(std::move(path)), m_target(std::move(target)) {}
    ~PosixNewFile() override {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    PosixNewFile(const PosixNewFile&) = delete;
    PosixNewFile& operator=(const PosixNewFile&) = delete;

    const std::string& path() const override { return m_path; }

    void write(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto written = ::write(m_descriptor, bytes.data() + done, bytes.size() - done);
            // A write may take fewer bytes than asked, so each pass goes on from `done` until the
            // whole span is out.
            if (written < 0) {
                // A signal arrived before anything was written; the same range is tried again.
                if (errno == EINTR) {
                    continue;
                }
                fail();
            }
            done += static_cast<std::size_t>(written);
        }
    }

    void sync() override {
        if (::fsync(m_descriptor) != 0) {
            fail();
        }
    }

    void close() override {
        // The member becomes -1 before the result is known, so that after a failed close the
        // destructor does not close the same number again, which another open may have been given
        // by then.
        if (::close(std::exchange(m_descriptor, -1)) != 0) {
            fail();
        }
    }

private:
    // Reads errno, so it has to follow the failed call directly. The message names the target, not
    // the temporary file.
    [[noreturn]] void fail() const { throw Error("Cannot write " + m_target + ": " + systemReason(errno)); }

    int m_descriptor;
    std::string m_path;
    std::string m_target;
};

} // namespace

// Follows links, so a link that leads nowhere counts as absent.
bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

void removeFile(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

FileStamp stampOf(const std::string& path) {
    struct stat info {};
    // Any failure of stat, not just a missing file, ends in the default stamp.
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    // Device and inode tell a file put in its place from the same one; size and modification time
    // show a change within it.
    return {true,
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// The new file lies in the target's own folder because a rename cannot cross file systems.
std::unique_ptr<NewFile> createBeside(const std::string& target) {
    std::string path;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For target "a.mdb" in process 4211 the first try is "a.mdb.~4211-0.tmp", the next
        // "a.mdb.~4211-1.tmp".
        path = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // O_EXCL makes the open fail on a name already taken, even by a link, so no existing file
        // is written over. The umask narrows 0666.
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another number; other errors would come back each time.
        if (descriptor >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        throw Error("Cannot create a file in " + folderOf(target) + ": " + systemReason(errno));
    }
    return std::make_unique<PosixNewFile>(descriptor, std::move(path), target);
}

// Where the file system cannot rename without replacing (renameat2 refused as EINVAL or ENOSYS), a
// hard link gives the name only while it is free, and the temporary name goes after.
void placeFile(const std::string& temporary, const std::string& path, bool replace) {
    if (replace) {
        // Rename swaps the name in one step: a reader finds either the old file or the new one.
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            throw Error("Cannot write " + path + ": " + systemReason(errno));
        }
    } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            throw Error(path + " already exists");
        }
        if (errno != EINVAL && errno != ENOSYS) {
            throw Error("Cannot write " + path + ": " + systemReason(errno));
        }
        if (::link(temporary.c_str(), path.c_str()) != 0) {
            throw Error(errno == EEXIST ? path + " already exists"
                                        : "Cannot write " + path + ": " + systemReason(errno));
        }
        ::unlink(temporary.c_str());
    }
    // Syncing the folder makes the new name itself durable. The file is already in place here, so
    // a folder that cannot be opened raises no error.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

std::tm localNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

bool isTerminal(Stream stream) {
    return ::isatty(stream == Stream::Input ? STDIN_FILENO : STDERR_FILENO) == 1;
}

void* reservePages(std::size_t bytes, std::size_t alignment) noexcept {
    // Unsigned addition wraps, so a sum smaller than `bytes` means the size does not fit.
    if (bytes + alignment < bytes) {
        return nullptr;
    }
    // One alignment more than needed, so that an aligned run lies inside; the rest goes back.
    void* raw = ::mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next multiple, which needs a power of two. With start 0x201000, alignment
    // 0x200000 and 0x400000 bytes, aligned is 0x400000 and end 0x800000; 0x1ff000 bytes go back in
    // front and 0x1000 behind.
    const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    const std::uintptr_t end = aligned + bytes;
    const std::uintptr_t rawEnd = start + bytes + alignment;
    if (rawEnd > end) {
        ::munmap(reinterpret_cast<void*>(end), rawEnd - end);
    }
    // Advice only: a kernel without huge pages refuses it, and the memory works all the same.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Takes the address and size of the aligned run alone, as reservePages() has already returned the
// margins.
void releasePages(void* data, std::size_t bytes) noexcept {
    ::munmap(data, bytes);
}

} // namespace varzelun::jet::platform
