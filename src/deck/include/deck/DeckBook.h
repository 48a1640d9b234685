// The book table of a card database opened for changes, as the deck tool's `add`, `edit`, `remove`
// and `import` and the desktop program's card editor see it: every card's ID, row, word and due key
// from one scan, the text checks a new value must pass, and the keys of the table's unique indexes,
// so that a change that would put a value into such an index twice is refused before anything is
// written. A reader that only looks words up (an import) can leave the words to an index on Word:
// the scan then skips them, and findWords() reads those of the cards the index names.
//
//   DeckBook book("deck.mdb");                            // or DeckBook book(openDatabase): borrowed
//   const BookRow* card = book.findId(7);                  // nullptr when no card has that ID
//   auto found = book.findWords({"Abandon"});              // the cards whose word is "abandon" in any case
//   std::vector<jet::Value> values = book.newRow("abandon", ltime);
//   book.claimUniqueKeys(values, std::nullopt);            // throws when a unique index holds it
//   jet::Database::Change change = book.database().begin();
//
// Every failure throws varzelun::Error with the text the user reads.
#pragma once

#include "jet/Database.h"
#include "jet/IndexKey.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace varzelun::deck {

struct BookRow {
    std::int64_t id = 0;
    jet::RowLocation where;
    std::string word; // empty until read, when the words are left to an index (DeckBook::Words)
    std::optional<std::int64_t> ltime;
    std::vector<jet::Value> indexed; // values of the columns of the checked unique indexes, by column
};

class DeckBook {
public:
    // Whether the scan reads every card's word, or none when book has an index on Word alone.
    enum class Words { Read, ThroughIndex };

    // Opens `path` for writing and reads the book table once. Throws when the file is no card
    // database, cannot be written, or its book table lacks ID, Word or ltime.
    explicit DeckBook(const std::string& path, Words words = Words::Read);
    // The same over a database another owner keeps open (the desktop program's connection), which
    // must outlive the book; its changes then go through that one open of the file.
    explicit DeckBook(jet::Database& database, Words words = Words::Read);

    jet::Database& database() { return *m_database; }
    const jet::Table& table() const { return *m_table; }
    const std::string& path() const { return m_path; }
    std::size_t idColumn() const { return m_id; }
    std::size_t wordColumn() const { return m_word; }
    std::size_t ltimeColumn() const { return m_ltime; }
    // The column of a text field (meaning, synonym, difinition, antonym); throws when the deck has
    // no such column.
    std::size_t textColumn(const std::string& name) const;

    const BookRow* findId(std::int64_t id) const;
    // For each of `words`, the cards whose word has the same text key (jet::generalTextKey, the key
    // an index on Word compares: without regard to case), in the order of rows(), with their words
    // read, in the order of the scan. Through wordIndex() when the words were left to it, else among
    // the words the scan read.
    std::vector<std::vector<const BookRow*>> findWords(const std::vector<std::string>& words);
    // The index on Word alone that findWords() looks in, or nullptr when the scan read every word.
    const jet::Index* wordIndex() const { return m_wordIndex; }
    // How many cards' words have been read: all of them, or those findWords() found in wordIndex().
    std::size_t wordsRead() const { return m_wordsRead; }
    // The ltime that puts a card before every other: one less than the smallest (1 in an empty book).
    std::int64_t frontLtime() const;

    // Throws "<where>the <column> is longer than the N characters its column holds" and the like when
    // `text` cannot be stored in `column`: not UTF-8, too long for a Text column, or (Word) empty.
    void checkText(std::size_t column, const std::string& text, const std::string& where) const;

    // A full row of values for a new card. Its ID is null, so that it takes the next AutoNumber; in a
    // deck whose ID is a plain Long it is one more than the highest ID so far.
    std::vector<jet::Value> newRow(const std::string& word, std::int64_t ltime);

    // Records the keys `values` (a full row) has in each unique index of book, for the card `id`
    // (nullopt for a new card). Throws, naming the index and the word, when another card already has
    // one of those keys. A key with a null part is not checked, as Jet allows those more than once.
    void claimUniqueKeys(const std::vector<jet::Value>& values, std::optional<std::int64_t> id);
    // Forgets the keys the card `row` has now, before its new values are claimed.
    void releaseUniqueKeys(const BookRow& row);
    // The full row of values of `row` as far as the unique indexes need them (other columns null).
    std::vector<jet::Value> indexedRow(const BookRow& row) const;

private:
    struct UniqueIndex {
        const jet::Index* index = nullptr;
        std::vector<std::size_t> columns; // into table().columns, in index order
        std::vector<jet::KeyColumn> keyColumns;
        std::unordered_map<std::string, std::optional<std::int64_t>> keys; // key -> card ID (nullopt: new)
    };
    std::optional<std::string> keyOf(const UniqueIndex& unique, const std::vector<jet::Value>& values) const;
    // One card as the scan saw it: a large book holds a million of them, so only what every caller
    // needs; the BookRow handed out is made from it on first use (card()).
    struct Scanned {
        std::int64_t id = 0;
        jet::RowLocation where;
        std::int64_t ltime = 0;
        bool hasLtime = false;
    };
    // The BookRow of card `r` (in scan order), made once; its address stays valid.
    BookRow& card(std::size_t r) const;

    // The scan of the book and the checks' set-up, for both constructors.
    void read(Words words);

    std::string m_path;
    std::unique_ptr<jet::Database> m_owned; // when the book opened the file itself
    jet::Database* m_database = nullptr;
    const jet::Table* m_table = nullptr;
    std::size_t m_id = 0;
    std::size_t m_word = 0;
    std::size_t m_ltime = 0;
    std::int64_t m_highestId = 0;
    std::vector<Scanned> m_scanned;
    std::vector<std::string> m_words;                             // by card, when the scan reads the words
    std::vector<std::vector<jet::Value>> m_indexed;               // by card, when unique indexes are checked
    mutable std::deque<BookRow> m_cards;                          // those handed out
    mutable std::unordered_map<std::size_t, BookRow*> m_cardOf;   // card -> its BookRow in m_cards
    mutable std::unordered_map<std::int64_t, std::size_t> m_byId; // filled by the first findId()
    std::vector<UniqueIndex> m_unique;
    std::vector<std::size_t> m_indexedColumns; // columns any checked unique index uses
    const jet::Index* m_wordIndex = nullptr;
    std::vector<bool> m_wordRead; // by card, while words are left to m_wordIndex (read into its BookRow)
    std::size_t m_wordsRead = 0;
    std::unordered_map<std::uint64_t, std::size_t> m_byLocation; // page << 16 | slot -> row, filled on first use
};

} // namespace varzelun::deck
