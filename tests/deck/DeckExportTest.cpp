// Exports as a library: the book written to a file reads back, through a new deck, as the same
// CSV; a failed export leaves the file that was there.
#include "deck/DeckExport.h"
#include "deck/DeckCreate.h"

#include "support/DeckBuilder.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::deck {
namespace {

using testsupport::CardPlan;
using testsupport::messageOf;
using testsupport::readFile;
using testsupport::writeText;

TEST(DeckExport, ABookExportedAndMadeIntoADeckExportsTheSame) {
    testsupport::TempDir dir;
    testsupport::DeckPlan plan;
    // Quotes, commas, line breaks, Persian and an emoji; nulls apart from empty texts; IDs with gaps
    // and due keys out of order.
    plan.cards = {CardPlan{"abandon", 7, "ترك كردن، رها كردن", "say \"leave\"", {}, "", 4},
                  CardPlan{"two\r\nlines", -3, "", {}, "😀", "keep, hold", 9}, CardPlan{"co-op", 0, {}, {}, {}, {}, 10}};
    const std::string deck = testsupport::writeDeck(dir.file("deck.mdb"), plan);
    const std::string csv = dir.file("words.csv");
    writeText(csv, "an older file");
    exportBook(deck, csv);

    const auto database = jet::Database::open(deck, jet::OpenMode::ReadOnly);
    std::string written;
    writeTableCsv(*database, "book", [&written](std::string_view text) { written += text; });
    EXPECT_EQ(readFile(csv), written);
    EXPECT_EQ(written.substr(0, written.find("\r\n")), "ID,Word,ltime,meaning,synonym,difinition,antonym");

    const std::string copy = dir.file("copy.mdb");
    createDeck({copy, csv, std::nullopt, DeckSettings{}, false, {}});
    exportBook(copy, dir.file("again.csv"));
    EXPECT_EQ(readFile(dir.file("again.csv")), written);
}

TEST(DeckExport, AFailureLeavesTheFileThatWasThere) {
    testsupport::TempDir dir;
    testsupport::DeckPlan plan = testsupport::DeckPlan::basic(3);
    plan.omit = {"book"};
    const std::string deck = testsupport::writeDeck(dir.file("deck.mdb"), plan);
    writeText(dir.file("words.csv"), "an older file");
    EXPECT_NE(messageOf([&] { exportBook(deck, dir.file("words.csv")); }), "(no error)");
    EXPECT_EQ(readFile(dir.file("words.csv")), "an older file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);

    const std::string good = testsupport::writeDeck(dir.file("good.mdb"), testsupport::DeckPlan::basic(3));
    EXPECT_EQ(messageOf([&] { exportBook(good, dir.file("no folder/words.csv")); }),
              "Cannot create a file in " + dir.file("no folder") + ": No such file or directory");
}

} // namespace
} // namespace varzelun::deck
