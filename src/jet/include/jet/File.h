// The engine reads and writes its database through this small interface. Three kinds exist:
//   - openFile(path, mode): the real file, with positioned reads and writes. It is opened without
//     any sharing restriction, so other programs may keep the database open at the same time; the
//     programs that write it agree through advisory locks on bytes beyond any Jet file (setLock(),
//     used by Locks.h). Each platform implements it in its room of storage/ (jet/Platform.h);
//   - MemoryFile: an in-memory image, for tests and fuzzing;
//   - FaultyFile: wraps another file and fails its n-th read, write or sync, to test what stays done
//     when a step fails.
// Each file can also reach its rollback journal (see Pager.h): for the real file the file named like its
// real path (symbolic links resolved) plus "-journal" in that folder, for the others an image kept in
// memory.
// Failures throw varzelun::Error with a message that names the file.
#pragma once

#include "jet/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varzelun::jet {

enum class FileAccess { ReadOnly, ReadWrite };

// Thrown by File::openJournal when something other than a regular file (a FIFO, a folder, a device, a
// socket, a symbolic link) lies in the journal's place: it is neither read nor replaced, and the
// database is neither read nor changed while it is there. Database::recover() sets it aside.
class NotAJournalError : public Error {
public:
    // `described` says what lies there: "deck.mdb-journal is a FIFO".
    explicit NotAJournalError(const std::string& described);
    const std::string& described() const { return m_described; }

private:
    std::string m_described;
};

class File {
public:
    virtual ~File() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly out.size() bytes at `offset`; throws when they are not all there.
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // Writes all of `bytes` at `offset`; throws on a file that cannot be written.
    virtual void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Makes earlier writes durable.
    virtual void sync() = 0;
    // Has the system start putting earlier writes on disk without waiting for them, so that a later
    // sync() waits for less; durable only after sync(). Advice: it may do nothing.
    virtual void startSync() {}
    virtual bool writable() const = 0;
    // Whether two threads may call read() at the same time (while nothing writes).
    virtual bool readsConcurrently() const { return false; }
    // Cuts the file to `size` bytes (to drop pages that a change appended and then rolled back).
    virtual void truncate(std::uint64_t size) = 0;

    // The rollback journal beside this file. openJournal: the journal as it is (ReadWrite: for the
    // writer that plays it back and then clears it), or nullptr when there is none; throws
    // NotAJournalError when something else lies there, without waiting on it. createJournal: a new
    // empty journal; its sync() also makes its name durable in the folder. removeJournal: deletes it,
    // durably; nothing when absent. createJournal fails when anything lies in the journal's place
    // already: only the holder of the writer's lock makes one, and it deals with any journal it finds
    // first.
    virtual std::unique_ptr<File> openJournal(FileAccess access) = 0;
    virtual std::unique_ptr<File> createJournal() = 0;
    virtual void removeJournal() = 0;
    // Renames whatever lies in the journal's place out of the way (a journal that belongs to another
    // file must never be played back onto this one) and returns its new name, for the warning.
    virtual std::string setAsideJournal() = 0;
    // The journal's name in messages: where it really is ("real/deck.mdb-journal") when the file was
    // opened through a symbolic link, otherwise the file's name plus "-journal".
    virtual std::string journalName() const = 0;

    // Advisory locks among the programs that share the file: this file's own lock on one of three
    // byte ranges (Locks.h says what each means). setLock() never waits: it returns false when
    // another holder's lock is in the way. A file that nobody else can open (an image in memory)
    // always gets its locks.
    enum class LockRange { Pending, Reserved, Shared };
    enum class LockKind { None, Read, Write };
    virtual bool setLock(LockRange, LockKind) { return true; }
    // Whether another holder's lock on `range` would keep this file from taking `kind` there.
    virtual bool lockedByOthers(LockRange, LockKind) { return false; }
    // The name of Jet's own lock file beside the database ("deck.ldb" for "deck.mdb") when one
    // exists: Access or another Jet program has the database open (or crashed with it open).
    virtual std::optional<std::string> jetLockFile() const { return std::nullopt; }

    // What the file's path names now, compared with this open file: the same file, another file put
    // in its place (a rename over it, a copy made anew), or nothing (the file was deleted or moved
    // away). A path that is a symbolic link names the file it leads to. Files that no other program
    // can reach by a name (images in memory) are always Same.
    enum class PathState { Same, Replaced, Gone };
    virtual PathState atPath() const { return PathState::Same; }
    // The file now at the path, opened as this one was asked to be (a file opened for writing that
    // may not be written opens for reading). Throws as openFile does.
    virtual std::unique_ptr<File> reopen() const;
};

