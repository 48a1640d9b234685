// The lock levels of one Database and the waits between them (see Locks.h).
#include "Locks.h"

#include <thread>

namespace varzelun::jet {

namespace {
using Range = File::LockRange;
using Kind = File::LockKind;
} // namespace

FileLocks::~FileLocks() {
    try {
        if (m_level != Level::None) {
            m_file.setLock(Range::Shared, Kind::None);
            m_file.setLock(Range::Pending, Kind::None);
            m_file.setLock(Range::Reserved, Kind::None);
        }
    } catch (const Error&) {
        // Closing the file lets go of its locks anyway.
    }
}

template <typename Attempt> void FileLocks::wait(Attempt attempt, const char* busy) {
    if (attempt()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        std::this_thread::sleep_for(pause);
        if (attempt()) {
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw Error(m_name + ": the card database is being " + busy + " by another program; try again");
        }
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

// The pending lock is read-locked for the moment the shared lock is taken: a writer that holds it for
// writing (it is about to write pages) lets the readers already in finish and lets no new one in.
bool FileLocks::tryShared() {
    if (!m_file.setLock(Range::Pending, Kind::Read)) {
        return false;
    }
    const bool taken = m_file.setLock(Range::Shared, Kind::Read);
    m_file.setLock(Range::Pending, Kind::None);
    return taken;
}

void FileLocks::hold() {
    const std::lock_guard guard(m_mutex);
    if (m_holds == 0 && m_level == Level::None) {
        wait([this] { return tryShared(); }, "changed");
        m_level = Level::Shared;
        if (m_onNewView) {
            try {
                m_onNewView();
            } catch (...) {
                m_file.setLock(Range::Shared, Kind::None);
                m_level = Level::None;
                throw;
            }
        }
    }
    ++m_holds;
}

void FileLocks::release() {
    const std::lock_guard guard(m_mutex);
    if (m_holds > 0 && --m_holds == 0 && m_level == Level::Shared) {
        m_file.setLock(Range::Shared, Kind::None);
        m_level = Level::None;
    }
}

bool FileLocks::held() const {
    const std::lock_guard guard(m_mutex);
    return m_level != Level::None;
}

void FileLocks::reserve() {
    const std::lock_guard guard(m_mutex);
    if (m_level >= Level::Reserved) {
        ++m_writers;
        return;
    }
    const Level before = m_level;
    if (m_level == Level::None) {
        wait([this] { return tryShared(); }, "changed");
        m_level = Level::Shared;
    }
    try {
        wait([this] { return m_file.setLock(Range::Reserved, Kind::Write); }, "changed");
    } catch (...) {
        if (before == Level::None) {
            m_file.setLock(Range::Shared, Kind::None);
            m_level = Level::None;
        }
        throw;
    }
    m_level = Level::Reserved;
    m_writers = 1;
}

void FileLocks::exclusive() {
    const std::lock_guard guard(m_mutex);
    if (m_level == Level::Exclusive) {
        return;
    }
    if (m_level != Level::Reserved) {
        throw Error(m_name + ": internal error: pages are written without the writer's lock");
    }
    wait([this] { return m_file.setLock(Range::Pending, Kind::Write); }, "read");
    try {
        wait([this] { return m_file.setLock(Range::Shared, Kind::Write); }, "read");
    } catch (...) {
        m_file.setLock(Range::Pending, Kind::None);
        throw;
    }
    m_level = Level::Exclusive;
}

void FileLocks::leaveExclusive() {
    const std::lock_guard guard(m_mutex);
    if (m_level == Level::Exclusive) {
        m_file.setLock(Range::Shared, Kind::Read);
        m_file.setLock(Range::Pending, Kind::None);
        m_level = Level::Reserved;
    }
}

void FileLocks::endWrite() {
    const std::lock_guard guard(m_mutex);
    if (m_level < Level::Reserved) {
        return;
    }
    if (m_writers > 1) {
        --m_writers;
        if (m_level == Level::Exclusive) {
            m_file.setLock(Range::Shared, Kind::Read);
            m_file.setLock(Range::Pending, Kind::None);
            m_level = Level::Reserved;
        }
        return;
    }
    m_writers = 0;
    m_file.setLock(Range::Shared, m_holds > 0 ? Kind::Read : Kind::None);
    m_file.setLock(Range::Pending, Kind::None);
    m_file.setLock(Range::Reserved, Kind::None);
    m_level = m_holds > 0 ? Level::Shared : Level::None;
}

bool FileLocks::otherWriter() {
    return m_file.lockedByOthers(Range::Reserved);
}

} // namespace varzelun::jet
