// The in-memory image (jet/File.h), for tests and fuzzing.
#include "jet/File.h"

#include <cstring>

namespace varzelun::jet {

MemoryFile::MemoryFile(std::vector<std::uint8_t> bytes, bool writable, std::string name)
    : m_bytes(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))), m_writable(writable),
      m_name(std::move(name)) {}

// Shares the caller's bytes instead of copying them, so what is written through one journal file
// is there when openJournal() is called again.
MemoryFile::MemoryFile(std::shared_ptr<std::vector<std::uint8_t>> bytes, bool writable, std::string name)
    : m_bytes(std::move(bytes)), m_writable(writable), m_name(std::move(name)) {}

void MemoryFile::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // The offset is checked first so that the subtraction cannot wrap, and offset plus length is
    // never summed. With 100 bytes, reading 10 at 90 passes and 11 throws.
    if (offset > m_bytes->size() || out.size() > m_bytes->size() - offset) {
        throw BadFileError(m_name + ": the file ends unexpectedly (it may be truncated)");
    }
    std::memcpy(out.data(), m_bytes->data() + offset, out.size());
}

void MemoryFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!m_writable) {
        throw Error(m_name + ": the file is read-only");
    }
    // An offset equal to the size is allowed and appends; a larger one would leave a gap.
    if (offset > m_bytes->size()) {
        throw Error(m_name + ": cannot write beyond the end of the image");
    }
    // Grows only by what sticks out: 8 bytes at 96 of a 100-byte image make it 104.
    if (bytes.size() > m_bytes->size() - offset) {
        m_bytes->resize(offset + bytes.size());
    }
    std::memcpy(m_bytes->data() + offset, bytes.data(), bytes.size());
}

void MemoryFile::truncate(std::uint64_t size) {
    if (!m_writable) {
        throw Error(m_name + ": the file is read-only");
    }
    m_bytes->resize(size);
}

std::unique_ptr<File> MemoryFile::openJournal(FileAccess access) {
    if (!m_journal) {
        return nullptr;
    }
    return std::unique_ptr<File>(
        new MemoryFile(m_journal, access == FileAccess::ReadWrite && m_writable, m_name + "-journal"));
}

std::unique_ptr<File> MemoryFile::createJournal() {
    if (!m_writable) {
        throw Error(m_name + ": the file is read-only");
    }
    if (m_journal) {
        throw Error(m_name + "-journal: cannot create the file: another change's journal is in the way");
    }
    m_journal = std::make_shared<std::vector<std::uint8_t>>();
    return std::unique_ptr<File>(new MemoryFile(m_journal, true, m_name + "-journal"));
}

std::string MemoryFile::setAsideJournal() {
    // The move leaves m_journal null, so createJournal() can succeed again.
    m_setAside = std::move(m_journal);
    return m_name + "-journal-set-aside";
}

void MemoryFile::removeJournal() {
    // Drops only this reference; a journal file still open keeps the bytes alive.
    m_journal.reset();
}

void MemoryFile::setJournal(std::optional<std::vector<std::uint8_t>> bytes) {
    // No value means no journal, while an empty vector is a journal of zero length that
    // openJournal() does open.
    m_journal = bytes ? std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes)) : nullptr;
}

} // namespace varzelun::jet