// Opens the file at `path` (named `name` in messages). With ReadWrite, a file that the user may not
// write (permissions, read-only file system) opens for reading; writable() then says false. Its
// journal and Jet's lock file are looked for beside its real path (symbolic links resolved; `path`
// itself when that cannot be found), Jet's lock file beside `path` too.
std::unique_ptr<File> openFile(const std::string& path, const std::string& name, FileAccess access);

// Renames the journal beside the file at `path` ("REAL-journal", REAL its real path as openFile
// finds it) out of the way, as File::setAsideJournal does; returns its new name, or nullopt when there
// is no journal.
std::optional<std::string> setAsideJournal(const std::string& path);

// An image in memory. Writes may extend it at its end (not beyond). Its journal is a second image
// that the test can inspect or plant (journal(), setJournal()).
class MemoryFile : public File {
public:
    // `name` names the image in messages, as a path names a real file.
    explicit MemoryFile(std::vector<std::uint8_t> bytes, bool writable = true, std::string name = "memory image");
    std::uint64_t size() const override { return m_bytes->size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void sync() override {}
    bool writable() const override { return m_writable; }
    bool readsConcurrently() const override { return true; }
    void truncate(std::uint64_t size) override;
    std::unique_ptr<File> openJournal(FileAccess access) override;
    std::unique_ptr<File> createJournal() override;
    void removeJournal() override;
    std::string setAsideJournal() override;
    std::string journalName() const override { return m_name + "-journal"; }

    const std::vector<std::uint8_t>& bytes() const { return *m_bytes; }
    // The journal's bytes, or nullptr when there is none.
    const std::vector<std::uint8_t>* journal() const { return m_journal.get(); }
    void setJournal(std::optional<std::vector<std::uint8_t>> bytes);
    // The journal last set aside, or nullptr.
    const std::vector<std::uint8_t>* setAside() const { return m_setAside.get(); }

private:
    MemoryFile(std::shared_ptr<std::vector<std::uint8_t>> bytes, bool writable, std::string name);
    std::shared_ptr<std::vector<std::uint8_t>> m_bytes;
    std::shared_ptr<std::vector<std::uint8_t>> m_journal;
    std::shared_ptr<std::vector<std::uint8_t>> m_setAside;
    bool m_writable;
    std::string m_name;
};

// Counts reads, writes and syncs separately (from 1) and throws varzelun::Error("injected read
// failure" / "injected write failure" / "injected sync failure") on the chosen ones; 0 never fails.
// The journal it hands out counts with the same counters; truncating, and creating and removing the
// journal count as writes. With FaultyFile::CutOff, every write and sync after the first failure fails too, as if
// the machine had stopped there; with FaultyFile::Once only the chosen ones fail.
class FaultyFile : public File {
public:
    enum Mode { Once, CutOff };
    FaultyFile(std::unique_ptr<File> inner, std::size_t failingRead, std::size_t failingWrite,
               std::size_t failingSync = 0, Mode mode = Once);
    std::uint64_t size() const override { return m_inner->size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void sync() override;
    bool writable() const override { return m_inner->writable(); }
    void truncate(std::uint64_t size) override;
    std::unique_ptr<File> openJournal(FileAccess access) override;
    std::unique_ptr<File> createJournal() override;
    void removeJournal() override;
    std::string setAsideJournal() override { return m_inner->setAsideJournal(); }
    std::string journalName() const override { return m_inner->journalName(); }
    bool setLock(LockRange range, LockKind kind) override { return m_inner->setLock(range, kind); }
    bool lockedByOthers(LockRange range, LockKind kind) override { return m_inner->lockedByOthers(range, kind); }
    std::optional<std::string> jetLockFile() const override { return m_inner->jetLockFile(); }
    PathState atPath() const override { return m_inner->atPath(); }
    // The reopened file counts with this one's counters.
    std::unique_ptr<File> reopen() const override;
    std::size_t reads() const { return m_counters->reads; }
    std::size_t writes() const { return m_counters->writes; }
    std::size_t syncs() const { return m_counters->syncs; }

private:
    struct Counters {
        std::size_t failingRead = 0;
        std::size_t failingWrite = 0;
        std::size_t failingSync = 0;
        Mode mode = Once;
        bool failed = false;
        std::size_t reads = 0;
        std::size_t writes = 0;
        std::size_t syncs = 0;
    };
    FaultyFile(std::unique_ptr<File> inner, std::shared_ptr<Counters> counters);
    void countWrite();

    std::unique_ptr<File> m_inner;
    std::shared_ptr<Counters> m_counters;
};

} // namespace varzelun::jet
