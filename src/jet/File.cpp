// The real file (POSIX positioned I/O), the in-memory image and the fault-injecting wrapper.
#include "jet/File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varzelun::jet {

namespace {

// Reads and writes byte ranges at explicit offsets behind the File interface. openFile settles
// whether the path can be written and hands the open descriptor to a PosixFile, which closes it
// when destroyed. PosixFile and MemoryFile either fill the whole span of a read or throw, with
// BadFileError when the bytes run out. FaultyFile counts the calls made to it, throws at a chosen
// one and passes the others to the file it owns.
class PosixFile : public File {
public:
    PosixFile(int descriptor, std::string name, bool writable, std::uint64_t size)
        : m_descriptor(descriptor), m_name(std::move(name)), m_writable(writable), m_size(size) {}
    ~PosixFile() override { ::close(m_descriptor); }
    // A copy would hold the same descriptor, and the second destructor would close it again.
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // The size is taken again on every call: another program may have grown or cut the file.
    std::uint64_t size() const override {
        struct stat status {};
        if (::fstat(m_descriptor, &status) != 0) {
            // Falls back on the size taken at open, which later writes do not update.
            return m_size;
        }
        return static_cast<std::uint64_t>(status.st_size);
    }

    void read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            // pread may return fewer bytes than asked. For 4096 bytes at offset 8192, a first
            // result of 1000 makes the next call ask for 3096 at 9192.
            const ssize_t n =
                ::pread(m_descriptor, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw Error(m_name + ": cannot read the file: " + std::strerror(errno));
            }
            // Zero means end of file here, since the loop asks for at least one byte. Without this
            // test the loop would never end.
            if (n == 0) {
                throw BadFileError(m_name + ": the file ends unexpectedly (it may be truncated)");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Short writes continue where they stopped, as in read(). When a later pwrite fails, the bytes
    // already written stay in the file.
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

    void sync() override {
        // On a file opened read-only this does nothing and reports success.
        if (m_writable && ::fdatasync(m_descriptor) != 0) {
            throw Error(m_name + ": cannot save the file to disk: " + std::strerror(errno));
        }
    }

    bool writable() const override { return m_writable; }

private:
    int m_descriptor;
    std::string m_name;
    bool m_writable;
    std::uint64_t m_size;
};

} // namespace

// A ReadWrite request can yield a read-only file, so callers that mean to write check writable()
// on the result.
std::unique_ptr<File> openFile(const std::string& path, const std::string& name, FileAccess access) {
    bool writable = access == FileAccess::ReadWrite;
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    // Only a refusal of write access leads to a second try. Other failures, such as a missing
    // path, go straight to the throw below.
    if (descriptor < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        throw Error(name + ": cannot open the file: " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        // close() may overwrite errno, so the cause is saved for the message first.
        const int error = errno;
        ::close(descriptor);
        throw Error(name + ": cannot open the file: " + std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw Error(name + ": not a regular file");
    }
    return std::make_unique<PosixFile>(descriptor, name, writable, static_cast<std::uint64_t>(status.st_size));
}

MemoryFile::MemoryFile(std::vector<std::uint8_t> bytes, bool writable, std::string name)
    : m_bytes(std::move(bytes)), m_writable(writable), m_name(std::move(name)) {}

void MemoryFile::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Subtracting avoids an offset + size that could wrap, and the first test keeps the
    // subtraction from going below zero. In a 100-byte image, 20 bytes at offset 90 fail because
    // only 10 remain.
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) {
        throw BadFileError(m_name + ": the file ends unexpectedly (it may be truncated)");
    }
    std::memcpy(out.data(), m_bytes.data() + offset, out.size());
}

void MemoryFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!m_writable) {
        throw Error(m_name + ": the file is read-only");
    }
    // The image keeps its size: unlike pwrite on a real file, a write here cannot extend it.
    if (offset > m_bytes.size() || bytes.size() > m_bytes.size() - offset) {
        throw Error(m_name + ": cannot write beyond the end of the image");
    }
    std::memcpy(m_bytes.data() + offset, bytes.data(), bytes.size());
}

FaultyFile::FaultyFile(std::unique_ptr<File> inner, std::size_t failingRead, std::size_t failingWrite)
    : m_inner(std::move(inner)), m_failingRead(failingRead), m_failingWrite(failingWrite) {}

void FaultyFile::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // The failing call is counted too, so a retry after it reaches the inner file.
    if (++m_reads == m_failingRead) {
        throw Error("injected read failure");
    }
    m_inner->read(offset, out);
}

void FaultyFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Writes have their own count, apart from reads. The throw comes before the inner file is
    // touched, so nothing of the failing write lands there.
    if (++m_writes == m_failingWrite) {
        throw Error("injected write failure");
    }
    m_inner->write(offset, bytes);
}

} // namespace varzelun::jet
