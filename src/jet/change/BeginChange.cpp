// Beginning a change of an open database, and recovering one that a writer left unfinished.
#include "DatabaseImpl.h"
#include "IndexPageCache.h"
#include "Journal.h"
#include "Locks.h"
#include "Pager.h"
#include "jet/Warnings.h"

namespace varzelun::jet {

namespace {

// The pager of a database's changes and the index pages they keep decoded, as reads see them.
class PagerChanges final : public ChangeState {
public:
    PagerChanges(File& file, FileLocks& locks, const std::string& name) : pager(file, locks, name), pages(pager, name) {
        pager.setDecodedPages(&pages);
    }
    bool active() const override { return pager.active(); }
    std::uint32_t pageCount() const override { return pager.pageCount(); }
    const Page* staged(std::uint32_t number) override { return pager.staged(number); }
    void flushIndexEntries() override { pages.flushWriters(); }

    Pager pager;
    IndexPageCache pages;
};

} // namespace

void Database::Impl::beginChange() {
    if (!building) {
        // The reserve first: the file compared with the path is then the one the change writes, and
        // a switch holds the reserve on the new file before the pager begins there.
        locks->reserve();
        try {
            switch (followPath()) {
            case FileAtPath::Same:
                break;
            case FileAtPath::Replaced:
                if (replacedByOther) {
                    throw Error(*replacedByOther);
                }
                break;
            case FileAtPath::Gone:
                throw Error(pathMessage(name, File::PathState::Gone));
            }
        } catch (...) {
            locks->endWrite();
            throw;
        }
    }
    if (!changes) {
        auto made = std::make_unique<PagerChanges>(*file, *locks, name);
        pager = &made->pager;
        indexPages = &made->pages;
        changes = std::move(made);
    }
    pager->setBuilding(building);
    try {
        pager->begin();
    } catch (...) {
        if (!building) {
            locks->endWrite();
        }
        throw;
    }
    if (!building) {
        locks->endWrite(); // the pager holds its own reserve until the change ends
    }
    // The writer has played back any journal: the file is what it reads from now on. Another program
    // may have rewritten a definition since this database last read it (an index added, say): the
    // change must keep what the file holds now.
    overlay.reset();
    try {
        refreshTables();
        // Under the writer's lock the file holds still. A structure that names a page past the end would
        // take the page this change appends next as its own too, so such a file is never changed. The
        // walk is made again only when the file's size is not the one last found sound.
        if (!building && !pager->pageBoundsKnown()) {
            if (const auto named = database->pageNamedPastEnd()) {
                bad("the card database is damaged: " + *named + "; it is not changed");
            }
            pager->setPageBoundsKnown();
        }
    } catch (...) {
        pager->discard();
        throw;
    }
}

namespace {

// Sets aside what lies in the journal's place of `file` when it is not a journal, with a warning, so
// that the file can be read and changed again. Under the writer's lock: no writer makes a journal
// meanwhile.
void setAsideNotAJournal(File& file, FileLocks& locks) {
    const WriteHold hold(locks);
    try {
        file.openJournal(FileAccess::ReadOnly);
    } catch (const NotAJournalError& error) {
        warn(error.described() + ", not a journal; it was set aside as " + file.setAsideJournal() +
             " so that the card database can be read and changed again");
    }
}

} // namespace

bool Database::recover() {
    Impl& db = *m_impl;
    if (db.mode == OpenMode::ReadWrite && db.file->writable()) {
        setAsideNotAJournal(*db.file, *db.locks);
    }
    Change change = begin();
    return db.pager->recovered();
}

bool Database::recoverAt(const std::string& path) {
    auto file = openFile(path, path, FileAccess::ReadWrite);
    if (file->writable()) {
        // Before the open, which reads and so refuses what lies there.
        FileLocks locks(*file, path);
        setAsideNotAJournal(*file, locks);
    }
    return open(std::move(file), path, OpenMode::ReadWrite)->recover();
}

} // namespace varzelun::jet
