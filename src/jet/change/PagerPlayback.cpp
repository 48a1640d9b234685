// Playing a journal back as a change begins, and putting the old pages back after a failed commit.
#include "Pager.h"

#include "Journal.h"
#include "jet/Warnings.h"

namespace varzelun::jet {

// Runs under the reserved lock, so a journal found here is not another writer's work in progress: it
// was left by one that stopped (a crash, a kill) before its change was done.
void Pager::playBackJournal() {
    FoundJournal found = findJournal(m_file);
    switch (found.state) {
    case FoundJournal::State::None:
        return;
    case FoundJournal::State::Incomplete:
        // The writer stopped while writing the journal, before it touched the file.
        m_file.removeJournal();
        return;
    case FoundJournal::State::Complete:
        break;
    }
    switch (found.fit) {
    case FoundJournal::Fit::Belongs:
        break;
    case FoundJournal::Fit::OtherFile:
        warn(m_file.journalName() +
             " was written for another file (its first page or its size differ), so it was not played back; it was "
             "set aside as " +
             m_file.setAsideJournal());
        return;
    case FoundJournal::Fit::OtherVersion:
        warn(m_file.journalName() +
             " was written for another copy or version of the file (its pages hold neither what it saved nor what "
             "its change wrote), so it was not played back; it was set aside as " +
             m_file.setAsideJournal());
        return;
    }
    // Opened for clearing before anything is written: a journal that cannot be cleared is not played back.
    const auto journal = m_file.openJournal(FileAccess::ReadWrite);
    if (!journal) {
        throw Error(m_file.journalName() + ": the journal went away while it was being played back");
    }
    m_locks.exclusive();
    try {
        for (const auto& [number, page] : found.saved.pages) {
            m_file.write(offsetOf(number), page);
        }
        if (m_file.size() > found.saved.fileSize) {
            m_file.truncate(found.saved.fileSize);
        }
        m_file.sync();
        retireJournal(*journal);
    } catch (...) {
        m_broken = true;
        throw;
    }
    removeRetiredJournal("the old pages are back");
    m_locks.leaveExclusive();
    m_recovered = true;
}

void Pager::retireJournal(File& journal) {
    journal.write(0, ClearedHeader);
    journal.sync();
}

void Pager::removeRetiredJournal(const char* done) {
    try {
        m_file.removeJournal();
    } catch (const Error& error) {
        warn(std::string(error.what()) + "; " + done +
             " all the same (the journal was made unusable first), and the next change removes the journal");
    }
}

void Pager::restore(const std::vector<std::uint32_t>& changed, File& journal, bool clearing) {
    if (clearing) {
        // The header may be cleared, or half cleared: it is made whole again before any page goes back,
        // so that the journal can put them back should this be cut short too.
        journal.write(0, journalHeader(m_file, changed.size(), offsetOf(m_filePages)));
        journal.sync();
    }
    // The original of a page kept as its changes alone is in the journal, the record at its place.
    Page original;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const auto found = m_pages.find(changed[i]);
        if (found != m_pages.end()) {
            m_file.write(offsetOf(changed[i]), found->second->original);
            continue;
        }
        journal.read(journalOriginalAt(i), original);
        m_file.write(offsetOf(changed[i]), original);
    }
    m_file.truncate(offsetOf(m_filePages));
    m_file.sync();
    retireJournal(journal);
    removeRetiredJournal("the old pages are back");
}

} // namespace varzelun::jet
