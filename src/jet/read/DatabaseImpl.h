// Internals shared by the engine's parts: the open file, the catalog, page reading with range checks,
// and the row directory of type-0x01 pages.
#pragma once

#include "Format.h"
#include "jet/Database.h"
#include "jet/File.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::jet {

using Page = std::array<std::uint8_t, format::PageSize>;

constexpr std::uint32_t AnyOwner = 0xFFFFFFFF;

// One row of a type-0x01 page as the row directory gives it.
struct RowSpan {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::uint16_t flags = 0; // page::SkipFlag, page::OverflowFlag
};

class Pager;
class IndexPageCache;
class FileLocks;
struct SavedPages;

// The state of this database's changes (the pager and the index pages it keeps decoded, made by
// change/BeginChange.cpp) as the reads see it: the reads within a change see its pages in place of
// the file's, and an index walk the entries it keeps in bulk.
class ChangeState {
public:
    virtual ~ChangeState() = default;
    // Whether a change is under way; the others are asked only then.
    virtual bool active() const = 0;
    // Pages the change sees (Pager::pageCount).
    virtual std::uint32_t pageCount() const = 0;
    // The change's copy of page `number`, or nullptr when it has none (Pager::staged).
    virtual const Page* staged(std::uint32_t number) = 0;
    // Has the index writers apply the entries they keep in bulk (IndexPageCache::flushWriters).
    virtual void flushIndexEntries() = 0;
};

struct Database::Impl {
    Impl();
    ~Impl();

    struct CatalogEntry {
        std::string name;
        std::uint32_t tdefPage = 0;
    };

    const Database* database = nullptr; // the database this is the inside of
    std::unique_ptr<File> file;
    std::string name;
    OpenMode mode = OpenMode::ReadOnly;
    // The locks this database holds on its file (Locks.h). Every read of the file happens under a
    // reader's hold (a cursor keeps one while it reads; readPages takes one for itself otherwise).
    std::unique_ptr<FileLocks> locks;
    // The pages of a complete journal of this file, found when the current hold took the shared lock
    // (a writer stopped before its change was done): reads see them in place of the file's, and the
    // file as long as before that change. Only touched when a hold takes the lock and at begin().
    std::unique_ptr<SavedPages> overlay;
    std::vector<CatalogEntry> catalog;
    // Parallel to catalog, parsed on first use, each with the bytes of its TDEF pages as they were
    // parsed. Another program may rewrite a definition (its row count, an index's root, a new index):
    // each new view reads the pages of the definitions parsed so far again and parses those whose
    // bytes changed into the same Table, so that the references handed out stay valid and describe
    // the file of the view.
    mutable std::vector<std::unique_ptr<Table>> tables;
    mutable std::vector<std::vector<std::uint8_t>> tableBytes;
    // The columns and indexes of definitions parsed again with another count of them: kept, so that
    // references into the old ones stay valid until the database closes.
    std::vector<std::vector<Column>> retiredColumns;
    std::vector<std::vector<Index>> retiredIndexes;
    // Made on the first change, owning the two below. While a change is under way, page reads see its
    // staged pages.
    std::unique_ptr<ChangeState> changes;
    Pager* pager = nullptr;
    // The index pages the change under way keeps decoded; made with the pager, emptied with it.
    IndexPageCache* indexPages = nullptr;
    // The file is a new one being filled, which no other program sees (Pager::setBuilding).
    bool building = false;
    // Incremented each time the database goes on with another file found at its path.
    std::uint64_t generation = 0;
    // Set when the file found at the path holds other tables than the ones handed out: every change
    // is refused with this message from then on, and the file open before stays the one read.
    std::optional<std::string> replacedByOther;

