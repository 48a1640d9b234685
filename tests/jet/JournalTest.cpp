// Which journal is played back: only one written for the very version of the file beside it (not
// another copy's, nor the newer file's beside a restored backup), a torn write still is, a journal
// that comes back after its commit is not. (Links and what is not a journal: JournalKindsTest.cpp.)
#include "JournalCases.h"
#include "WriteChecks.h"
#include "support/Errors.h"

#include "jet/Warnings.h"
#include "jet/Writer.h"
#include "support/Files.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::jet {
namespace {

using journal::deckTool;
using journal::plainImage;
using journal::setAllKeys;
using testsupport::messageOf;

using namespace testing;

// `image` after `change`, made through the engine.
std::vector<std::uint8_t> changed(const std::vector<std::uint8_t>& image,
                                  const std::function<void(Database&)>& change) {
    auto memory = std::make_unique<MemoryFile>(image);
    MemoryFile* file = memory.get();
    const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
    change(*database);
    return file->bytes();
}

void insertRows(Database& database, std::int64_t from, std::int64_t to) {
    const Table& plain = database.table("plain");
    auto change = database.begin();
    for (std::int64_t id = from; id <= to; ++id) {
        change.insert(plain, {Value::ofInteger(id), Value::ofText("added " + std::to_string(id)), Value::ofInteger(0)});
    }
    change.commit();
}

void removeRows(Database& database, std::int64_t to) {
    const Table& plain = database.table("plain");
    auto change = database.begin();
    for (std::int64_t id = 1; id <= to; ++id) {
        change.remove(plain, testing::findById(database, plain, id));
    }
    change.commit();
}

// A change of every row's key cut off after its journal was complete, with the file half written.
struct Interrupted {
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> journal;
};

Interrupted interrupted(const std::vector<std::uint8_t>& before) {
    for (std::size_t write = 2; write < 1000; ++write) {
        auto memory = std::make_unique<MemoryFile>(before);
        MemoryFile* image = memory.get();
        const auto database =
            Database::open(std::make_unique<FaultyFile>(std::move(memory), 0, write, 0, FaultyFile::CutOff),
                           "image.mdb", OpenMode::ReadWrite);
        EXPECT_THROW(setAllKeys(*database, 5), Error);
        if (image->journal() != nullptr && image->bytes() != before) {
            return {image->bytes(), *image->journal()};
        }
    }
    throw Error("no write left a complete journal and a half-written file");
}

// A journal beside a deck it was not written for, though every copy of the deck has the same first
// page and this one is at least as long as the journal's.
struct ForeignCase {
    const char* name;
    // The deck the journal is carried to, and the journal, from a crash on another copy.
    std::function<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>()> make;
};

// Copy A crashed during a change; B, made from A by adding 300 cards, gets A's journal.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> anotherCopy() {
    const auto a = plainImage(1000);
    const auto b = changed(a, [](Database& database) { insertRows(database, 1001, 1300); });
    return {b, interrupted(a).journal};
}

// A backup restored over the deck: the deck had 300 cards fewer than the backup and crashed during a
// change; its journal lies beside the backup now.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> restoredBackup() {
    const auto backup = plainImage(1000);
    const auto newer = changed(backup, [](Database& database) { removeRows(database, 300); });
    return {backup, interrupted(newer).journal};
}

class ForeignJournal : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignJournal, IsSetAsideNeverPlayedBack) {
    const auto [deck, journal] = GetParam().make();
    const Rows rows = sorted(dumpTable(*openImage(deck, OpenMode::ReadOnly), "plain"));
    testsupport::TempDir dir;
    const std::string path = dir.file("deck.mdb");
    const std::string warning = path +
                                "-journal was written for another copy or version of the file (its pages hold "
                                "neither what it saved nor what its change wrote), so it was not played back; it was "
                                "set aside as deck.mdb-journal-set-aside";

