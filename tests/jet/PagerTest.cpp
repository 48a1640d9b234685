// All-or-nothing changes: a multi-page change cut off at every write and every sync in turn leaves,
// once reopened, the file byte for byte as before or as after (a change of rows and long values, one
// that splits index pages, one that frees a page and takes it again); the journal's states at open
// (complete, incomplete, damaged) on an image and on a real file; a small change of one page skips
// the journal.
#include "WriteChecks.h"

#include "jet/IndexCursor.h"
#include "jet/Warnings.h"
#include "jet/Writer.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace varzelun::jet {
namespace {

using namespace testing;

std::vector<std::uint8_t> plainImage() {
    DatabaseWriter writer;
    writer.setCreationTime(45000.0);
    addPlainTable(writer, std::string(3000, 't'));
    return writer.image();
}

RowLocation find(const Database& database, const Table& table, std::int64_t id) {
    for (auto cursor = database.scan(table); cursor.next();) {
        if (cursor.value(0) == Value::ofInteger(id)) {
            return cursor.location();
        }
    }
    throw Error("no row " + std::to_string(id));
}

// A change over several pages: a new row with a chained memo (new data and long-value pages, usage
// maps, the definition), a row rewritten, a row and its long value deleted.
void bigChange(Database& database) {
    const Table& plain = database.table("plain");
    auto change = database.begin();
    change.insert(plain,
                  {Value::null(), Value::ofText("four"), Value::ofInteger(4), Value::ofText(std::string(9000, 'f'))});
    change.update(plain, find(database, plain, 1), 1, Value::ofText("one, longer now"));
    change.remove(plain, find(database, plain, 2));
    change.commit();
}

// Table "indexed" (ID AutoNumber primary key, Rank Long with an index) with 500 rows, ranks 10 apart:
// each index fills one leaf, its root, most of the way.
std::vector<std::uint8_t> indexedImage() {
    DatabaseWriter writer;
    writer.setCreationTime(45000.0);
    const auto indexed = writer.addTable({"indexed",
                                          {{"ID", ColumnType::Long, 0, true}, {"Rank", ColumnType::Long}},
                                          {{"PrimaryKey", "ID", true, true}, {"RankIndex", "Rank", false, false}}});
    for (std::int64_t rank = 0; rank < 5000; rank += 10) {
        writer.addRow(indexed, {Cell(), rank});
    }
    return writer.image();
}

// Rows whose ranks fall between the others: both leaves overflow and split, and each root becomes
// an intermediate page above them.
void splittingChange(Database& database) {
    const Table& indexed = database.table("indexed");
    auto change = database.begin();
    for (std::int64_t rank = 5; rank < 1500; rank += 10) {
        change.insert(indexed, {Value::null(), Value::ofInteger(rank)});
    }
    change.commit();
}

// The data page of the first row of `table`.
std::uint32_t firstDataPage(const Database& database, const Table& table) {
    auto cursor = database.scan(table);
    return cursor.next() ? cursor.location().page : 0;
}

// Every row of the first data page removed, which frees the page, then more rows than there were:
// the same change takes the freed page again before it adds pages to the file.
void reusingChange(Database& database) {
    const Table& indexed = database.table("indexed");
    const std::uint32_t page = firstDataPage(database, indexed);
    std::vector<RowLocation> rows;
    for (auto cursor = database.scan(indexed); cursor.next();) {
        if (cursor.location().page == page) {
            rows.push_back(cursor.location());
        }
    }
    auto change = database.begin();
    for (const RowLocation& where : rows) {
        change.remove(indexed, where);
    }
    for (std::int64_t rank = 3; rank < 6000; rank += 10) {
        change.insert(indexed, {Value::null(), Value::ofInteger(rank)});
    }
    change.commit();
}

// Table "cards" (ID Long, Word Text, ltime Long) with 2,000 rows of long words: about a hundred data
// pages, more than the pager reads or writes at a time.
std::vector<std::uint8_t> manyPagesImage() {
    DatabaseWriter writer;
    writer.setCreationTime(45000.0);
    const auto cards = writer.addTable(
        {"cards", {{"ID", ColumnType::Long}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}}, {}});
    for (std::int64_t id = 1; id <= 2000; ++id) {
        writer.addRow(cards, {id, std::string(170, static_cast<char>('a' + id % 26)), id});
    }
    return writer.image();
}

