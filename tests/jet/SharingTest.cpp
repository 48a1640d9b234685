// A file shared by several databases at once, each with its own locks as separate programs have: one
// change at a time (the second waits, or fails with the message and changes nothing), readers that see
// the file before or after a commit and never a mix, journals played back only by a writer and never
// onto another file, a failed restore that stops further writes, Jet's lock file, read transactions,
// definitions another program rewrites, and the deck tool's `check` and `recover` on an interrupted
// change.
#include "WriteChecks.h"
#include "support/Errors.h"

#include "jet/IndexCursor.h"
#include "jet/Warnings.h"
#include "support/DeckBuilder.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace varzelun::jet {
namespace {

using testsupport::messageOf;

using namespace testing;
using namespace std::chrono_literals;

constexpr const char* Busy = ": the card database is being changed by another program; try again";

// Table "plain" (ID, Word, ltime) with `rows` rows (3,000: several dozen pages); `created` sets page 0.
std::vector<std::uint8_t> plainImage(double created = 45000.0, std::int64_t rows = 3000) {
    DatabaseWriter writer;
    writer.setCreationTime(created);
    const auto plain = writer.addTable(
        {"plain", {{"ID", ColumnType::Long}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}}, {}});
    for (std::int64_t id = 1; id <= rows; ++id) {
        writer.addRow(plain, {id, "word number " + std::to_string(id) + std::string(20, 'x'), std::int64_t{0}});
    }
    return writer.image();
}

std::vector<Database::IntegerChange> allKeysTo(Database& database, std::int64_t value) {
    const Table& plain = database.table("plain");
    std::vector<Database::IntegerChange> changes;
    for (auto cursor = database.scan(plain); cursor.next();) {
        changes.push_back({cursor.location(), cursor.value(0), std::nullopt, value});
    }
    return changes;
}

void setAllKeys(Database& database, std::int64_t value) {
    const auto changes = allKeysTo(database, value);
    database.setIntegers(database.table("plain"), 0, 2, changes);
}

std::set<std::string> keysOf(const Database& database) {
    std::set<std::string> keys;
    const Table& plain = database.table("plain");
    for (auto cursor = database.scan(plain); cursor.next();) {
        keys.insert(cursor.displayText(2));
    }
    return keys;
}

// A file that counts how often the writer's lock was refused: a database over it that has been refused
// the lock is waiting for it.
class RefusalsCounted final : public FaultyFile {
public:
    explicit RefusalsCounted(std::unique_ptr<File> inner) : FaultyFile(std::move(inner), 0, 0) {}
    bool setLock(LockRange range, LockKind kind) override {
        const bool taken = FaultyFile::setLock(range, kind);
        if (!taken && range == LockRange::Reserved) {
            ++refusals;
        }
        return taken;
    }
    std::atomic<int> refusals{0};
};

struct SharedFile : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.file("deck.mdb");
    void SetUp() override { writeBytes(path, plainImage()); }
};