    // A reader reads the deck as it is; a writer sets the journal aside and makes its change.
    writeBytes(path, deck);
    writeBytes(path + "-journal", journal);
    std::vector<std::string> warnings;
    setWarningSink([&](const std::string& text) { warnings.push_back(text); });
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        EXPECT_EQ(sorted(dumpTable(*database, "plain")), rows);
        EXPECT_EQ(database->interruptedChange(), std::nullopt);
        setAllKeys(*database, 7);
    }
    setWarningSink(nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{warning});
    EXPECT_EQ(readBytes(path + "-journal-set-aside"), journal);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    const auto database = Database::open(path, OpenMode::ReadOnly);
    EXPECT_EQ(dumpTable(*database, "plain").size(), rows.size()) << "every card is there";

    // `recover` does the same and leaves the deck as it is.
    writeBytes(path, deck);
    writeBytes(path + "-journal", journal);
    std::filesystem::remove(path + "-journal-set-aside");
    const auto recovered = deckTool("recover", path);
    EXPECT_EQ(recovered.status, 0) << recovered.output;
    EXPECT_EQ(recovered.output,
              "varzelun-deck: warning: " + warning + "\n" + path + ": no interrupted change to undo.\n");
    EXPECT_EQ(readBytes(path), deck);
    EXPECT_EQ(readBytes(path + "-journal-set-aside"), journal);
    if (missingCheckers().empty()) {
        expectSound(path, {{"plain", rows}});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignJournal,
                         ::testing::Values(ForeignCase{"AnotherCopyWithMoreCards", anotherCopy},
                                           ForeignCase{"BesideARestoredBackup", restoredBackup}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A page whose first sectors reached the disk and whose last did not is still put back.
TEST(TornWrite, IsPlayedBack) {
    const auto before = plainImage(1000);
    const auto after = changed(before, [](Database& database) { setAllKeys(database, 5); });
    const Interrupted crash = interrupted(before);
    constexpr std::size_t Sector = 512;
    constexpr std::size_t Half = 2048;
    // A page the change wrote in both of its halves: the file holds its new first half, its old second.
    std::vector<std::uint8_t> torn = after;
    std::size_t page = 1;
    for (; page * 4096 < before.size(); ++page) {
        const auto at = static_cast<std::ptrdiff_t>(page * 4096);
        if (!std::equal(before.begin() + at, before.begin() + at + Half, after.begin() + at) &&
            !std::equal(before.begin() + at + Half, before.begin() + at + 4096, after.begin() + at + Half)) {
            std::copy(before.begin() + at + Half, before.begin() + at + 4096, torn.begin() + at + Half);
            break;
        }
    }
    ASSERT_LT(page * 4096, before.size()) << "no page changed in both halves";
    static_assert(Half % Sector == 0);

    auto memory = std::make_unique<MemoryFile>(torn, true, "image.mdb");
    memory->setJournal(crash.journal);
    MemoryFile* image = memory.get();
    const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
    EXPECT_EQ(database->interruptedChange(), "image.mdb-journal");
    EXPECT_EQ(dumpTable(*database, "plain"), dumpTable(*openImage(before, OpenMode::ReadOnly), "plain"));
    EXPECT_TRUE(database->recover());
    EXPECT_EQ(image->bytes(), before);
    EXPECT_EQ(image->journal(), nullptr);
}

// The journal is made unusable before it is removed: when its removal fails the change is done all
// the same, with a warning, and the journal left behind (or brought back) is never played back.
TEST(CommitPoint, AJournalThatComesBackAfterItsCommitIsNotPlayedBack) {
    const auto before = plainImage(1000);
    const auto after = changed(before, [](Database& database) { setAllKeys(database, 5); });
    std::size_t writes = 0;
    {
        auto faulty = std::make_unique<FaultyFile>(std::make_unique<MemoryFile>(before), 0, 0);
        FaultyFile* counter = faulty.get();
        const auto database = Database::open(std::move(faulty), "image.mdb", OpenMode::ReadWrite);
        setAllKeys(*database, 5);
        writes = counter->writes();
    }
    // The last write is the journal's removal.
    auto memory = std::make_unique<MemoryFile>(before);
    MemoryFile* image = memory.get();
    const auto database =
        Database::open(std::make_unique<FaultyFile>(std::move(memory), 0, writes), "image.mdb", OpenMode::ReadWrite);
    std::vector<std::string> warnings;
    setWarningSink([&](const std::string& text) { warnings.push_back(text); });
    EXPECT_NO_THROW(setAllKeys(*database, 5));
    setWarningSink(nullptr);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(image->bytes(), after);
    ASSERT_NE(image->journal(), nullptr);
    const std::vector<std::uint8_t> left = *image->journal();

    testsupport::TempDir dir;
    const std::string path = dir.file("deck.mdb");
    writeBytes(path, after);
    writeBytes(path + "-journal", left);
    {
        const auto reader = Database::open(path, OpenMode::ReadOnly);
        EXPECT_EQ(reader->interruptedChange(), std::nullopt);
        EXPECT_EQ(dumpTable(*reader, "plain"), dumpTable(*openImage(after, OpenMode::ReadOnly), "plain"));
    }
    const auto writer = Database::open(path, OpenMode::ReadWrite);
    EXPECT_FALSE(writer->recover());
    EXPECT_EQ(readBytes(path), after);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(path + "-journal-set-aside"));
}

} // namespace
} // namespace varzelun::jet
