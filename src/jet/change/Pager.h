// The pager: the one place where changes reach an existing database file, all or nothing.
//
//   Pager pager(file, "deck.mdb");
//   pager.begin();
//   const Page& tdef = pager.read(7);        // every page the change looks at is read through the pager
//   Page& data = pager.write(12);            // a staged copy; the file is not touched yet
//   const std::uint32_t fresh = pager.allocate();
//   pager.commit();                          // or discard(); a failed commit leaves the file as before
//
// begin() takes the writer's lock (Locks.h), refuses while Jet's lock file says Access has the file
// open, and deals with a journal it finds: one left by a writer that crashed is played back (its pages
// written back, the file cut to its old size, synced, the journal cleared and synced, then removed), an
// incomplete one (the crash came before the file was touched, or after the journal was cleared)
// removed, and one written for another file, or for another copy or version of this one (Journal.h),
// set aside with a warning. Something other than a regular file in the journal's place is refused
// (NotAJournalError). Every page the change reads after that is the file's as of the lock.
//
// commit() takes these steps, in this order, so that a crash at any point leaves either the old or
// the new file once the journal has been played back by the next writer:
//   1. write the rollback journal beside the file (header, then for every existing page the change
//      writes its number, original bytes and the checksums of the sectors it writes there, checksum,
//      then the completion mark; created new, never over another) and sync it, which also makes its
//      name durable in the folder: from here on the old pages can always be put back. Readers go on
//      meanwhile;
//   2. take the exclusive lock (no reader left), write the changed pages, then the new pages at the
//      end of the file, and sync the file;
//   3. clear the journal's header and sync the journal: this is the moment the change is done. A
//      journal that comes back after it (a removal that never reached the disk) is incomplete, never
//      played back;
//   4. remove the journal, durably. A failure here is only a warning: the change is done. The locks go.
// That is five syncs (journal, its name, file, the cleared journal, the name's removal); each stands
// between two steps whose order a crash must not undo.
// When a step before the third's end fails, commit() puts the old pages back (from memory, or from the
// journal for a page kept as its changed bytes alone: see writeChanges()), cuts the file to its old
// size and clears and removes the journal (the journal's header made whole first if it was being
// cleared); if that fails too the journal stays for the next writer to play back, and this pager
// refuses every further change (the file must be reopened). Either way commit() throws the first
// failure's error.
// Before step 1 and again once the exclusive lock is had (another program may have put another file
// at the database's path meanwhile, or deleted it, while this change waited for its readers), the
// path must still name the open file: otherwise nothing is written, the journal this change made is
// emptied through its own descriptor (so that it can never be played back onto the file now at the
// path) and removed only while its name still leads to it, and commit() throws PathChangedError.
//
// A change that writes one existing page and whose changed bytes lie within one aligned 512-byte
// sector is written as those bytes alone, without a journal, under the exclusive lock: a disk
// writes a sector whole.
//
// A pager may instead build a new file that no other program can see yet (setBuilding): commit()
// then writes the pages without a journal, since a failure throws the whole file away, and a change
// larger than a fixed budget of pages writes its pages out between writes (spill()) rather than
// holding all of them in memory.
//
// A writer may keep pages it changes often in its own decoded form (the index writer does, through
// IndexPageCache) and mark them with markDecoded(): the pager then has such a page encoded into its
// staged copy before it hands the page to anyone (read, write, staged) and before commit, so every
// reader within the change sees the newest contents.
#pragma once

#include "DatabaseImpl.h"
#include "Locks.h"
#include "jet/LargeAllocator.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace varzelun::jet {

// The message of a change refused because the database's path no longer names its open file
// (`state` is Replaced or Gone): "NAME: the card database is no longer there (it was deleted or
// moved); nothing was written", or for a replaced one "NAME: another copy of the card database was
// put in its place while this change waited for other programs; nothing was written; try again".
std::string pathMessage(const std::string& name, File::PathState state);

// Thrown by commit() when the path stopped naming the open file while the change waited for its
// locks, with pathMessage() as its text: nothing was written, and a change made again follows the
// path (Database::updateIntegerByKey does so once, so that an answer lands in the file now there).
class PathChangedError : public Error {
public:
    PathChangedError(const std::string& name, File::PathState state)
        : Error(pathMessage(name, state)), m_state(state) {}
    File::PathState state() const { return m_state; }

private:
    File::PathState m_state;
};