// Every row's ltime set in place, in one batch: the pager keeps the changed bytes of each page
// alone and reads the pages again to journal and write them.
void everyRowInPlace(Database& database) {
    const Table& cards = database.table("cards");
    std::vector<Database::IntegerChange> changes;
    for (auto cursor = database.scan(cards); cursor.next();) {
        changes.push_back({cursor.location(), cursor.value(0), std::nullopt, 5000 - cursor.value(0).integer});
    }
    database.setIntegers(cards, 0, cards.columnIndex("ltime"), changes);
}

// A change to cut off, on the image it starts from.
struct ChangeCase {
    const char* name;
    std::vector<std::uint8_t> (*image)();
    void (*change)(Database&);
    const char* table; // to compare
    bool addsPages = true;
};

const ChangeCase RowsAndLongValues{"RowsAndLongValues", plainImage, bigChange, "plain"};
const ChangeCase IndexPageSplits{"IndexPageSplits", indexedImage, splittingChange, "indexed"};
const ChangeCase PagesFreedAndTakenAgain{"PagesFreedAndTakenAgain", indexedImage, reusingChange, "indexed"};
const ChangeCase ManyPagesInPlace{"ManyPagesInPlace", manyPagesImage, everyRowInPlace, "cards", false};

struct Images {
    const ChangeCase& what;
    std::vector<std::uint8_t> before = what.image();
    std::vector<std::uint8_t> after;
    std::size_t writes = 0;
    std::size_t syncs = 0;
    explicit Images(const ChangeCase& changeCase = RowsAndLongValues) : what(changeCase) {
        auto memory = std::make_unique<MemoryFile>(before);
        MemoryFile* image = memory.get();
        auto faulty = std::make_unique<FaultyFile>(std::move(memory), 0, 0);
        FaultyFile* counter = faulty.get();
        const auto database = Database::open(std::move(faulty), "image.mdb", OpenMode::ReadWrite);
        what.change(*database);
        after = image->bytes();
        writes = counter->writes();
        syncs = counter->syncs();
    }
    std::vector<std::vector<std::string>> dump(const std::vector<std::uint8_t>& bytes) const {
        return dumpTable(*openImage(bytes, OpenMode::ReadOnly), what.table);
    }
};

// The most pages from an index's root to a leaf, both counted, over the indexes of `table`.
std::size_t deepestIndex(const std::vector<std::uint8_t>& bytes, const std::string& table) {
    const auto database = openImage(bytes, OpenMode::ReadOnly);
    const Table& t = database->table(table);
    std::size_t depth = 0;
    for (const Index& index : t.indexes) {
        for (auto cursor = database->walkIndex(t, index); cursor.next();) {
            depth = std::max(depth, cursor.depth());
        }
    }
    return depth;
}

// The file and its journal as a crash left them.
struct Crash {
    std::vector<std::uint8_t> file;
    std::optional<std::vector<std::uint8_t>> journal;
};

