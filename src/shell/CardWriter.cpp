#include "CardWriter.h"

#include "deck/DeckBook.h"
#include "deck/WholeNumber.h"

#include "jet/Error.h"

#include <chrono>

namespace varzelun::shell {

namespace {

using deck::BookRow;

// How long a write waits for another program's change to end before it gives up with the engine's
// "being changed by another program; try again": long enough for a tool's change, short enough
// that the window does not seem to hang.
constexpr std::chrono::seconds LockWait{3};
// The engine's own wait, which a shared engine gets back after each write: the review's writes keep it.
constexpr std::chrono::seconds EngineLockWait{10};

// A write's shorter wait for the other program's lock, for the time of the write.
class ShorterLockWait {
public:
    explicit ShorterLockWait(jet::Database& database) : m_database(database) { m_database.setLockTimeout(LockWait); }
    ~ShorterLockWait() { m_database.setLockTimeout(EngineLockWait); }
    ShorterLockWait(const ShorterLockWait&) = delete;
    ShorterLockWait& operator=(const ShorterLockWait&) = delete;

private:
    jet::Database& m_database;
};

using deck::DeckBook;

std::size_t columnOf(const DeckBook& book, CardField field) {
    switch (field) {
    case CardField::Word:
        return book.wordColumn();
    case CardField::Ltime:
        return book.ltimeColumn();
    default:
        return book.textColumn(fieldColumn(field));
    }
}

// The value to store for `text` in the column of `field`, checked as `add` and `edit` check theirs.
jet::Value checkedValue(const DeckBook& book, CardField field, const std::string& text, const std::string& where) {
    if (field == CardField::Ltime) {
        // A due key that was empty (undoing a change of it) is put back empty; the review counts it as 0.
        if (text.empty())
            return jet::Value::null();
        const auto number = deck::parseInteger(text);
        if (!number || *number < deck::LongLow || *number > deck::LongHigh) {
            throw Error(where + "the due position must be a whole number from " + std::to_string(deck::LongLow) +
                        " to " + std::to_string(deck::LongHigh));
        }
        return jet::Value::ofInteger(*number);
    }
    const std::size_t column = columnOf(book, field);
    book.checkText(column, text, where);
    return text.empty() ? jet::Value::null() : jet::Value::ofText(text);
}

const BookRow& cardOf(const DeckBook& book, std::int64_t id, const std::string& where) {
    const BookRow* row = book.findId(id);
    if (row == nullptr)
        throw Error(where + "no card has the ID " + std::to_string(id) + " any more; nothing was changed");
    return *row;
}

} // namespace

std::unique_ptr<DeckBook> CardWriter::openBook() const {
    if (m_engine != nullptr && m_engine->writable()) {
        // The book is read from the file now at the path, which the change then writes.
        m_engine->followPath();
        return std::make_unique<DeckBook>(*m_engine);
    }
    return std::make_unique<DeckBook>(m_engine != nullptr ? m_engine->name() : m_path);
}

CardChange CardWriter::update(std::int64_t id, const CardChange& change) {
    const auto opened = openBook();
    DeckBook& book = *opened;
    const ShorterLockWait wait(book.database());
    const std::string where = book.path() + ": ";
    const BookRow& row = cardOf(book, id, where);
    std::vector<std::pair<std::size_t, jet::Value>> updates;
    for (const auto& [field, text] : change)
        updates.emplace_back(columnOf(book, field), checkedValue(book, field, text, where));

    auto values = book.indexedRow(row);
    values[book.wordColumn()] = jet::Value::ofText(row.word);
    for (const auto& [column, value] : updates)
        values[column] = value;
    book.releaseUniqueKeys(row);
    book.claimUniqueKeys(values, id);

    CardChange before;
    auto writing = book.database().begin();
    const jet::RowLocation now = writing.expect(book.table(), row.where, book.idColumn(), jet::Value::ofInteger(id));
    for (std::size_t i = 0; i < updates.size(); ++i) {
        before.emplace_back(change[i].first, writing.read(book.table(), now, updates[i].first).displayText());
        writing.update(book.table(), now, updates[i].first, updates[i].second);
    }
    writing.commit();
    return before;
}

std::int64_t CardWriter::add(const CardChange& change) {
    const auto opened = openBook();
    DeckBook& book = *opened;
    const ShorterLockWait wait(book.database());
    const std::string where = book.path() + ": ";
    std::string word;
    for (const auto& [field, text] : change) {
        if (field == CardField::Word)
            word = text;
    }
    book.checkText(book.wordColumn(), word, where);
    auto values = book.newRow(word, book.frontLtime());
    for (const auto& [field, text] : change)
        values[columnOf(book, field)] = checkedValue(book, field, text, where);
    book.claimUniqueKeys(values, std::nullopt);

    auto writing = book.database().begin();
    const jet::RowLocation added = writing.insert(book.table(), values);
    const jet::Value id = writing.read(book.table(), added, book.idColumn());
    writing.commit();
    return id.integer;
}

std::vector<RemovedCard> CardWriter::remove(const std::vector<std::int64_t>& ids) {
    const auto opened = openBook();
    DeckBook& book = *opened;
    const ShorterLockWait wait(book.database());
    const std::string where = book.path() + ": ";
    std::vector<const BookRow*> rows;
    for (const std::int64_t id : ids)
        rows.push_back(&cardOf(book, id, where));
    std::vector<RemovedCard> removed;
    auto writing = book.database().begin();
    for (const BookRow* row : rows) {
        const jet::RowLocation now =
            writing.expect(book.table(), row->where, book.idColumn(), jet::Value::ofInteger(row->id));
        RemovedCard card{row->id, {}};
        for (std::size_t column = 0; column < book.table().columns.size(); ++column)
            card.values.push_back(writing.read(book.table(), now, column));
        writing.remove(book.table(), now);
        removed.push_back(std::move(card));
    }
    writing.commit();
    return removed;
}

void CardWriter::restore(const std::vector<RemovedCard>& cards) {
    const auto opened = openBook();
    DeckBook& book = *opened;
    const ShorterLockWait wait(book.database());
    const std::string where = book.path() + ": ";
    for (const RemovedCard& card : cards) {
        if (book.findId(card.id) != nullptr)
            throw Error(where + "a card with the ID " + std::to_string(card.id) +
                        " is in the deck again; nothing was put back");
        book.claimUniqueKeys(card.values, card.id);
    }
    auto writing = book.database().begin();
    for (const RemovedCard& card : cards)
        static_cast<void>(writing.insert(book.table(), card.values));
    writing.commit();
}

} // namespace varzelun::shell
