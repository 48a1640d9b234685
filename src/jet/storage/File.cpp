// What every kind of file shares (jet/File.h); the kinds live in MemoryFile.cpp, FaultyFile.cpp and
// the platform's room (posix/PosixFile.cpp).
#include "jet/File.h"

namespace varzelun::jet {

std::unique_ptr<File> File::reopen() const {
    throw InternalError("this file has no path to open again");
}

NotAJournalError::NotAJournalError(const std::string& described)
    : Error(described + ", not a journal; the card database is neither read nor changed while it is there: move it "
                        "away, or run varzelun-deck recover on the deck to set it aside"),
      m_described(described) {}

} // namespace varzelun::jet