// The holder of pages that a change keeps decoded (see markDecoded()).
class DecodedPages {
public:
    virtual ~DecodedPages() = default;
    // Writes the newest contents of page `number` into `bytes`, the pager's staged copy of it.
    virtual void encode(std::uint32_t number, Page& bytes) = 0;
    // The change ended, committed or dropped: every decoded page is forgotten.
    virtual void forget() = 0;
    // Every page was just encoded and written out (Pager::spill): decoded copies may go, to be decoded
    // again when needed.
    virtual void release() = 0;
};

class Pager {
public:
    Pager(File& file, FileLocks& locks, std::string name);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    // Starts a change. Throws when one is under way, when the file is not writable, when Jet's lock
    // file is there, when the writer's lock cannot be had in time, when a journal cannot be played
    // back, or when the file's size is not a whole number of pages or is over 2 GB. Holds the writer's lock until
    // commit() or discard().
    void begin();
    bool active() const { return m_active; }
    // Whether the last begin() played a journal back.
    bool recovered() const { return m_recovered; }
    // Whether the file's structures are known to name no page past its end (Database::pageNamedPastEnd)
    // at the size the file had at begin(): the caller checked them at that size before
    // (setPageBoundsKnown()), or this pager's own commit brought the file from a checked size to this one.
    // A file whose size differs, by another program's change or by being cut short, is checked again.
    bool pageBoundsKnown() const { return m_active && m_checkedPages == m_filePages; }
    void setPageBoundsKnown() { m_checkedPages = m_filePages; }

    // Pages the change sees: the file's and the ones allocated since begin().
    std::uint32_t pageCount() const;
    // The change's copy of a page, or nullptr when the change has not read it.
    const Page* staged(std::uint32_t number);
    // Page `number` as the change sees it. Throws BadFileError when it lies outside the file.
    const Page& read(std::uint32_t number);
    // The copy of page `number` that commit() writes (page 0 is never written).
    Page& write(std::uint32_t number);
    // Page `number` as the change sees it, copied into `out`. Unlike read(), it keeps no copy of a
    // page the change has not staged. Throws BadFileError when the page lies outside the file.
    void copy(std::uint32_t number, Page& out);
    // Stages the bytes between `first` and `end` in which `changed` differs from `original` (page
    // `number` as copy() gave it), keeping only those bytes unless the page is staged already:
    // commit() reads the page from the file again (no other program writes it while the change holds
    // the writer's lock), journals it as read and writes it with them. A change of a few bytes on each
    // of many pages (the in-place integer batch) so holds no copy of its pages.
    void writeChanges(std::uint32_t number, const Page& original, const Page& changed, std::size_t first,
                      std::size_t end);
    // Room for about `bytes` of changes kept by writeChanges(), asked for at once rather than as
    // they grow.
    void reserveChanges(std::size_t bytes) { m_keptBytes.reserve(bytes); }
    // A new zero page after the end of the file; commit() appends it. Throws, and the change is to
    // be dropped, when the file would grow past 2 GB (format::MaxFilePages pages).
    std::uint32_t allocate();

    // The one holder of decoded pages of this pager's changes; it must outlive the pager's use.
    void setDecodedPages(DecodedPages* pages) { m_decoded = pages; }
    // The holder has newer contents of page `number` (one this change read or allocated) than its
    // staged copy, and will encode them when asked. The page counts as written.
    void markDecoded(std::uint32_t number);

    // The file is a new one that only this pager writes (see above); set before begin().
    void setBuilding(bool building) { m_building = building; }
    bool building() const { return m_building; }
    // While building: when more pages than the budget are staged, writes them all to the file and
    // forgets them. Every Page reference the pager handed out is invalid afterwards, so it is called
    // only between writes. Does nothing otherwise.
    void spill();

