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
            m_file->setLock(Range::Shared, Kind::None);
            m_file->setLock(Range::Pending, Kind::None);
            m_file->setLock(Range::Reserved, Kind::None);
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
    if (!m_file->setLock(Range::Pending, Kind::Read)) {
        return false;
    }
    const bool taken = m_file->setLock(Range::Shared, Kind::Read);
    m_file->setLock(Range::Pending, Kind::None);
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
                m_file->setLock(Range::Shared, Kind::None);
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
        m_file->setLock(Range::Shared, Kind::None);
        m_level = Level::None;
    }
}

bool FileLocks::held() const {
    return m_level.load() != Level::None;
}

bool FileLocks::reading() const {
    const std::lock_guard guard(m_mutex);
    return m_holds > 0;
}

bool FileLocks::tryReserve() {
    if (!tryShared()) {
        return false;
    }
    if (m_file->setLock(Range::Reserved, Kind::Write)) {
        return true;
    }
    m_file->setLock(Range::Shared, Kind::None);
    return false;
}

void FileLocks::moveTo(File& file) {
    const std::lock_guard guard(m_mutex);
    if (m_holds > 0 || m_level == Level::Shared || m_level == Level::Exclusive) {
        throw InternalError(m_name + ": the file is changed while it is read or written");
    }
    File& old = *m_file;
    const Level level = m_level;
    const std::size_t writers = m_writers;
    if (level != Level::None) {
        old.setLock(Range::Shared, Kind::None);
        old.setLock(Range::Pending, Kind::None);
        old.setLock(Range::Reserved, Kind::None);
        m_level = Level::None;
        m_writers = 0;
    }
    m_file = &file;
    if (level == Level::None) {
        return;
    }
    try {
        wait([this] { return tryReserve(); }, "changed");
    } catch (...) {
        m_file = &old;
        throw;
    }
    m_level = Level::Reserved;
    m_writers = writers;
}

void FileLocks::reserve() {
    const std::lock_guard guard(m_mutex);
    if (m_level >= Level::Reserved) {
        ++m_writers;
        return;
    }
    if (m_level == Level::None) {
        // Both locks or neither: a writer that waited for the reserved lock holding the shared one
        // would keep the writer that has it from writing its pages (that waits for every shared lock
        // to go) until one of the two gave up, and both fail when their waits end together.
        wait([this] { return tryReserve(); }, "changed");
    } else {
        // This database reads meanwhile, so it keeps its shared lock. A writer that already waits for
        // the exclusive lock (it holds the pending one) waits for that very lock: give up at once
        // rather than have both wait until their time runs out.
        wait(
            [this] {
                if (m_file->setLock(Range::Reserved, Kind::Write)) {
                    return true;
                }
                if (m_file->lockedByOthers(Range::Pending, Kind::Read)) {
                    throw Error(m_name + ": the card database is being changed by another program; try again");
                }
                return false;
            },
            "changed");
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
        throw InternalError(m_name + ": pages are written without the writer's lock");
    }
    wait([this] { return m_file->setLock(Range::Pending, Kind::Write); }, "read");
    try {
        wait([this] { return m_file->setLock(Range::Shared, Kind::Write); }, "read");
    } catch (...) {
        m_file->setLock(Range::Pending, Kind::None);
        throw;
    }
    m_level = Level::Exclusive;
}

void FileLocks::leaveExclusive() {
    const std::lock_guard guard(m_mutex);
    if (m_level == Level::Exclusive) {
        m_file->setLock(Range::Shared, Kind::Read);
        m_file->setLock(Range::Pending, Kind::None);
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
            m_file->setLock(Range::Shared, Kind::Read);
            m_file->setLock(Range::Pending, Kind::None);
            m_level = Level::Reserved;
        }
        return;
    }
    m_writers = 0;
    m_file->setLock(Range::Shared, m_holds > 0 ? Kind::Read : Kind::None);
    m_file->setLock(Range::Pending, Kind::None);
    m_file->setLock(Range::Reserved, Kind::None);
    m_level = m_holds > 0 ? Level::Shared : Level::None;
}

bool FileLocks::otherWriter() {
    return m_file->lockedByOthers(Range::Reserved, Kind::Write);
}

} // namespace varzelun::jet
