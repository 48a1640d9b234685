// The pager's commit: the journal written, the pages written, the journal retired (see Pager.h).
#include "Pager.h"

#include "Journal.h"

#include <algorithm>
#include <cstring>

namespace varzelun::jet {

using format::PageSize;

std::string pathMessage(const std::string& name, File::PathState state) {
    if (state == File::PathState::Replaced) {
        return name + ": another copy of the card database was put in its place while this change waited for "
                      "other programs; nothing was written; try again";
    }
    return name + ": the card database is no longer there (it was deleted or moved); nothing was written";
}

void Pager::checkPath() const {
    if (const File::PathState state = m_file.atPath(); state != File::PathState::Same) {
        throw PathChangedError(m_name, state);
    }
}

void Pager::dropJournal(File* journal, bool made) {
    if (!made) {
        return;
    }
    try {
        if (m_file.atPath() == File::PathState::Same) {
            m_file.removeJournal();
            return;
        }
        // The journal's name now lies beside another file, or beside none.
        if (journal != nullptr) {
            journal->truncate(0);
            journal->sync();
            if (journal->atPath() == File::PathState::Same) {
                m_file.removeJournal();
            }
        }
    } catch (const Error&) {
        // An incomplete journal is removed by the next writer; a complete one is played back only onto
        // the file it was written for, which puts back the pages this change did not write.
    }
}

std::unique_ptr<File> Pager::writeJournal(const std::vector<std::uint32_t>& changed, bool& made) {
    auto file = m_file.createJournal();
    made = true;
    JournalWriter writer(*file, journalHeader(m_file, changed.size(), offsetOf(m_filePages)), changed.size(),
                         ChunkRecords);
    // Pages kept as their changes alone are read from the file, a run at a time.
    const std::vector<KeptRun> runs = keptRuns(changed);
    auto run = runs.begin();
    std::vector<std::uint8_t> read(runs.empty() ? 0 : ChunkRecords * PageSize);
    Page written;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const std::uint8_t* original = nullptr;
        const std::uint8_t* current = nullptr;
        if (run != runs.end() && i >= run->place + run->count) {
            ++run;
        }
        if (run != runs.end() && i >= run->place) {
            if (i == run->place) {
                readKept(run->first, run->count, read.data(), false);
            }
            original = read.data() + (i - run->place) * PageSize;
            // The bytes commit writes: the page as read, with its kept changes.
            std::memcpy(written.data(), original, PageSize);
            applyKept(changed[i], written.data());
            current = written.data();
        } else {
            const Entry& e = *m_pages.at(changed[i]);
            original = e.original.data();
            current = e.current.data();
        }
        writer.add(changed[i], original, current);
    }
    writer.finish();
    return file;
}

void Pager::commit() {
    if (!m_active) {
        throw Error(m_name + ": no change is under way");
    }
    std::vector<std::uint32_t> changed; // existing pages, ascending
    std::vector<std::uint32_t> fresh;
    for (const auto& [number, e] : m_pages) {
        try {
            settle(number, *e);
        } catch (...) {
            discard();
            throw;
        }
        if (e->dirty) {
            (e->fresh ? fresh : changed).push_back(number);
        }
    }
    for (const auto& kept : m_kept) {
        changed.push_back(kept.first);
    }
    std::sort(changed.begin(), changed.end());
    std::sort(fresh.begin(), fresh.end());
    if (m_building) {
        // Nobody else sees the file, and a failure throws it away: no journal.
        try {
            writeStaged(changed);
            writeStaged(fresh);
            m_file.sync();
        } catch (...) {
            discard();
            throw;
        }
        discard();
        return;
    }
    try {
        if (changed.empty() && fresh.empty()) {
            discard();
            return;
        }
        if (changed.size() == 1 && fresh.empty() && m_kept.count(changed.front()) != 0) {
            entry(changed.front()); // one page: it may be written without a journal
        }
        if (writeInPlace(changed)) {
            discard();
            return;
        }
    } catch (...) {
        discard();
        throw;
    }
    bool journalMade = false;
    std::unique_ptr<File> journal;
    try {
        checkPath();
        journal = writeJournal(changed, journalMade);
        m_locks.exclusive();
        checkPath();
    } catch (...) {
        dropJournal(journal.get(), journalMade);
        discard();
        throw;
    }
    bool clearing = false; // the header is being cleared: the commit point
    try {
        const std::vector<KeptRun> runs = keptRuns(changed);
        auto run = runs.begin();
        std::vector<std::uint8_t> pages(runs.empty() ? 0 : ChunkRecords * PageSize);
        for (std::size_t i = 0; i < changed.size();) {
            if (run != runs.end() && run->place == i) {
                // Read again, changed and written as one run.
                readKept(run->first, run->count, pages.data(), true);
                m_file.write(offsetOf(run->first),
                             std::span<const std::uint8_t>(pages.data(), std::size_t{run->count} * PageSize));
                i += run->count;
                ++run;
                continue;
            }
            m_file.write(offsetOf(changed[i]), m_pages.at(changed[i])->current);
            ++i;
        }
        writeStaged(fresh);
        m_file.sync();
        clearing = true;
        retireJournal(*journal);
        if (m_checkedPages == m_filePages) {
            m_checkedPages = pageCount(); // the pages added are this change's own, named where it put them
        }
    } catch (...) {
        try {
            restore(changed, *journal, clearing);
        } catch (const Error&) {
            // The journal stays; the next writer puts the old pages back.
            m_broken = true;
        }
        discard();
        throw;
    }
    // Done: what fails from here on leaves the change in the file.
    journal.reset();
    removeRetiredJournal("the change is saved");
    discard();
}

} // namespace varzelun::jet
