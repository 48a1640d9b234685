// A deck opened through a symbolic link keeps its journal beside the real file; what is not a regular
// file in the journal's place (a FIFO, a folder, a dangling link) is refused at once and set aside by
// `recover`. POSIX systems only: FIFOs and symbolic links.
#include "JetTestSupport.h"
#include "JournalCases.h"
#include "WriteChecks.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace varzelun::jet {
namespace {

using journal::deckTool;
using journal::plainImage;
using journal::setAllKeys;
using testsupport::messageOf;

using namespace testing;

// A deck opened through a symbolic link in another folder: the journal of a change that crashed lies
// beside the real file, where an open by the real name finds it, and `recover` by either name puts the
// deck back.
TEST(LinkedDeck, KeepsItsJournalBesideTheRealFile) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    const std::string real = testing::keyedTables(dir.file("real/deck.mdb"), 600);
    const std::string link = dir.file("link.mdb");
    std::filesystem::create_symlink(real, link);
    const auto before = readBytes(real);
    const Rows rows = dumpTable(*Database::open(real, OpenMode::ReadOnly), "book");
    // New ranks in reverse order, which move every entry of the Rank index.
    const auto change = [](Database& database) {
        const Table& book = database.table("book");
        auto writes = database.begin();
        for (std::int64_t id = 1; id <= 600; ++id) {
            writes.update(book, testing::findById(database, book, id), 3, Value::ofInteger(1000 - id));
        }
        writes.commit();
    };
    const auto crashThroughTheLink = [&] {
        for (std::size_t write = 2; write < 1000; ++write) {
            writeBytes(real, before);
            std::filesystem::remove(real + "-journal");
            const auto database =
                Database::open(std::make_unique<FaultyFile>(openFile(link, link, FileAccess::ReadWrite), 0, write, 0,
                                                            FaultyFile::CutOff),
                               link, OpenMode::ReadWrite);
            EXPECT_THROW(change(*database), Error);
            if (std::filesystem::exists(real + "-journal") && readBytes(real) != before) {
                return;
            }
            EXPECT_FALSE(std::filesystem::exists(link + "-journal"));
        }
        FAIL() << "no write left a complete journal beside the real file and the file half written";
    };

    for (const std::string& name : {real, link}) {
        SCOPED_TRACE("recover " + name);
        crashThroughTheLink();
        EXPECT_FALSE(std::filesystem::exists(link + "-journal"));
        {
            const auto reader = Database::open(real, OpenMode::ReadOnly);
            EXPECT_EQ(reader->interruptedChange(), real + "-journal");
            EXPECT_EQ(dumpTable(*reader, "book"), rows);
        }
        const auto recovered = deckTool("recover", name);
        EXPECT_EQ(recovered.output, name + ": the interrupted change was undone; the deck is as it was before it.\n");
        EXPECT_EQ(readBytes(real), before);
        EXPECT_FALSE(std::filesystem::exists(real + "-journal"));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (missingCheckers().empty()) {
            expectSound(real, {{"book", rows}});
        }
    }
}

// Something other than a regular file where the journal would lie.
struct StrangerCase {
    const char* name;
    const char* kind;
    // Makes it at `path`; returns a descriptor to close afterwards, or -1.
    int (*make)(const std::string& path);
};

// Held open for reading and writing by the test, so that an open that waits for a writer would not
// wait here: a reader that opened it would read nothing.
int makeFifo(const std::string& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    return ::open(path.c_str(), O_RDWR | O_NONBLOCK);
}

int makeFolder(const std::string& path) {
    std::filesystem::create_directory(path);
    return -1;
}

int makeDanglingLink(const std::string& path) {
    std::filesystem::create_symlink(path + "-gone", path);
    return -1;
}

class NotAJournal : public ::testing::TestWithParam<StrangerCase> {};

TEST_P(NotAJournal, IsRefusedAtOnceAndSetAsideByRecover) {
    testsupport::TempDir dir;
    const std::string path = dir.file("deck.mdb");
    const std::string journal = path + "-journal";
    const auto before = plainImage(100);
    writeBytes(path, before);
    const auto opened = Database::open(path, OpenMode::ReadWrite); // before it came
    const int descriptor = GetParam().make(journal);
    const std::string refused = journal + " is " + GetParam().kind +
                                ", not a journal; the card database is neither read nor changed while it is there: "
                                "move it away, or run varzelun-deck recover on the deck to set it aside";
    EXPECT_EQ(messageOf([&] { Database::open(path, OpenMode::ReadOnly); }), refused);
    EXPECT_EQ(messageOf([&] { Database::open(path, OpenMode::ReadWrite); }), refused);
    EXPECT_EQ(messageOf([&] { dumpTable(*opened, "plain"); }), refused);
    EXPECT_EQ(messageOf([&] { setAllKeys(*opened, 1); }), refused);
    const auto checked = deckTool("check", path);
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_NE(checked.output.find(refused), std::string::npos) << checked.output;

    const auto recovered = deckTool("recover", path);
    EXPECT_EQ(recovered.status, 0) << recovered.output;
    EXPECT_EQ(recovered.output, "varzelun-deck: warning: " + journal + " is " + GetParam().kind +
                                    ", not a journal; it was set aside as deck.mdb-journal-set-aside so that the card "
                                    "database can be read and changed again\n" +
                                    path + ": no interrupted change to undo.\n");
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + "-journal-set-aside")));
    EXPECT_EQ(readBytes(path), before);
    setAllKeys(*opened, 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
    EXPECT_EQ(dumpTable(*opened, "plain").front().back(), "1");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, NotAJournal, ::testing::Values(
    StrangerCase{"Fifo",         "a FIFO",            makeFifo},
    StrangerCase{"Folder",       "a folder",          makeFolder},
    StrangerCase{"DanglingLink", "a symbolic link",   makeDanglingLink}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::jet
