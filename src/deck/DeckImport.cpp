// Imports of word lists (DeckImport.h).
#include "deck/DeckImport.h"

#include "deck/Cancelled.h"
#include "deck/CsvReader.h"
#include "deck/DeckBook.h"
#include "deck/WholeNumber.h"
#include "deck/WordList.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace varzelun::deck {

namespace {

constexpr std::size_t ProgressEvery = 256;

struct Update {
    const BookRow* row;
    std::vector<std::pair<std::size_t, jet::Value>> columns;
};

// What the list does to the book: new cards with their rows, updates, and the count of skipped lines.
struct Sorted {
    std::vector<const WordCard*> added;
    std::vector<std::vector<jet::Value>> newRows; // by added
    std::vector<Update> updates;
    std::size_t skipped = 0;
};

// Runs `check` for the card on `line`; a refusal becomes a LineError of that line, its message kept.
template <typename Check> void checkLine(std::size_t line, Check check) {
    try {
        check();
    } catch (const LineError&) {
        throw;
    } catch (const Error& error) {
        throw LineError(line, error.what());
    }
}

// Sorts the list into new cards, updates and skipped words, checking every value, and makes the new
// cards' rows. A word of the deck stands for its first card.
Sorted sortList(DeckBook& book, const WordList& list, const std::string& listName, bool updateExisting) {
    // Text columns of the deck in the order of TextColumns; a deck may lack some.
    std::array<std::optional<std::size_t>, TextColumns.size()> textColumns;
    for (std::size_t t = 0; t < TextColumns.size(); ++t) {
        textColumns[t] = book.table().findColumn(TextColumns[t]);
    }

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
    Sorted sorted;
    for (const auto& card : list.cards) {
        checkLine(card.line, [&] {
            const std::string where = listName + ", line " + std::to_string(card.line) + ": ";
            book.checkText(book.wordColumn(), card.word, where);
            for (std::size_t t = 0; t < TextColumns.size(); ++t) {
                if (card.texts[t] && !card.texts[t]->empty()) {
                    if (!textColumns[t]) {
                        throw Error(where + "the deck has no column " + TextColumns[t]);
                    }
                    book.checkText(*textColumns[t], *card.texts[t], where);
                }
            }
        });
        const auto [known, isNew] = rowByKey.emplace(jet::generalTextKey(card.word), nullptr);
        if (isNew) {
            sorted.added.push_back(&card);
            continue;
        }
        Update update{known->second, {}};
        if (updateExisting && update.row != nullptr) {
            for (std::size_t t = 0; t < TextColumns.size(); ++t) {
                if (card.texts[t] && !card.texts[t]->empty()) {
                    update.columns.emplace_back(*textColumns[t], jet::Value::ofText(*card.texts[t]));
                }
            }
        }
        if (update.columns.empty()) {
            ++sorted.skipped;
        } else {
            sorted.updates.push_back(std::move(update));
        }
    }

    // The new cards' rows, due in the order of the list before every card of the deck.
    std::int64_t ltime = book.frontLtime() - static_cast<std::int64_t>(sorted.added.size()) + 1;
    for (const auto* card : sorted.added) {
        checkLine(card->line, [&] {
            auto values = book.newRow(card->word, card->ltime.value_or(std::max(ltime++, LongLow)));
            for (std::size_t t = 0; t < TextColumns.size(); ++t) {
                if (card->texts[t] && textColumns[t]) {
                    values[*textColumns[t]] =
                        card->texts[t]->empty() ? jet::Value::null() : jet::Value::ofText(*card->texts[t]);
                }
            }
            book.claimUniqueKeys(values, std::nullopt);
            sorted.newRows.push_back(std::move(values));
        });
    }
    return sorted;
}

} // namespace

ImportPlan planImport(const std::string& deck, const std::string& wordList, const ListFormat& format,
                      bool updateExisting) {
    ImportPlan plan;
    try {
        const WordList list = readWordList(wordList, format);
        DeckBook book(deck, DeckBook::Words::ThroughIndex);
        const Sorted sorted = sortList(book, list, wordList, updateExisting);
        plan.added = sorted.added.size();
        plan.updated = sorted.updates.size();
        plan.skipped = sorted.skipped;
        for (const auto* card : sorted.added) {
            plan.addedWords.push_back(card->word);
        }
        for (const auto& update : sorted.updates) {
            plan.updatedCards.push_back({update.row->id, update.row->word});
        }
    } catch (const LineError& refusal) {
        plan = ImportPlan{};
        plan.refused = RefusedLine{refusal.line(), refusal.what()};
    }
    return plan;
}

ImportResult importWords(const std::string& deck, const std::string& wordList, const ListFormat& format,
                         bool updateExisting, const ImportProgress& progress) {
    const WordList list = readWordList(wordList, format);
    DeckBook book(deck, DeckBook::Words::ThroughIndex);
    const Sorted sorted = sortList(book, list, wordList, updateExisting);

    const std::size_t total = sorted.updates.size() + sorted.newRows.size();
    std::size_t done = 0;
    const auto report = [&] {
        if (progress && !progress(done, total)) {
            throw Cancelled(deck + ": the import was cancelled; nothing was written");
        }
    };
    report();
    // One change: updates first (they name rows the scan found), then the new rows. A change dropped
    // before its commit (a failure, a cancel) has written nothing.
    auto change = book.database().begin();
    ImportResult result{sorted.added.size(), sorted.updates.size(), sorted.skipped, {}};
    std::unordered_map<std::int64_t, std::size_t> deltaOf; // card ID -> its entry in result.cards
    for (const auto& update : sorted.updates) {
        const jet::RowLocation where =
            change.expect(book.table(), update.row->where, book.idColumn(), jet::Value::ofInteger(update.row->id));
        const auto [entry, first] = deltaOf.try_emplace(update.row->id, result.cards.size());
        if (first) {
            result.cards.push_back({update.row->id, CardColumns{}, CardColumns{}});
        }
        CardDelta& delta = result.cards[entry->second];
        for (const auto& [column, value] : update.columns) {
            // A card updated by two lines keeps what it held before the first and gets the last.
            const auto known = std::find_if(delta.before->begin(), delta.before->end(),
                                            [column = column](const auto& held) { return held.first == column; });
            if (known == delta.before->end()) {
                delta.before->emplace_back(column, change.read(book.table(), where, column));
            }
            change.update(book.table(), where, column, value);
        }
        delta.after->clear();
        for (const auto& [column, value] : *delta.before) {
            delta.after->emplace_back(column, change.read(book.table(), where, column));
        }
        if (++done % ProgressEvery == 0 && done < total) {
            report();
        }
    }
    for (const auto& values : sorted.newRows) {
        const jet::RowLocation where = change.insert(book.table(), values);
        CardColumns row;
        row.reserve(values.size());
        for (std::size_t column = 0; column < values.size(); ++column) {
            row.emplace_back(column, change.read(book.table(), where, column));
        }
        result.cards.push_back({row[book.idColumn()].second.integer, std::nullopt, std::move(row)});
        if (++done % ProgressEvery == 0 && done < total) {
            report();
        }
    }
    if (total > 0) {
        report();
    }
    change.commit();
    return result;
}

} // namespace varzelun::deck
