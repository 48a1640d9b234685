// The fault-injecting wrapper (jet/File.h), to test what stays done when a step fails.
#include "jet/File.h"

namespace varzelun::jet {

// Each count goes up before it is compared with its failing number, and reads, writes and syncs
// are counted apart.
FaultyFile::FaultyFile(std::unique_ptr<File> inner, std::size_t failingRead, std::size_t failingWrite,
                       std::size_t failingSync, Mode mode)
    : m_inner(std::move(inner)), m_counters(std::make_shared<Counters>()) {
    m_counters->failingRead = failingRead;
    m_counters->failingWrite = failingWrite;
    m_counters->failingSync = failingSync;
    m_counters->mode = mode;
}

// Used for journals and reopened files: sharing the counters makes their operations part of one
// sequence with this file's.
FaultyFile::FaultyFile(std::unique_ptr<File> inner, std::shared_ptr<Counters> counters)
    : m_inner(std::move(inner)), m_counters(std::move(counters)) {}

void FaultyFile::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // A failed read does not set `failed`, and reads still work after a cut-off.
    if (++m_counters->reads == m_counters->failingRead) {
        throw Error("injected read failure");
    }
    m_inner->read(offset, out);
}

// Called before the inner file is touched, so a failing step changes nothing there. Writes,
// truncations and creating or removing the journal share this one count.
void FaultyFile::countWrite() {
    Counters& c = *m_counters;
    // In CutOff mode the first failure makes every later write and sync throw too; otherwise only
    // the numbered one does.
    if (++c.writes == c.failingWrite || (c.mode == CutOff && c.failed)) {
        c.failed = true;
        throw Error("injected write failure");
    }
}

void FaultyFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    countWrite();
    m_inner->write(offset, bytes);
}

void FaultyFile::sync() {
    Counters& c = *m_counters;
    // Shares `failed` with countWrite(), so a failed write also cuts off syncs, and the reverse.
    if (++c.syncs == c.failingSync || (c.mode == CutOff && c.failed)) {
        c.failed = true;
        throw Error("injected sync failure");
    }
    m_inner->sync();
}

void FaultyFile::truncate(std::uint64_t size) {
    countWrite();
    m_inner->truncate(size);
}

std::unique_ptr<File> FaultyFile::openJournal(FileAccess access) {
    auto journal = m_inner->openJournal(access);
    // No journal is passed on as null, not wrapped.
    if (!journal) {
        return nullptr;
    }
    return std::unique_ptr<File>(new FaultyFile(std::move(journal), m_counters));
}

std::unique_ptr<File> FaultyFile::createJournal() {
    countWrite();
    return std::unique_ptr<File>(new FaultyFile(m_inner->createJournal(), m_counters));
}

void FaultyFile::removeJournal() {
    countWrite();
    m_inner->removeJournal();
}

std::unique_ptr<File> FaultyFile::reopen() const {
    return std::unique_ptr<File>(new FaultyFile(m_inner->reopen(), m_counters));
}

} // namespace varzelun::jet