    void commit();
    // Drops every staged page; the file was not touched.
    void discard();
    // Drops every staged page and kept change but goes on with the change, under the same lock: what
    // it reads next is the file as it was at begin().
    void dropChanges();

private:
    struct Entry {
        Page original; // left uninitialised until read: made for every page a change looks at
        Page current;
        bool dirty = false;
        bool fresh = false;   // allocated by this change
        bool decoded = false; // `current` is behind the holder of decoded pages
    };
    Entry& entry(std::uint32_t number);
    // A new entry, its pages left uninitialised, from blocks made by the allocator of large buffers:
    // a change that touches thousands of pages costs no allocation per page. They last until the
    // change ends (releaseEntries).
    Entry* newEntry();
    void releaseEntries();
    void settle(std::uint32_t number, Entry& e);
    // Makes the changes writeChanges() kept for page `number` in `page`, its bytes as the file holds them.
    void applyKept(std::uint32_t number, std::uint8_t* page) const;
    // Reads `count` pages from `first` on as the file holds them, with their kept changes when
    // `changed`.
    void readKept(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool changed) const;
    // The runs of kept pages among `changed` (ascending): [first, first + count) with its place in
    // `changed`, at most ChunkRecords pages each.
    struct KeptRun {
        std::size_t place = 0;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    std::vector<KeptRun> keptRuns(const std::vector<std::uint32_t>& changed) const;
    // Writes the staged copies of `numbers` (ascending pages of this change), each run of
    // consecutive pages with one write.
    void writeStaged(const std::vector<std::uint32_t>& numbers);
    // Records and pages written at a time: a large change needs no copy of all its pages at once.
    static constexpr std::size_t ChunkRecords = 64;
    static std::uint64_t offsetOf(std::uint32_t number) { return std::uint64_t{number} * format::PageSize; }

    void end();

    // Playing back and restoring (PagerPlayback.cpp).
    void playBackJournal();
    // Makes `journal` incomplete for good (its header cleared) and durably so: after this it is never
    // played back.
    static void retireJournal(File& journal);
    // Removes a retired journal; a failure is a warning that says what is `done` ("the change is
    // saved"), since the journal can do no harm now.
    void removeRetiredJournal(const char* done);
    // Puts the old pages of `changed` back after a failed commit and retires and removes `journal`;
    // `clearing`: the failure came while the journal's header was being cleared.
    void restore(const std::vector<std::uint32_t>& changed, File& journal, bool clearing);

    // Commit (PagerCommit.cpp). Writes and syncs the journal of `changed` and returns it, still open;
    // sets `made` once the journal file exists.
    std::unique_ptr<File> writeJournal(const std::vector<std::uint32_t>& changed, bool& made);
    // Throws PathChangedError when the path no longer names the file.
    void checkPath() const;
    // Removes the journal of a change that wrote no page (see the top of this file); `journal` is the
    // one writeJournal() returned, or nullptr when it failed before.
    void dropJournal(File* journal, bool made);

    // The change written as the bytes of one sector, without a journal (PagerInPlace.cpp); false
    // when it is larger.
    bool writeInPlace(const std::vector<std::uint32_t>& changed);

    File& m_file;
    FileLocks& m_locks;
    std::string m_name;
    bool m_active = false;
    bool m_recovered = false;
    bool m_building = false;
    // Set when the old pages could not be put back: the journal stays, and nothing more is written
    // through this pager.
    bool m_broken = false;
    std::uint32_t m_filePages = 0;    // pages of the file at begin()
    std::uint32_t m_checkedPages = 0; // see pageBoundsKnown(); 0: never checked (a file has 3 pages at least)
    std::uint32_t m_allocated = 0;
    std::unordered_map<std::uint32_t, Entry*> m_pages;
    // As many as fill one 2 MiB huge page, the allocator's unit: a block a little larger would take
    // two, and the kernel clears every huge page it hands out.
    static constexpr std::size_t EntriesPerBlock = (std::size_t{2} << 20) / sizeof(Entry);
    std::vector<Entry*> m_entryBlocks;
    std::size_t m_entriesUsed = EntriesPerBlock; // in the last block
    // The page looked up last: a row write looks at its page several times in a row.
    std::uint32_t m_lastNumber = 0;
    Entry* m_last = nullptr;
    DecodedPages* m_decoded = nullptr;
    // The changes writeChanges() kept without a copy of their page: runs of (u16 offset, u16 size,
    // bytes), each call's runs ended by KeptEnd, and for each such page the starts of its calls' runs.
    // A page that gets an entry takes its changes into it and leaves this map.
    static constexpr std::uint16_t KeptEnd = 0xFFFF;
    LargeVector<std::uint8_t> m_keptBytes;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> m_kept;
};

} // namespace varzelun::jet
