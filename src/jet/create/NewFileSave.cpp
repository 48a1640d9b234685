// Writing a finished file image under its final name without ever leaving a partial file there.
//
// Steps, in this order so that a failure at any step leaves the target as it was:
//   1. create a new temporary file beside the target (same folder, so the rename stays on one file system);
//   2. write every byte and fsync it;
//   3. rename it over the target (Overwrite) or to the target only if that name is still free
//      (KeepExisting: renameat2 with RENAME_NOREPLACE, or link + unlink where the file system lacks it);
//   4. fsync the folder so that the new name survives a crash.
// On failure before step 3 the temporary file is removed.
#include "jet/Writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace varzelun::jet {

namespace {

std::string systemReason(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileBeside::FileBeside(const std::string& target) : m_target(target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_path = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        throw Error("Cannot create a file in " + folderOf(target) + ": " + systemReason(errno));
    }
}

FileBeside::~FileBeside() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_released) {
        ::unlink(m_path.c_str());
    }
}

void FileBeside::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
        }
        done += static_cast<std::size_t>(written);
    }
}

void FileBeside::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void FileBeside::place(SaveMode mode) {
    if (::fsync(m_fd) != 0) {
        fail();
    }
    close();
    placeFile(m_path, m_target, mode);
    m_released = true;
}

void FileBeside::close() {
    if (::close(std::exchange(m_fd, -1)) != 0) {
        fail();
    }
}

std::string FileBeside::release() {
    if (m_fd >= 0) {
        close();
    }
    m_released = true;
    return m_path;
}

void FileBeside::fail() const {
    throw Error("Cannot write " + m_target + ": " + systemReason(errno));
}

std::string createFileBeside(const std::string& target) {
    // Not synced: its maker syncs what it writes into it before placeFile gives it its name.
    return FileBeside(target).release();
}

void placeFile(const std::string& temporary, const std::string& path, SaveMode mode) {
    if (mode == SaveMode::Overwrite) {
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
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void writeFileAtomically(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces,
                         SaveMode mode) {
    if (mode == SaveMode::KeepExisting && ::access(path.c_str(), F_OK) == 0) {
        throw Error(path + " already exists");
    }
    FileBeside file(path);
    for (const auto piece : pieces) {
        file.write(piece);
    }
    file.place(mode);
}

} // namespace varzelun::jet
