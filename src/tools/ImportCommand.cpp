// varzelun-deck import DECK.mdb --from WORDS.csv [--update] [--dry-run]
//
// Adds the words of a list (read as `create` reads it, WordList.h) that are not yet in the deck, as
// one change. A word is in the deck when some card's Word has the same Jet text key (the General
// sort key an index on Word compares), so "Abandon" and "abandon" are one word; the cards are found
// through an index on Word when the deck has one, without reading every card's word. Such words are
// skipped, or with --update their non-empty fields replace the card's, which keeps its ID and ltime.
// New cards take fresh IDs (the list's ID column is not used) and come up in the next batch, in the
// order of the list (due keys just below the smallest in the deck), unless the list gives their
// ltime. A word given twice in the list is added once; the later lines count as skipped.
//
// All input is checked before anything is written; --dry-run prints what would change and writes
// nothing.
#include "Commands.h"
#include "ToolSupport.h"

#include "database/DeckBook.h"
#include "database/WordList.h"
#include "jet/IndexKey.h"

#include <cstdio>
#include <unordered_map>

namespace varzelun::tools {

namespace {

using database::BookRow;
using database::DeckBook;
using database::readWordList;
using database::TextColumns;
using database::WordCard;
using database::WordList;

struct Options {
    std::string deck;
    std::string words;
    bool update = false;
    bool dryRun = false;
};

Options readOptions(const Arguments& arguments) {
    Options options;
    options.deck =
        onlyDeck(parseOptions(arguments, {textOption("--from", options.words), flagOption("--update", options.update),
                                          flagOption("--dry-run", options.dryRun)}));
    if (options.words.empty()) {
        throw UsageError("missing --from WORDS.csv");
    }
    return options;
}

struct Update {
    const BookRow* row;
    std::vector<std::pair<std::size_t, jet::Value>> columns;
};

} // namespace

int importCommand(const Arguments& arguments) {
    const Options options = readOptions(arguments);
    WordList list = readWordList(options.words);
    DeckBook book(options.deck, DeckBook::Words::ThroughIndex);

    // Text columns of the deck in the order of TextColumns; a deck may lack some.
    std::array<std::optional<std::size_t>, TextColumns.size()> textColumns;
    for (std::size_t t = 0; t < TextColumns.size(); ++t) {
        textColumns[t] = book.table().findColumn(TextColumns[t]);
    }

    // 1. Sort the list into new cards, updates and skipped words, checking every value. A word of the
    //    deck stands for its first card.
    std::vector<std::string> words;
    words.reserve(list.cards.size());
    for (const auto& card : list.cards) {
        words.push_back(card.word);
    }
    const auto inDeck = book.findWords(words);
    std::unordered_map<std::string, const BookRow*> rowByKey; // word key -> its card, nullptr: new from the list
    rowByKey.reserve(list.cards.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!inDeck[i].empty()) {
            rowByKey.emplace(jet::generalTextKey(words[i]), inDeck[i].front());
        }
    }
    std::vector<const WordCard*> added;
    std::vector<Update> updates;
    std::size_t skipped = 0;
    for (const auto& card : list.cards) {
        const std::string where = options.words + ", line " + std::to_string(card.line) + ": ";
        book.checkText(book.wordColumn(), card.word, where);
        for (std::size_t t = 0; t < TextColumns.size(); ++t) {
            if (card.texts[t] && !card.texts[t]->empty()) {
                if (!textColumns[t]) {
                    throw Error(where + "the deck has no column " + TextColumns[t]);
                }
                book.checkText(*textColumns[t], *card.texts[t], where);
            }
        }
        const auto [known, isNew] = rowByKey.emplace(jet::generalTextKey(card.word), nullptr);
        if (isNew) {
            added.push_back(&card);
            continue;
        }
        Update update{known->second, {}};
        if (options.update && update.row != nullptr) {
            for (std::size_t t = 0; t < TextColumns.size(); ++t) {
                if (card.texts[t] && !card.texts[t]->empty()) {
                    update.columns.emplace_back(*textColumns[t], jet::Value::ofText(*card.texts[t]));
                }
            }
        }
        if (update.columns.empty()) {
            ++skipped;
        } else {
            updates.push_back(std::move(update));
        }
    }

    // 2. The new cards' rows, due in the order of the list before every card of the deck.
    std::vector<std::vector<jet::Value>> newRows;
    std::int64_t ltime = book.frontLtime() - static_cast<std::int64_t>(added.size()) + 1;
    for (const auto* card : added) {
        auto values = book.newRow(card->word, card->ltime.value_or(std::max(ltime++, LongLow)));
        for (std::size_t t = 0; t < TextColumns.size(); ++t) {
            if (card->texts[t] && textColumns[t]) {
                values[*textColumns[t]] =
                    card->texts[t]->empty() ? jet::Value::null() : jet::Value::ofText(*card->texts[t]);
            }
        }
        book.claimUniqueKeys(values, std::nullopt);
        newRows.push_back(std::move(values));
    }

    if (options.dryRun) {
        for (const auto* card : added) {
            std::printf("add %s\n", card->word.c_str());
        }
        for (const auto& update : updates) {
            std::printf("update %lld %s\n", static_cast<long long>(update.row->id), update.row->word.c_str());
        }
        std::printf("Would add %zu, update %zu and skip %zu cards; nothing was written.\n", added.size(),
                    updates.size(), skipped);
        return 0;
    }

    // 3. One change: updates first (they name rows the scan found), then the new rows.
    auto change = book.database().begin();
    for (const auto& update : updates) {
        const jet::RowLocation where =
            change.expect(book.table(), update.row->where, book.idColumn(), jet::Value::ofInteger(update.row->id));
        for (const auto& [column, value] : update.columns) {
            change.update(book.table(), where, column, value);
        }
    }
    for (const auto& values : newRows) {
        change.insert(book.table(), values);
    }
    change.commit();
    std::printf("Added %zu, updated %zu and skipped %zu cards.\n", added.size(), updates.size(), skipped);
    return 0;
}

} // namespace varzelun::tools
