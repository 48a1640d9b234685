// Writing a finished file image under its final name without ever leaving a partial file there.
//
// Steps, in this order so that a failure at any step leaves the target as it was:
//   1. create a new temporary file beside the target (same folder, so the rename stays on one file system);
//   2. write every byte and sync it;
//   3. rename it over the target (Overwrite) or to the target only if that name is still free
//      (KeepExisting), in one step;
//   4. sync the folder so that the new name survives a crash.
// The system's part of each step is jet/Platform.h's.
// On failure before step 3 the temporary file is removed.
#include "jet/Writer.h"

#include "jet/Platform.h"

namespace varzelun::jet {

FileBeside::FileBeside(const std::string& target) : m_target(target), m_file(platform::createBeside(target)) {
    m_path = m_file->path();
}

FileBeside::~FileBeside() {
    m_file.reset();
    if (!m_released) {
        platform::removeFile(m_path);
    }
}

void FileBeside::write(std::span<const std::uint8_t> bytes) {
    m_file->write(bytes);
}

void FileBeside::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void FileBeside::place(SaveMode mode) {
    m_file->sync();
    m_file->close();
    m_file.reset();
    placeFile(m_path, m_target, mode);
    m_released = true;
}

std::string FileBeside::release() {
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_released = true;
    return m_path;
}

std::string createFileBeside(const std::string& target) {
    // Not synced: its maker syncs what it writes into it before placeFile gives it its name.
    return FileBeside(target).release();
}

void placeFile(const std::string& temporary, const std::string& path, SaveMode mode) {
    platform::placeFile(temporary, path, mode == SaveMode::Overwrite);
}

void writeFileAtomically(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces,
                         SaveMode mode) {
    if (mode == SaveMode::KeepExisting && platform::exists(path)) {
        throw Error(path + " already exists");
    }
    FileBeside file(path);
    for (const auto piece : pieces) {
        file.write(piece);
    }
    file.place(mode);
}

} // namespace varzelun::jet