TEST_F(SharedFile, OneChangeAtATimeTheOtherWaitsOrFailsHavingChangedNothing) {
    const auto first = Database::open(path, OpenMode::ReadWrite);
    auto counted = std::make_unique<RefusalsCounted>(openFile(path, path, FileAccess::ReadWrite));
    const RefusalsCounted& secondFile = *counted;
    const auto second = Database::open(std::move(counted), path, OpenMode::ReadWrite);
    second->setLockTimeout(100ms);
    {
        auto change = first->begin();
        EXPECT_EQ(messageOf([&] { second->begin(); }), path + Busy);
        EXPECT_EQ(messageOf([&] { setAllKeys(*second, 7); }), path + Busy);
        EXPECT_EQ(keysOf(*second), std::set<std::string>{"0"}) << "readers go on while a change is staged";
        change.update(first->table("plain"), allKeysTo(*first, 0).front().where, 2, Value::ofInteger(1));
        change.commit();
    }
    // A writer that comes while another holds the lock gets it when that one ends.
    second->setLockTimeout(5s);
    auto change = first->begin();
    const int refusedBefore = secondFile.refusals;
    std::string failure;
    std::thread waiting([&] { failure = messageOf([&] { setAllKeys(*second, 9); }); });
    const auto deadline = std::chrono::steady_clock::now() + 4s;
    while (secondFile.refusals == refusedBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const bool waited = secondFile.refusals > refusedBefore;
    change.commit();
    waiting.join();
    ASSERT_TRUE(waited) << "the second writer never asked for the lock while the first held it";
    EXPECT_EQ(failure, "(no error)");
    EXPECT_EQ(keysOf(*first), std::set<std::string>{"9"});
}

// The writer rewrites every row's key in one batch over hundreds of pages, again and again; a reader
// in another database scans meanwhile and must find one key in all rows every time.
TEST_F(SharedFile, AReaderSeesTheFileBeforeOrAfterACommitNeverAMix) {
    writeBytes(path, plainImage(45000.0, 30000));
    std::atomic<bool> done{false};
    std::atomic<int> scans{0};
    std::string mixed;
    std::thread reader([&] {
        const auto database = Database::open(path, OpenMode::ReadOnly);
        for (int scan = 0; scan < 1000000 && !done.load(); ++scan) {
            const auto keys = keysOf(*database);
            if (keys.size() != 1 && mixed.empty()) {
                mixed = std::to_string(keys.size()) + " different keys in one scan";
            }
            ++scans;
        }
    });
    const auto writer = Database::open(path, OpenMode::ReadWrite);
    const std::string failure = messageOf([&] {
        for (std::int64_t round = 1; round <= 30; ++round) {
            setAllKeys(*writer, round);
        }
    });
    done = true;
    reader.join();
    EXPECT_EQ(failure, "(no error)");
    EXPECT_EQ(mixed, "");
    EXPECT_GT(scans.load(), 0);
    EXPECT_EQ(keysOf(*writer), std::set<std::string>{"30"});
}

// A read transaction holds the shared lock from its start to its end: a writer's commit waits for it
// and fails after its timeout having changed nothing, and one that waits meanwhile gets the file
// when it ends; every read inside it sees the state of its start.
TEST_F(SharedFile, AReadTransactionKeepsWritersOutAndSeesOneState) {
    const auto reader = Database::open(path, OpenMode::ReadOnly);
    const auto writer = Database::open(path, OpenMode::ReadWrite);
    writer->setLockTimeout(100ms);
    {
        const auto reading = reader->readTransaction();
        EXPECT_EQ(keysOf(*reader), std::set<std::string>{"0"});
        EXPECT_EQ(messageOf([&] { setAllKeys(*writer, 7); }),
                  path + ": the card database is being read by another program; try again");
        EXPECT_EQ(keysOf(*reader), std::set<std::string>{"0"});
    }
    setAllKeys(*writer, 7);
    EXPECT_EQ(keysOf(*reader), std::set<std::string>{"7"});

    writer->setLockTimeout(10s);
    const auto probe = openFile(path, path, FileAccess::ReadOnly);
    std::atomic<bool> written{false};
    std::optional<std::thread> waiting;
    {
        const auto reading = reader->readTransaction();
        EXPECT_EQ(keysOf(*reader), std::set<std::string>{"7"});
        waiting.emplace([&] {
            setAllKeys(*writer, 8);
            written = true;
        });
        // The writer has staged its pages and waits for this transaction: it holds the pending lock.
        const auto writerWaits = [&] { return probe->lockedByOthers(File::LockRange::Pending, File::LockKind::Read); };
        const auto deadline = std::chrono::steady_clock::now() + 8s;
        while (!written && !writerWaits() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(writerWaits()) << "the writer never came to wait for the transaction";
        EXPECT_FALSE(written.load()) << "the writer did not wait for the transaction";
        EXPECT_EQ(keysOf(*reader), std::set<std::string>{"7"});
        const Table& plain = reader->table("plain");
        EXPECT_EQ(reader->valueAt(plain, allKeysTo(*reader, 0).back().where, 2), Value::ofInteger(7));
    }
    waiting->join();
    EXPECT_EQ(keysOf(*reader), std::set<std::string>{"8"});
}

// A definition that another Jet writer rewrites while the file is open (an index added to book) is
// read again into the same Table when the next view or change begins: a reader walks the new index,
// and a writer that read the table before keeps the new index's entries.
TEST(SharedDefinitions, AreReadAgainWhenAnotherProgramRewritesThem) {
    if (const auto reason = testsupport::oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    testsupport::TempDir dir;
    const std::string deck = testsupport::writeDeck(dir.file("deck.mdb"), testsupport::DeckPlan::basic(40));
    const auto reader = Database::open(deck, OpenMode::ReadOnly);
    const auto writer = Database::open(deck, OpenMode::ReadWrite);
    const Table& book = reader->table("book");
    const Table& written = writer->table("book");
    ASSERT_EQ(book.indexes.size(), 1U);
    const std::size_t id = book.columnIndex("ID");
    const std::size_t ltime = book.columnIndex("ltime");
    auto first = writer->scan(written);
    ASSERT_TRUE(first.next());
    const RowLocation where = first.location();
    const Value key = first.value(id);
    first = writer->scan(written); // lets go of the file

    const auto added = testsupport::runOracle({"addindex", deck, "book", "due", "ltime"});
    ASSERT_EQ(added.status, 0) << added.output;

    writer->setInteger(written, where, id, key, ltime, 987654);
    {
        const auto reading = reader->readTransaction();
        EXPECT_EQ(&reader->table("book"), &book);
        ASSERT_EQ(book.indexes.size(), 2U);
        const auto due = std::find_if(book.indexes.begin(), book.indexes.end(),
                                      [](const Index& index) { return index.name == "due"; });
        ASSERT_NE(due, book.indexes.end());
        std::size_t entries = 0;
        for (auto cursor = reader->walkIndex(book, *due); entries <= 40 && cursor.next();) {
            ++entries;
        }
        EXPECT_EQ(entries, 40U);
    }
    const auto checked = testsupport::runOracle({"check", deck});
    EXPECT_EQ(checked.output, "ok\n") << "the writer left the new index behind its rows";
}

// A change cut off after its journal was complete: the file half written, the journal beside it.
struct Interrupted {
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> journal;
};

Interrupted interruptedChange(double created = 45000.0) {
    Interrupted result{plainImage(created), {}, {}};
    // Cut off at every write in turn; a change that no longer reaches the cut-off ends the search.
    for (std::size_t write = 2;; ++write) {
        auto memory = std::make_unique<MemoryFile>(result.before);
        MemoryFile* image = memory.get();
        const auto database =
            Database::open(std::make_unique<FaultyFile>(std::move(memory), 0, write, 0, FaultyFile::CutOff),
                           "image.mdb", OpenMode::ReadWrite);
        if (messageOf([&] { setAllKeys(*database, 5); }) == "(no error)") {
            break;
        }
        if (image->journal() != nullptr && image->bytes() != result.before) {
            result.file = image->bytes();
            result.journal = *image->journal();
            return result;
        }
    }
    throw Error("no write left a complete journal and a half-written file");
}

TEST_F(SharedFile, OnlyAWriterPlaysAJournalBackAndNeverOntoAnotherFile) {
    const Interrupted crash = interruptedChange();
    writeBytes(path, crash.file);
    writeBytes(path + "-journal", crash.journal);
    {
        // Readers read through the journal and leave both files alone.
        const auto reader = Database::open(path, OpenMode::ReadWrite);
        EXPECT_EQ(keysOf(*reader), std::set<std::string>{"0"});
        EXPECT_EQ(reader->interruptedChange(), path + "-journal");
        EXPECT_EQ(readBytes(path), crash.file);
        EXPECT_EQ(readBytes(path + "-journal"), crash.journal);
        // The first change puts the old pages back, then makes its own.
        setAllKeys(*reader, 3);
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        EXPECT_EQ(keysOf(*reader), std::set<std::string>{"3"});
        EXPECT_EQ(reader->interruptedChange(), std::nullopt);
    }

    // The same journal beside another deck (another first page) is set aside, with a warning.
    const std::string other = dir.file("other.mdb");
    const auto otherBytes = plainImage(46000.0);
    writeBytes(other, otherBytes);
    writeBytes(other + "-journal", crash.journal);
    std::vector<std::string> warnings;
    setWarningSink([&](const std::string& warning) { warnings.push_back(warning); });
    {
        const auto database = Database::open(other, OpenMode::ReadWrite);
        EXPECT_EQ(database->interruptedChange(), std::nullopt);
        EXPECT_FALSE(database->recover());
    }
    setWarningSink(nullptr);
    EXPECT_EQ(readBytes(other), otherBytes);
    EXPECT_FALSE(std::filesystem::exists(other + "-journal"));
    EXPECT_EQ(readBytes(other + "-journal-set-aside"), crash.journal);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], other + "-journal was written for another file (its first page or its size differ), so it "
                                   "was not played back; it was set aside as other.mdb-journal-set-aside");
}

// When the old pages cannot be put back after a failed commit, the journal stays and the database
// refuses to write again until it is opened anew; the next opener plays the journal back.
TEST(FailedRestore, RefusesFurtherWritesUntilReopened) {
    const auto before = plainImage();
    // Cut off at every write in turn, until one leaves the file half written: every write after it
    // failed too, the restore's among them.
    for (std::size_t write = 2;; ++write) {
        auto memory = std::make_unique<MemoryFile>(before);
        MemoryFile* image = memory.get();
        const auto database =
            Database::open(std::make_unique<FaultyFile>(std::move(memory), 0, write, 0, FaultyFile::CutOff),
                           "image.mdb", OpenMode::ReadWrite);
        // A change that no longer reaches the cut-off fails the test and ends the search.
        ASSERT_EQ(messageOf([&] { setAllKeys(*database, 1); }), "injected write failure");
        if (image->journal() == nullptr || image->bytes() == before) {
            continue;
        }
        const std::string refused = "image.mdb: a change that failed could not be undone; close the card database "
                                    "and open it again before changing it (opening it puts the old pages back)";
        EXPECT_EQ(messageOf([&] { setAllKeys(*database, 2); }), refused);
        EXPECT_EQ(messageOf([&] { database->begin(); }), refused);
        EXPECT_EQ(keysOf(*database), std::set<std::string>{"0"}) << "reads go on, through the journal";

        auto reopened = std::make_unique<MemoryFile>(image->bytes());
        reopened->setJournal(*image->journal());
        MemoryFile* reopenedImage = reopened.get();
        const auto again = Database::open(std::move(reopened), "image.mdb", OpenMode::ReadWrite);
        EXPECT_TRUE(again->recover());
        EXPECT_EQ(reopenedImage->bytes(), before);
        return;
    }
}

TEST_F(SharedFile, JetsLockFileStopsWritesNotReads) {
    const std::string lockFile = dir.file("deck.ldb");
    std::ofstream(lockFile) << std::string(64, ' ');
    const auto database = Database::open(path, OpenMode::ReadWrite);
    EXPECT_EQ(keysOf(*database), std::set<std::string>{"0"});
    const std::string expected = path +
                                 ": the card database is open in Access or another program (its lock file deck.ldb "
                                 "is there), so it is not changed; close it there and try again, or delete deck.ldb if "
                                 "no program has it open";
    EXPECT_EQ(messageOf([&] { database->begin(); }), expected);
    EXPECT_EQ(messageOf([&] { setAllKeys(*database, 1); }), expected);
    std::filesystem::remove(lockFile);
    setAllKeys(*database, 1);
    EXPECT_EQ(keysOf(*database), std::set<std::string>{"1"});
}

// A batch of in-place values stops at the first value out of the column's range: the ones before it
// are written, all together.
TEST(InPlaceBatch, StopsAtAValueOutOfRangeKeepingTheOnesBefore) {
    auto memory = std::make_unique<MemoryFile>(smallImage());
    const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
    const Table& cards = database->table("cards");
    const std::size_t small = cards.columnIndex("Small");
    std::vector<Database::IntegerChange> changes;
    std::int64_t value = 252;
    for (auto cursor = database->scan(cards); cursor.next();) {
        changes.push_back({cursor.location(), cursor.value(0), std::nullopt, value++});
    }
    EXPECT_EQ(messageOf([&] { database->setIntegers(cards, 0, small, changes); }),
              "image.mdb: 256 is out of range for column 'Small' of table 'cards' (Byte: 0 to 255)");
    std::vector<std::string> smalls;
    for (auto cursor = database->scan(cards); cursor.next();) {
        smalls.push_back(cursor.displayText(small));
    }
    EXPECT_EQ(smalls, (std::vector<std::string>{"252", "253", "254", "255", "", "9"}));
}

// The deck tool on an interrupted change: `check` says so and names `recover`, which undoes it.
TEST_F(SharedFile, CheckNamesTheInterruptedChangeAndRecoverUndoesIt) {
    const Interrupted crash = interruptedChange();
    writeBytes(path, crash.file);
    writeBytes(path + "-journal", crash.journal);
    const auto deck = [&](const std::string& command) {
        return testsupport::runCommand({VARZELUN_DECK, command, path});
    };
    const auto checked = deck("check");
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_NE(checked.output.find("The last change to the deck was interrupted: its journal " + path +
                                  "-journal is still there"),
              std::string::npos)
        << checked.output;
    EXPECT_NE(checked.output.find("Run 'varzelun-deck recover " + path + "'"), std::string::npos) << checked.output;
    EXPECT_EQ(readBytes(path), crash.file) << "check writes nothing";

    const auto recovered = deck("recover");
    EXPECT_EQ(recovered.status, 0) << recovered.output;
    EXPECT_EQ(recovered.output, path + ": the interrupted change was undone; the deck is as it was before it.\n");
    EXPECT_EQ(readBytes(path), crash.before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    EXPECT_EQ(deck("recover").output, path + ": no interrupted change to undo.\n");
}

// `create` does not put a new deck beside a journal of the old one, unless told to; then the journal
// is set aside so that it is never played back onto the new file.
TEST_F(SharedFile, CreateRefusesAJournalBesideTheDeckUnlessForced) {
    const Interrupted crash = interruptedChange();
    writeBytes(path, crash.file);
    writeBytes(path + "-journal", crash.journal);
    const std::string words = dir.file("words.csv");
    std::ofstream(words) << "Word,meaning\nabandon,one\nbrief,two\n";
    const auto create = [&](const std::string& extra) {
        std::vector<std::string> command = {VARZELUN_DECK, "create", path, "--from", words};
        if (!extra.empty()) {
            command.push_back(extra);
        }
        return testsupport::runCommand(command);
    };
    // The deck itself is gone (deleted by hand, say); its journal is still there.
    std::filesystem::remove(path);
    const auto withoutForce = create("");
    EXPECT_EQ(withoutForce.status, 1) << withoutForce.output;
    EXPECT_EQ(withoutForce.output, "varzelun-deck: " + path +
                                       "-journal: the journal of an interrupted change lies beside the deck; run "
                                       "'varzelun-deck recover " +
                                       path +
                                       "' first, or add --force to replace the deck and set the journal aside\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto forced = create("--force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_NE(forced.output.find("varzelun-deck: warning: " + path + "-journal belonged to the file that was replaced"),
              std::string::npos)
        << forced.output;
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    EXPECT_EQ(readBytes(path + "-journal-set-aside"), crash.journal);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    EXPECT_EQ(database->interruptedChange(), std::nullopt);
    EXPECT_EQ(dumpTable(*database, "book").size(), 2u);
}

} // namespace
} // namespace varzelun::jet
