// A deck that another program replaces, deletes or moves while a Database holds it open (a sync
// client renames its copy over it, say): writes go to the file at the path, by key, or are refused
// with a message naming the path; no byte ever reaches a file that the path no longer names. The
// old file is kept through a hard link so that its bytes can be compared.
#include "JetTestSupport.h"
#include "support/Errors.h"
#include "support/Files.h"

#include "jet/File.h"
#include "jet/Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace varzelun::jet {
namespace {

using testing::readBytes;
using testsupport::messageOf;
namespace fs = std::filesystem;

constexpr const char* Gone = ": the card database is no longer there (it was deleted or moved); nothing was written";

// Table "book" (ID Long primary key, Word Text(255), ltime Long) with the IDs `ids` in that order,
// each with ltime `ltime`. Long words: each page holds a dozen rows.
void writeDeck(const std::string& path, const std::vector<std::int64_t>& ids, std::int64_t ltime) {
    DatabaseWriter writer;
    const auto book =
        writer.addTable({"book",
                         {{"ID", ColumnType::Long}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}},
                         {{"PrimaryKey", "ID", true, true}}});
    for (const std::int64_t id : ids) {
        writer.addRow(book, {id, "word " + std::to_string(id) + std::string(200, 'x'), ltime});
    }
    writer.save(path, SaveMode::Overwrite);
}

std::vector<std::int64_t> idsFrom(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; first <= last ? id <= last : id >= last; id += first <= last ? 1 : -1) {
        ids.push_back(id);
    }
    return ids;
}

// The ltime of the card `id` in the deck at `path` as a fresh open reads it.
std::optional<std::int64_t> ltimeAt(const std::string& path, std::int64_t id) {
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    for (auto cursor = database->scan(book); cursor.next();) {
        if (cursor.value(0).integer == id) {
            return cursor.value(2).integer;
        }
    }
    return std::nullopt;
}

RowLocation locationOf(const Database& database, const Table& table, std::int64_t id) {
    for (auto cursor = database.scan(table); cursor.next();) {
        if (cursor.value(0).integer == id) {
            return cursor.location();
        }
    }
    throw Error("no card " + std::to_string(id));
}

struct DeckAtPath : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.file("deck.mdb");
    std::string kept = dir.file("kept.mdb"); // a hard link to the file first opened
    std::string copy = dir.file("copy.mdb");
    std::vector<std::uint8_t> before;
    std::unique_ptr<Database> database;

    void SetUp() override {
        writeDeck(path, idsFrom(1, 600), 0);
        database = Database::open(path, OpenMode::ReadWrite);
        fs::create_hard_link(path, kept);
        before = readBytes(kept);
        // The other copy: fewer pages, its cards in the opposite order, each with ltime 100.
        writeDeck(copy, idsFrom(600, 401), 100);
    }
    // Raises the ltime of card 600 by 5, where a scan of the file first opened saw it (on its last
    // page, past the end of the other copy).
    std::vector<Database::KeyedWrite> answer(const RowLocation& hint) {
        const Table& book = database->table("book");
        return database->updateIntegerByKey(book, std::span(&hint, 1), 0, Value::ofInteger(600), 2, 5, true);
    }
};

enum class Event { RenameOver, Delete, Move };

struct PathEvent {
    const char* name;
    Event event;
};

class DeckAtPathEvents : public DeckAtPath, public ::testing::WithParamInterface<PathEvent> {};

