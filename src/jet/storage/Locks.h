// The lock protocol of the programs that share a database file: many readers, one writer at a time,
// and no reader while a writer puts its pages into the file. It is SQLite's, on three one-byte ranges
// of the database file that Jet never uses (its own lock ranges end at 0x6FF800FF and a Jet 4 file
// is at most 2 GB, so these lie past the end of every file):
//
// OFFSET        SIZE  NAME      HELD
// 0x80000000    1     pending   write: by a writer about to write pages, so that no new reader starts;
//                                read: by a reader for the moment it takes the shared lock
// 0x80000001    1     reserved  write: by the one writer, from the start of its change to its end
// 0x80000002    1     shared    read: by every reader (and by the writer) while it reads pages;
//                                write: by the writer while it writes pages (no reader then)
//
// The locks are open-file-description locks (fcntl F_OFD_SETLK): each Database holds its own, so two
// of them in one process exclude each other as two processes do, and closing another descriptor of
// the file never drops them. They are advisory: only programs that take them are held back. Jet
// itself is kept off by its lock file (File::jetLockFile()): a writer refuses to start while it exists.
//
// Levels a Database's locks go through:
//   none -> shared           a read begins (first hold); a pending lock of another stops it
//   shared -> reserved       a change begins; another writer's reserved lock stops it
//   reserved -> exclusive    a change writes its pages: pending first, then the shared range for
//                            writing, which waits until every reader has let go
//   exclusive -> shared/none the change ended
// Whoever cannot get a lock waits up to a bounded time (setTimeout) and then fails with
// "NAME: the card database is being changed by another program; try again" (or "... is being read
// ...", for a writer that waited for readers), having changed nothing.
//
// A rollback journal beside the file is "hot" (left by a writer that crashed) when it is complete and
// nobody holds the reserved lock. Only a writer, holding the reserved lock, plays one back.
#pragma once

#include "jet/File.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace varzelun::jet {

namespace locks {
constexpr std::uint64_t Pending = 0x80000000;
constexpr std::uint64_t Reserved = Pending + 1;
constexpr std::uint64_t Shared = Pending + 2;
constexpr std::chrono::milliseconds DefaultTimeout{10000};
} // namespace locks

class FileLocks {
public:
    FileLocks(File& file, std::string name) : m_file(&file), m_name(std::move(name)) {}
    ~FileLocks();
    FileLocks(const FileLocks&) = delete;
    FileLocks& operator=(const FileLocks&) = delete;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // Called, under the locks' own mutex, each time a hold takes the shared lock outside a change: the
    // file may have changed since the last view, and the reader looks at its journal and its table
    // definitions again. It may read pages: held() is already true then, and takes no mutex.
    void setOnNewView(std::function<void()> onNewView) { m_onNewView = std::move(onNewView); }

    // A reader's hold: the shared lock is taken by the first hold and let go with the last, unless a
    // change holds it.
    // Safe from several threads at once.
    void hold();
    void release();
    bool held() const;
    // Whether a reader's hold is active (a cursor runs).
    bool reading() const;

    // The writer's locks. reserve() takes the shared and the reserved lock; exclusive() the pending
    // lock and then the shared range for writing; endWrite() undoes one reserve(). Reserves nest, so
    // that an operation made of several changes keeps the lock between them: when the last one ends
    // the locks go back to shared (while holds last) or to none, otherwise back to reserved (the
    // pages are written; readers may come in again). Each throws the messages above when it cannot
    // get its lock in time, keeping the locks it had.
    void reserve();
    void exclusive();
    // Back from exclusive to reserved: the pages are written, readers may come in again.
    void leaveExclusive();
    void endWrite();
    bool writing() const { return m_level.load() >= Level::Reserved; }

    // Goes on with `file` in place of the one the locks were on (the database's path names another
    // file now): the old file's locks go and the same level is taken on `file`, nothing or the
    // writer's reserve with its nesting. Only while no hold reads and no pages are written. When the
    // new file's locks cannot be had in time it throws the busy message and stays on the old file,
    // holding no lock on either (its reserves have ended).
    void moveTo(File& file);

    // Whether another program holds the reserved lock: it is changing the file (its journal, if any,
    // is not hot).
    bool otherWriter();

private:
    enum class Level { None, Shared, Reserved, Exclusive };
    // Tries `attempt` until it succeeds or the timeout passes; then throws `busy`.
    template <typename Attempt> void wait(Attempt attempt, const char* busy);
    bool tryShared();
    // The shared and the reserved lock from no lock: both or neither.
    bool tryReserve();

    File* m_file;
    std::string m_name;
    std::chrono::milliseconds m_timeout = locks::DefaultTimeout;
    mutable std::mutex m_mutex; // guards m_holds and the changes of m_level against the scan's helper threads
    std::size_t m_holds = 0;
    std::atomic<Level> m_level = Level::None; // read without the mutex by held() and writing()
    std::size_t m_writers = 0;                // reserves not yet ended
    std::function<void()> m_onNewView;
};

// A writer's reserve for the length of a scope.
class WriteHold {
public:
    explicit WriteHold(FileLocks& locks) : m_locks(locks) { m_locks.reserve(); }
    ~WriteHold() { m_locks.endWrite(); }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

private:
    FileLocks& m_locks;
};

// A reader's hold for the length of a scope.
class ReadHold {
public:
    explicit ReadHold(FileLocks& locks) : m_locks(&locks) { m_locks->hold(); }
    ~ReadHold() { reset(); }
    ReadHold(ReadHold&& other) noexcept : m_locks(std::exchange(other.m_locks, nullptr)) {}
    ReadHold& operator=(ReadHold&&) = delete;
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
    void reset() noexcept {
        if (m_locks != nullptr) {
            m_locks->release();
            m_locks = nullptr;
        }
    }

private:
    FileLocks* m_locks;
};

} // namespace varzelun::jet
