// What the review tests share: a window that records what the logic asks of it, a card database
// connected to a deck written into a temporary folder, and the due keys as the file holds them.
#pragma once

#include "support/DeckBuilder.h"

#include "database/CardDatabase.h"
#include "jet/Database.h"
#include "jet/Writer.h"
#include "review/Review.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::review {

// Records every request as "Default", "Word", "Mean" or "close".
class RecordingWindow : public ReviewWindow {
public:
    void showPage(Page page) override {
        static const char* const Names[] = {"Default", "Word", "Mean"};
        requests.emplace_back(Names[static_cast<int>(page)]);
    }
    void requestClose() override { requests.emplace_back("close"); }
    // The requests since the last call.
    std::vector<std::string> take() { return std::exchange(requests, {}); }

    std::vector<std::string> requests;
};

// ID -> ltime (nullopt for null) of every card, read afresh from the file by a separate engine.
inline std::map<std::int64_t, std::optional<std::int64_t>> dueKeysOnDisk(const std::string& path) {
    const auto file = jet::Database::open(path, jet::OpenMode::ReadOnly);
    const jet::Table& book = file->table("book");
    const std::size_t id = book.columnIndex("ID");
    const std::size_t ltime = book.columnIndex("ltime");
    std::map<std::int64_t, std::optional<std::int64_t>> keys;
    for (auto cursor = file->scan(book); cursor.next();) {
        keys[cursor.value(id).integer] =
            cursor.isNull(ltime) ? std::nullopt : std::optional<std::int64_t>(cursor.value(ltime).integer);
    }
    return keys;
}

class ReviewFixture : public testing::Test {
protected:
    // Writes `deck`, connects to it and loads the due order, as connecting in the program does.
    void connect(const testsupport::DeckPlan& deck) { connectTo(testsupport::writeDeck(m_dir.file("deck.mdb"), deck)); }
    void connectTo(const std::string& path) {
        m_path = path;
        database.openCardDatabase(database::ConnectionTemplate, m_path);
        review.UpdateQB();
    }
    const std::string& path() const { return m_path; }
    std::string tempFile(const std::string& name) const { return m_dir.file(name); }
    std::map<std::int64_t, std::optional<std::int64_t>> dueKeys() const { return dueKeysOnDisk(m_path); }
    std::string currentId() const { return database.QBT.fieldText("ID"); }
    std::string currentWord() const { return database.QBT.fieldText("Word"); }

    testsupport::TempDir m_dir;
    std::string m_path;
    database::CardDatabase database;
    RecordingWindow window;
    Review review{database, window};
};

// `count` cards "word1".."wordN" with ID i and ltime i, so the due order is by ID.
inline testsupport::DeckPlan numberedDeck(std::size_t count, const char* numberCart = "5") {
    testsupport::DeckPlan deck = testsupport::DeckPlan::basic(count);
    deck.settings.front().numberCart = numberCart;
    return deck;
}

// Writes `deck` to `path` with one more card that has no ID (ID a plain Long column, null there), so
// that every update of that card fails.
inline std::string writeDeckWithCardWithoutId(const std::string& path, testsupport::DeckPlan deck,
                                              const std::string& word, std::int64_t ltime) {
    deck.idPrimaryKey = false;
    jet::DatabaseWriter writer;
    testsupport::addDeckTables(writer, deck);
    const std::size_t book = 0; // addDeckTables adds book first
    if (writer.rowCount(book) != deck.cards.size()) {
        throw std::logic_error("book is not the first table of the deck");
    }
    writer.addRow(book,
                  {jet::Cell{}, jet::Cell{word}, jet::Cell{ltime}, jet::Cell{}, jet::Cell{}, jet::Cell{}, jet::Cell{}});
    writer.save(path, jet::SaveMode::Overwrite);
    return path;
}

} // namespace varzelun::review