TEST_P(DeckAtPathEvents, WritesGoToTheFileAtThePathOrAreRefused) {
    const Table& book = database->table("book");
    const RowLocation hint = locationOf(*database, book, 600);
    const std::string moved = dir.file("moved.mdb");
    switch (GetParam().event) {
    case Event::RenameOver:
        fs::rename(copy, path);
        break;
    case Event::Delete:
        fs::remove(path);
        break;
    case Event::Move:
        fs::rename(path, moved);
        break;
    }

    if (GetParam().event == Event::RenameOver) {
        const auto written = answer(hint);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].previous, 100) << "built on the value in the file at the path";
        EXPECT_EQ(ltimeAt(path, 600), 105);
        EXPECT_EQ(database->fileGeneration(), 1u);
        // The references handed out before are the new file's tables now.
        auto change = database->begin();
        change.insert(book, {Value::ofInteger(700), Value::ofText("new"), Value::ofInteger(1)});
        change.update(book, change.expect(book, locationOf(*database, book, 401), 0, Value::ofInteger(401)), 2,
                      Value::ofInteger(7));
        change.commit();
        EXPECT_EQ(ltimeAt(path, 700), 1);
        EXPECT_EQ(ltimeAt(path, 401), 7);
        EXPECT_EQ(ltimeAt(path, 1), std::nullopt);
    } else {
        EXPECT_EQ(messageOf([&] { answer(hint); }), path + Gone);
        EXPECT_EQ(messageOf([&] { database->begin(); }), path + Gone);
        EXPECT_EQ(database->followPath(), FileAtPath::Gone);
        EXPECT_EQ(database->fileGeneration(), 0u);
    }
    EXPECT_TRUE(readBytes(kept) == before) << "nothing was written to the file the path no longer names";
    EXPECT_FALSE(fs::exists(path + "-journal"));

    if (GetParam().event != Event::RenameOver) {
        // Put back where it was, the deck takes writes again.
        fs::create_hard_link(kept, path);
        ASSERT_EQ(answer(hint).size(), 1u);
        EXPECT_EQ(ltimeAt(path, 600), 5);
        EXPECT_EQ(database->fileGeneration(), 0u);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Events, DeckAtPathEvents, ::testing::Values(
    PathEvent{"RenameOver", Event::RenameOver},
    PathEvent{"Delete", Event::Delete},
    PathEvent{"Move", Event::Move}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST_F(DeckAtPath, FollowPathSwitchesOnceAndReadsTheNewFile) {
    const Table& book = database->table("book");
    EXPECT_EQ(database->followPath(), FileAtPath::Same);
    fs::rename(copy, path);
    EXPECT_EQ(database->followPath(), FileAtPath::Replaced);
    EXPECT_EQ(database->followPath(), FileAtPath::Same);
    EXPECT_EQ(database->fileGeneration(), 1u);
    std::size_t rows = 0;
    for (auto cursor = database->scan(book); cursor.next();) {
        ++rows;
    }
    EXPECT_EQ(rows, 200u);
}

TEST_F(DeckAtPath, ACursorRunningKeepsTheOldFileAndTheChangeIsRefused) {
    const Table& book = database->table("book");
    fs::rename(copy, path);
    {
        auto cursor = database->scan(book);
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(messageOf([&] { database->begin(); }),
                  path + ": the card database was replaced by another copy while it was being read; try again");
    }
    EXPECT_TRUE(readBytes(kept) == before);
    EXPECT_EQ(answer(locationOf(*database, book, 600)).size(), 1u);
    EXPECT_EQ(ltimeAt(path, 600), 105);
}

TEST_F(DeckAtPath, AFileWithOtherTablesIsNeverWrittenNorTheOldOne) {
    const Table& book = database->table("book");
    DatabaseWriter other;
    other.addTable({"book", {{"ID", ColumnType::Long}, {"Word", ColumnType::Text, 255}}, {}});
    other.save(copy, SaveMode::Overwrite);
    const std::vector<std::uint8_t> otherBytes = readBytes(copy);
    fs::rename(copy, path);
    const std::string refused =
        path + ": the card database was replaced by a different card database; open it again before changing it";
    EXPECT_EQ(messageOf([&] { answer(RowLocation{}); }), refused);
    EXPECT_EQ(messageOf([&] { database->begin(); }), refused);
    EXPECT_EQ(database->followPath(), FileAtPath::Replaced);
    EXPECT_EQ(database->fileGeneration(), 0u);
    EXPECT_EQ(book.columns.size(), 3u);
    EXPECT_TRUE(readBytes(kept) == before);
    EXPECT_TRUE(readBytes(path) == otherBytes);
}

// The rename lands while the writer waits for a reader (another database in the middle of a scan)
// to let go before it writes its pages: nothing reaches the old file, the change fails plainly and
// leaves no journal beside the new file, which stays as it was; the next try lands in the new file.
// A change of one sector is written without a journal, a larger one with it. An answer
// (updateIntegerByKey) makes its change again at once, in the new file, by key.
struct WaitingWrite {
    const char* name;
    bool journaled;
    bool answer = false;
};

class RenameWhileWaiting : public DeckAtPath, public ::testing::WithParamInterface<WaitingWrite> {};

TEST_P(RenameWhileWaiting, TheOldFileIsNotWrittenAndTheNewOneStaysIntact) {
    const Table& book = database->table("book");
    std::vector<Database::IntegerChange> changes;
    for (const std::int64_t id : GetParam().journaled ? idsFrom(401, 600) : idsFrom(600, 600)) {
        changes.push_back({locationOf(*database, book, id), Value::ofInteger(id), std::nullopt, 9});
    }
    const auto reader = Database::open(path, OpenMode::ReadOnly);
    auto cursor = reader->scan(reader->table("book"));
    ASSERT_TRUE(cursor.next());

    const RowLocation hint = locationOf(*database, book, 600);
    std::string failure = "no failure";
    std::thread writer([&] {
        failure = messageOf([&] {
            if (GetParam().answer) {
                answer(hint);
            } else {
                database->setIntegers(book, 0, 2, changes);
            }
        });
    });
    // The writer holds the pending lock while it waits for the reader's shared lock to go.
    const auto watcher = openFile(path, path, FileAccess::ReadOnly);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!watcher->lockedByOthers(File::LockRange::Pending, File::LockKind::Read) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const bool waited = watcher->lockedByOthers(File::LockRange::Pending, File::LockKind::Read);
    const std::vector<std::uint8_t> copyBytes = readBytes(copy);
    fs::rename(copy, path);
    while (cursor.next()) {
    }
    writer.join();
    ASSERT_TRUE(waited) << "the writer never waited for the reader";

    if (GetParam().answer) {
        EXPECT_EQ(failure, "(no error)");
        EXPECT_EQ(ltimeAt(path, 600), 105); // the new file's key plus the step
        EXPECT_EQ(database->fileGeneration(), 1u);
        EXPECT_TRUE(readBytes(kept) == before);
        EXPECT_FALSE(fs::exists(path + "-journal"));
        return;
    }
    EXPECT_EQ(failure, path + ": another copy of the card database was put in its place while this change waited "
                              "for other programs; nothing was written; try again");
    EXPECT_TRUE(readBytes(kept) == before);
    EXPECT_TRUE(readBytes(path) == copyBytes);
    EXPECT_FALSE(fs::exists(path + "-journal"));
    // The next try goes to the file at the path, by key.
    database->setIntegers(book, 0, 2, changes);
    EXPECT_EQ(ltimeAt(path, 600), 9);
    EXPECT_TRUE(readBytes(kept) == before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writes, RenameWhileWaiting, ::testing::Values(
    WaitingWrite{"OneSector", false},
    WaitingWrite{"Journaled", true},
    WaitingWrite{"Answer", false, true}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::jet
