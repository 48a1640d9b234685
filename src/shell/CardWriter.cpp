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
// Throws FieldRefused.
jet::Value checkedValue(const DeckBook& book, CardField field, const std::string& text, const std::string& where) {
    try {
        if (field == CardField::Ltime) {
            // An empty due key is stored empty; the review counts it as 0.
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
    } catch (const FieldRefused&) {
        throw;
    } catch (const Error& refusal) {
        throw FieldRefused(field, refusal.what());
    }
}

// Claims the keys of `values` in book's unique indexes, as DeckBook::claimUniqueKeys does; a clash is
// the word's (the unique index of a deck is on its words).
void claimKeys(DeckBook& book, const std::vector<jet::Value>& values, std::optional<std::int64_t> id) {
    try {
        book.claimUniqueKeys(values, id);
    } catch (const Error& clash) {
        throw FieldRefused(CardField::Word, clash.what());
    }
}

// The whole row at `where`, as the change reads it.
deck::CardColumns wholeRow(jet::Database::Change& change, const DeckBook& book, jet::RowLocation where) {
    deck::CardColumns row;
    for (std::size_t column = 0; column < book.table().columns.size(); ++column)
        row.emplace_back(column, change.read(book.table(), where, column));
    return row;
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

deck::CardDelta CardWriter::update(std::int64_t id, const CardChange& change) {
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
    claimKeys(book, values, id);

    deck::CardDelta delta{id, deck::CardColumns{}, deck::CardColumns{}};
    auto writing = book.database().begin();
    const jet::RowLocation now = writing.expect(book.table(), row.where, book.idColumn(), jet::Value::ofInteger(id));
    for (const auto& [column, value] : updates) {
        delta.before->emplace_back(column, writing.read(book.table(), now, column));
        writing.update(book.table(), now, column, value);
        delta.after->emplace_back(column, writing.read(book.table(), now, column));
    }
    writing.commit();
    return delta;
}

deck::CardDelta CardWriter::add(const CardChange& change) {
    const auto opened = openBook();
    DeckBook& book = *opened;
    const ShorterLockWait wait(book.database());
    const std::string where = book.path() + ": ";
    std::string word;
    for (const auto& [field, text] : change) {
        if (field == CardField::Word)
            word = text;
    }
    static_cast<void>(checkedValue(book, CardField::Word, word, where));
    auto values = book.newRow(word, book.frontLtime());
    for (const auto& [field, text] : change)
        values[columnOf(book, field)] = checkedValue(book, field, text, where);
    claimKeys(book, values, std::nullopt);

    auto writing = book.database().begin();
    const jet::RowLocation added = writing.insert(book.table(), values);
    deck::CardColumns row = wholeRow(writing, book, added);
    writing.commit();
    const std::int64_t id = row[book.idColumn()].second.integer;
    return {id, std::nullopt, std::move(row)};
}

std::vector<deck::CardDelta> CardWriter::remove(const std::vector<std::int64_t>& ids) {
    const auto opened = openBook();
    DeckBook& book = *opened;
    const ShorterLockWait wait(book.database());
    const std::string where = book.path() + ": ";
    std::vector<const BookRow*> rows;
    for (const std::int64_t id : ids)
        rows.push_back(&cardOf(book, id, where));
    std::vector<deck::CardDelta> removed;
    auto writing = book.database().begin();
    for (const BookRow* row : rows) {
        const jet::RowLocation now =
            writing.expect(book.table(), row->where, book.idColumn(), jet::Value::ofInteger(row->id));
        removed.push_back({row->id, wholeRow(writing, book, now), std::nullopt});
        writing.remove(book.table(), now);
    }
    writing.commit();
    return removed;
}

const deck::HistoryStep& CardWriter::undo(deck::CardHistory& history) {
    const auto opened = openBook();
    const ShorterLockWait wait(opened->database());
    return history.undo(*opened);
}

const deck::HistoryStep& CardWriter::redo(deck::CardHistory& history) {
    const auto opened = openBook();
    const ShorterLockWait wait(opened->database());
    return history.redo(*opened);
}

} // namespace varzelun::shell