    // Throws BadFileError("<name>: <what>").
    [[noreturn]] void bad(const std::string& what) const;
    // Pages the file holds now (it may grow or shrink while open).
    std::uint32_t pageCount() const;
    // Whether a change is under way.
    bool changing() const { return changes && changes->active(); }
    // Reads page `number`; throws BadFileError when it is 0 or past the end of the file.
    void readPage(std::uint32_t number, Page& page) const;
    // Reads `count` consecutive pages starting at `first` into `out` (count * PageSize bytes).
    void readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const;
    // Row count of a type-0x01 page, checked against the room for its directory.
    std::uint16_t rowCount(const std::uint8_t* page, std::uint32_t number) const;
    // Bounds and flags of row `slot` (< rowCount). Rows flagged SkipFlag are not checked for sane
    // bounds (deleted rows often have none); others are, and throw when impossible.
    RowSpan rowSpan(const std::uint8_t* page, std::uint32_t number, std::uint16_t slot) const;
    // Reads the row a row pointer names from a type-0x01 page into `page`; `owner` must match unless
    // it is AnyOwner. `what` names the structure in messages ("a long value").
    RowSpan pointedRow(std::uint32_t pointer, std::uint32_t owner, Page& page, const char* what) const;

    const Table& tableAt(std::size_t index) const;

    // Looks at the journal and the table definitions parsed so far again: called each time a hold
    // takes the shared lock outside a change. Throws BadFileError when a definition that changed
    // cannot be parsed; the hold then fails.
    void newView();
    // Reads the pages of the definitions parsed so far again and parses those that changed (newView,
    // and a change as it begins).
    void refreshTables();
    // (BeginChange.cpp.) Starts a change through the pager (made on first use), with the definitions of the file as it
    // is now. First, under the writer's lock, the file is compared with its path (followPath): a
    // change never goes into a file that no name leads to, nor into one that another took the place
    // of. Throws as Pager::begin does, and BadFileError "NAME: the card database is damaged: ...; it
    // is not changed" when a structure of the file names a page past its end
    // (Database::pageNamedPastEnd), the change not begun.
    void beginChange();
    // Database::followPath. Throws "... try again" when another file is at the path while a hold
    // reads or a change is under way, and as open() does for the file found there.
    FileAtPath followPath();
};

// "NAME: the file is larger than 2 GB, the most a Jet 4 file can be".
BadFileError tooLargeFile(const std::string& name);

// Table definition parsing (TableDefinition.cpp): the bytes of the chain of TDEF pages that starts at
// `tdefPage` joined (the first page whole, the others from byte 8), and their parse.
Table readTableDefinition(const Database::Impl& db, std::uint32_t tdefPage, const std::string& tableName);
std::vector<std::uint8_t> readTableDefinitionBytes(const Database::Impl& db, std::uint32_t tdefPage,
                                                   const std::string& tableName);
Table parseTableDefinition(const Database::Impl& db, std::vector<std::uint8_t> bytes, std::uint32_t tdefPage,
                           const std::string& tableName);
// Pages listed by the usage map a row pointer names, ascending, each within the file (UsageMap.cpp).
std::vector<std::uint32_t> readUsageMap(const Database::Impl& db, std::uint32_t pointer, std::uint32_t pageCount);
// A page at or past the end of a file of `pageCount` pages that the usage map a row pointer names
// names (UsageMap.cpp): the page of its row, one of its bitmap pages (a reference map's) or, with
// `listed`, one it lists (the global map, whose bits mean free pages, is looked at without).
struct NamedPage {
    enum class Role { MapRow, BitmapPage, Listed };
    Role role = Role::Listed;
    std::uint32_t page = 0;
};
std::optional<NamedPage> usageMapPastEnd(const Database::Impl& db, std::uint32_t pointer, std::uint32_t pageCount,
                                         bool listed);
// The highest page below `below` that the usage map lists, or 0 (UsageMap.cpp). Cheaper than
// readUsageMap when only the last pages are wanted: it reads the map from its end.
std::uint32_t lastUsageMapPage(const Database::Impl& db, std::uint32_t pointer, std::uint32_t below);

} // namespace varzelun::jet