// Keeps what each sync made durable, so that a crash can also be played as the loss of every write
// made after the last sync of the file and of the journal. Removing the journal is durable at once.
class SyncedFile : public File {
public:
    SyncedFile(std::unique_ptr<File> inner, std::shared_ptr<Crash> durable, bool journal)
        : m_inner(std::move(inner)), m_durable(std::move(durable)), m_journal(journal) {}
    std::uint64_t size() const override { return m_inner->size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override { m_inner->read(offset, out); }
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override { m_inner->write(offset, bytes); }
    void sync() override {
        m_inner->sync();
        const auto& bytes = dynamic_cast<MemoryFile&>(*m_inner).bytes();
        if (m_journal) {
            m_durable->journal = bytes;
        } else {
            m_durable->file = bytes;
        }
    }
    bool writable() const override { return m_inner->writable(); }
    void truncate(std::uint64_t size) override { m_inner->truncate(size); }
    std::unique_ptr<File> openJournal(FileAccess access) override { return m_inner->openJournal(access); }
    std::unique_ptr<File> createJournal() override {
        return std::make_unique<SyncedFile>(m_inner->createJournal(), m_durable, true);
    }
    void removeJournal() override {
        m_inner->removeJournal();
        m_durable->journal.reset();
    }
    std::string setAsideJournal() override { return m_inner->setAsideJournal(); }
    std::string journalName() const override { return m_inner->journalName(); }

private:
    std::unique_ptr<File> m_inner;
    std::shared_ptr<Crash> m_durable;
    bool m_journal;
};

// Cuts the change off at write or sync number `write` / `sync`. Returns the file and journal with
// every write done so far, and with only the synced ones. The change fails unless the cut came after
// it was done (at the journal's removal).
std::pair<Crash, Crash> crashAt(const Images& images, std::size_t write, std::size_t sync) {
    auto memory = std::make_unique<MemoryFile>(images.before);
    MemoryFile* image = memory.get();
    auto durable = std::make_shared<Crash>(Crash{images.before, std::nullopt});
    auto synced = std::make_unique<SyncedFile>(std::move(memory), durable, false);
    const auto database =
        Database::open(std::make_unique<FaultyFile>(std::move(synced), 0, write, sync, FaultyFile::CutOff), "image.mdb",
                       OpenMode::ReadWrite);
    bool failed = false;
    setWarningSink([](const std::string&) {}); // the journal's removal cut off, after the change was done
    try {
        images.what.change(*database);
    } catch (const Error&) {
        failed = true;
    }
    setWarningSink(nullptr);
    EXPECT_TRUE(failed || (image->bytes() == images.after && write == images.writes))
        << "only a cut at the journal's removal leaves the change done";
    Crash crash{image->bytes(), std::nullopt};
    if (image->journal() != nullptr) {
        crash.journal = *image->journal();
    }
    return {crash, *durable};
}

class ChangeJournal : public ::testing::TestWithParam<ChangeCase> {};

// The change touches many pages; the file it leaves is sound.
TEST_P(ChangeJournal, TheChangeIsNotTrivial) {
    const Images images(GetParam());
    if (GetParam().addsPages) {
        EXPECT_GT(images.after.size(), images.before.size()) << "pages were added";
        EXPECT_GE(images.writes, 6u);
    } else {
        // The journal in two pieces and its mark, the pages in two runs.
        EXPECT_GE(images.writes, 5u);
    }
    EXPECT_GE(differingOffsets(images.before, images.after).size(), 20u);
    EXPECT_EQ(images.syncs, 3u); // the journal, the file, then the cleared journal
    EXPECT_NE(images.dump(images.before), images.dump(images.after));
    if (GetParam().change == splittingChange) {
        EXPECT_EQ(deepestIndex(images.before, GetParam().table), 1u);
        EXPECT_GE(deepestIndex(images.after, GetParam().table), 2u) << "the root became an intermediate page";
    }
    if (GetParam().change == reusingChange) {
        const auto before = openImage(images.before, OpenMode::ReadOnly);
        const std::uint32_t page = firstDataPage(*before, before->table(GetParam().table));
        const std::size_t at = page * std::size_t{4096};
        EXPECT_EQ(images.after[at], 0x01) << "the freed page holds rows again";
        EXPECT_NE(std::vector<std::uint8_t>(images.after.begin() + static_cast<std::ptrdiff_t>(at),
                                            images.after.begin() + static_cast<std::ptrdiff_t>(at + 4096)),
                  std::vector<std::uint8_t>(images.before.begin() + static_cast<std::ptrdiff_t>(at),
                                            images.before.begin() + static_cast<std::ptrdiff_t>(at + 4096)));
    }
}

TEST_P(ChangeJournal, TheFileItLeavesIsSound) {
    if (const std::string missing = missingCheckers(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const Images images(GetParam());
    testsupport::TempDir dir;
    const std::string path = dir.file("after.mdb");
    writeBytes(path, images.after);
    expectSound(path, {{GetParam().table, images.dump(images.after)}});
}

// Cut off at every write and every sync, with or without the writes since the last sync: a read-only open reads the old
// or the new rows and leaves the file and the journal alone; the next writer leaves the file byte for byte as before
// or after, and no journal.
TEST_P(ChangeJournal, ACrashAtAnyStepLeavesTheFileBeforeOrAfter) {
    const Images images(GetParam());
    const auto rowsBefore = images.dump(images.before);
    const auto rowsAfter = images.dump(images.after);
    for (int kind = 0; kind < 2; ++kind) {
        const std::size_t steps = kind == 0 ? images.writes : images.syncs;
        for (std::size_t n = 1; n <= steps; ++n) {
            SCOPED_TRACE((kind == 0 ? "write " : "sync ") + std::to_string(n));
            const auto [kept, synced] = crashAt(images, kind == 0 ? n : 0, kind == 1 ? n : 0);
            // The file's writes may reach the disk before its sync while the journal's unsynced ones do not.
            for (const Crash& crash : {kept, synced, Crash{kept.file, synced.journal}}) {
                {
                    auto readOnly = std::make_unique<MemoryFile>(crash.file, false);
                    readOnly->setJournal(crash.journal);
                    MemoryFile* image = readOnly.get();
                    const auto database = Database::open(std::move(readOnly), "image.mdb", OpenMode::ReadOnly);
                    const auto rows = dumpTable(*database, GetParam().table);
                    EXPECT_TRUE(rows == rowsBefore || rows == rowsAfter);
                    EXPECT_EQ(image->bytes(), crash.file);
                    EXPECT_EQ(image->journal() != nullptr, crash.journal.has_value());
                }
                auto memory = std::make_unique<MemoryFile>(crash.file);
                memory->setJournal(crash.journal);
                MemoryFile* image = memory.get();
                const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
                EXPECT_EQ(image->bytes(), crash.file) << "opening writes nothing";
                database->recover();
                EXPECT_TRUE(image->bytes() == images.before || image->bytes() == images.after);
                EXPECT_EQ(image->journal(), nullptr);
            }
        }
    }
}

// Without a crash, a failed step puts the old pages back at once and removes the journal. The last
// write, the journal's removal, comes after the change is done: its failure is a warning, the change
// stays, and the journal left behind is not played back.
TEST_P(ChangeJournal, AFailedStepRollsBackAtOnce) {
    const Images images(GetParam());
    for (std::size_t n = 1; n <= images.writes + images.syncs; ++n) {
        const bool write = n <= images.writes;
        const std::size_t step = write ? n : n - images.writes;
        SCOPED_TRACE((write ? "write " : "sync ") + std::to_string(step));
        auto memory = std::make_unique<MemoryFile>(images.before);
        MemoryFile* image = memory.get();
        const auto database =
            Database::open(std::make_unique<FaultyFile>(std::move(memory), 0, write ? step : 0, write ? 0 : step),
                           "image.mdb", OpenMode::ReadWrite);
        std::vector<std::string> warnings;
        setWarningSink([&](const std::string& warning) { warnings.push_back(warning); });
        std::string failure;
        try {
            images.what.change(*database);
        } catch (const Error& error) {
            failure = error.what();
        }
        setWarningSink(nullptr);
        if (write && step == images.writes) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(warnings, std::vector<std::string>{"injected write failure; the change is saved all the same "
                                                         "(the journal was made unusable first), and the next "
                                                         "change removes the journal"});
            EXPECT_EQ(image->bytes(), images.after);
            ASSERT_NE(image->journal(), nullptr);
            EXPECT_FALSE(database->recover());
            EXPECT_EQ(image->bytes(), images.after);
            EXPECT_EQ(image->journal(), nullptr);
            continue;
        }
        EXPECT_NE(failure.find("injected"), std::string::npos) << failure;
        EXPECT_EQ(warnings, std::vector<std::string>{});
        EXPECT_EQ(image->bytes(), images.before);
        EXPECT_EQ(image->journal(), nullptr);
        EXPECT_EQ(dumpTable(*database, GetParam().table), images.dump(images.before))
            << "the database reads the file again";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeJournal,
                         ::testing::Values(RowsAndLongValues, IndexPageSplits, PagesFreedAndTakenAgain,
                                           ManyPagesInPlace),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A complete journal: the crash came after it was synced, while pages were being written.
Crash halfWritten(const Images& images) {
    for (std::size_t n = 1; n <= images.writes; ++n) {
        auto crash = crashAt(images, n, 0);
        if (crash.first.journal && crash.first.file != images.before) {
            return std::move(crash.first);
        }
    }
    throw Error("no write left a complete journal and a half-written file");
}

struct DamageCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
};

class DamagedJournal : public ::testing::TestWithParam<DamageCase> {};

// A journal cut short or damaged was being written when the machine stopped, so the file was not
// touched yet: the journal is discarded and the file left as it is.
TEST_P(DamagedJournal, IsDiscarded) {
    const Images images;
    Crash crash = halfWritten(images);
    GetParam().damage(*crash.journal);
    auto memory = std::make_unique<MemoryFile>(images.before);
    memory->setJournal(crash.journal);
    MemoryFile* image = memory.get();
    const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
    EXPECT_FALSE(database->recover());
    EXPECT_EQ(image->bytes(), images.before);
    EXPECT_EQ(image->journal(), nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DamagedJournal, ::testing::Values(
    DamageCase{"Empty",          [](auto& j) { j.clear(); }},
    DamageCase{"HeaderOnly",     [](auto& j) { j.resize(32); }},
    DamageCase{"WithoutTheMark", [](auto& j) { j.resize(j.size() - 8); }},
    DamageCase{"HalfThePages",   [](auto& j) { j.resize(j.size() / 2); }},
    DamageCase{"PageByteFlipped",[](auto& j) { j[100] ^= 0x01; }},
    DamageCase{"WrongMagic",     [](auto& j) { j[0] = 'X'; }},
    DamageCase{"Longer",         [](auto& j) { j.push_back(0); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

// The real file: the journal lies beside it as "<name>-journal".
TEST(Journal, BesideARealFile) {
    const Images images;
    const Crash crash = halfWritten(images);
    testsupport::TempDir dir;
    const std::string path = dir.file("deck.mdb");
    const std::string journal = path + "-journal";
    writeBytes(path, crash.file);
    writeBytes(journal, *crash.journal);
    {
        const auto database = Database::open(path, OpenMode::ReadOnly);
        EXPECT_EQ(dumpTable(*database, "plain"), images.dump(images.before));
    }
    EXPECT_EQ(readBytes(path), crash.file) << "a read-only open changes nothing";
    EXPECT_EQ(readBytes(journal), *crash.journal);
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        EXPECT_EQ(dumpTable(*database, "plain"), images.dump(images.before));
        EXPECT_EQ(readBytes(path), crash.file) << "only a change plays the journal back";
        bigChange(*database);
    }
    EXPECT_EQ(readBytes(path), images.after);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// One value changed in place touches a few bytes of one page: written as they are, without a journal.
TEST(Journal, ASmallChangeOfOnePageSkipsTheJournal) {
    const auto before = plainImage();
    auto memory = std::make_unique<MemoryFile>(before);
    MemoryFile* image = memory.get();
    auto faulty = std::make_unique<FaultyFile>(std::move(memory), 0, 0);
    FaultyFile* counter = faulty.get();
    const auto database = Database::open(std::move(faulty), "image.mdb", OpenMode::ReadWrite);
    const Table& plain = database->table("plain");
    auto change = database->begin();
    change.update(plain, find(*database, plain, 2), 2, Value::ofInteger(0x01020304));
    change.commit();
    EXPECT_EQ(counter->writes(), 1u);
    EXPECT_EQ(counter->syncs(), 1u);
    EXPECT_EQ(differingOffsets(before, image->bytes()).size(), 4u);
}

} // namespace
} // namespace varzelun::jet
