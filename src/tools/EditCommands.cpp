// varzelun-deck add FILE --word W [--meaning M] [--synonym S] [--difinition D] [--antonym A] [--ltime N]
// varzelun-deck edit FILE ID [--word W] [--meaning M] [--synonym S] [--difinition D] [--antonym A] [--ltime N]
// varzelun-deck remove FILE ID...
//
// Change single cards of a deck, each command as one change that reaches the file whole or not at
// all. Cards are named by their ID, which no command changes, so the desktop program finds its cards
// again after any of them. A card added without --ltime gets a due key one below the smallest in the
// book, so it comes up in the next batch.
#include "Commands.h"
#include "ToolSupport.h"

#include "deck/DeckBook.h"
#include "deck/WordList.h"

#include <cstdio>
#include <set>
#include <utility>

namespace varzelun::tools {

namespace {

using deck::BookRow;
using deck::DeckBook;
using deck::TextColumns;

// The options of add and edit: a value for each field given, and the rest of the arguments.
struct CardOptions {
    std::optional<std::string> word;
    std::array<std::optional<std::string>, TextColumns.size()> texts;
    std::optional<std::int64_t> ltime;
    std::vector<std::string> positional;

    bool any() const {
        bool given = word || ltime;
        for (const auto& text : texts) {
            given = given || text.has_value();
        }
        return given;
    }
};

CardOptions parseCardOptions(const Arguments& arguments) {
    CardOptions options;
    std::vector<OptionRule> rules = {textOption("--word", options.word),
                                     wholeNumberOption("--ltime", options.ltime, LongLow, LongHigh)};
    for (std::size_t t = 0; t < TextColumns.size(); ++t) {
        rules.push_back(textOption(std::string("--") + TextColumns[t], options.texts[t]));
    }
    options.positional = parseOptions(arguments, rules);
    return options;
}

std::int64_t cardId(const std::string& text) {
    return wholeNumberArgument("a card's ID", text, 1, LongHigh);
}

// The text fields given on the command line by their columns, each checked against its column, as
// the values to store: an empty text clears the field.
std::vector<std::pair<std::size_t, jet::Value>> givenTexts(const DeckBook& book, const CardOptions& options,
                                                           const std::string& where) {
    std::vector<std::pair<std::size_t, jet::Value>> texts;
    for (std::size_t t = 0; t < TextColumns.size(); ++t) {
        if (const auto& text = options.texts[t]) {
            const auto column = book.textColumn(TextColumns[t]);
            book.checkText(column, *text, where);
            texts.emplace_back(column, text->empty() ? jet::Value::null() : jet::Value::ofText(*text));
        }
    }
    return texts;
}

} // namespace

int addCommand(const Arguments& arguments) {
    const CardOptions options = parseCardOptions(arguments);
    const std::string& deck = onlyDeck(options.positional);
    if (!options.word) {
        throw UsageError("missing --word WORD");
    }
    DeckBook book(deck);
    const std::string where = book.path() + ": ";
    book.checkText(book.wordColumn(), *options.word, where);
    auto values = book.newRow(*options.word, options.ltime.value_or(book.frontLtime()));
    for (auto& [column, value] : givenTexts(book, options, where)) {
        values[column] = std::move(value);
    }
    book.claimUniqueKeys(values, std::nullopt);

    auto change = book.database().begin();
    const auto added = change.insert(book.table(), values);
    change.commit();
    // The new row's ID, as the engine numbered it.
    for (auto cursor = book.database().scan(book.table()); cursor.next();) {
        if (cursor.location() == added) {
            std::printf("%s\n", cursor.displayText(book.idColumn()).c_str());
            return 0;
        }
    }
    throw Error(where + "the card was added, but its row cannot be found again");
}

int editCommand(const Arguments& arguments) {
    const CardOptions options = parseCardOptions(arguments);
    if (options.positional.size() != 2) {
        throw UsageError("give the deck's file name and one card's ID");
    }
    if (!options.any()) {
        throw UsageError("nothing to change: give --word, --meaning, --synonym, --difinition, --antonym or --ltime");
    }
    const auto id = cardId(options.positional[1]);
    DeckBook book(options.positional[0]);
    const std::string where = book.path() + ": ";
    const BookRow* row = book.findId(id);
    if (row == nullptr) {
        throw Error(where + "no card has the ID " + std::to_string(id) + "; nothing was changed");
    }

    std::vector<std::pair<std::size_t, jet::Value>> updates;
    if (options.word) {
        book.checkText(book.wordColumn(), *options.word, where);
        updates.emplace_back(book.wordColumn(), jet::Value::ofText(*options.word));
    }
    for (auto& text : givenTexts(book, options, where)) {
        updates.push_back(std::move(text));
    }
    if (options.ltime) {
        updates.emplace_back(book.ltimeColumn(), jet::Value::ofInteger(*options.ltime));
    }
    auto values = book.indexedRow(*row);
    values[book.wordColumn()] = jet::Value::ofText(options.word.value_or(row->word));
    for (const auto& [column, value] : updates) {
        values[column] = value;
    }
    book.releaseUniqueKeys(*row);
    book.claimUniqueKeys(values, id);

    auto change = book.database().begin();
    const jet::RowLocation now = change.expect(book.table(), row->where, book.idColumn(), jet::Value::ofInteger(id));
    for (const auto& [column, value] : updates) {
        change.update(book.table(), now, column, value);
    }
    change.commit();
    std::printf("Changed card %lld.\n", static_cast<long long>(id));
    return 0;
}

int removeCommand(const Arguments& arguments) {
    if (arguments.empty()) {
        throw UsageError("missing the deck's file name");
    }
    const auto positional = parseOptions(arguments, {});
    if (positional.size() < 2) {
        throw UsageError("missing the IDs of the cards to remove");
    }
    std::set<std::int64_t> ids;
    for (std::size_t i = 1; i < positional.size(); ++i) {
        ids.insert(cardId(positional[i]));
    }
    DeckBook book(positional.front());
    std::vector<const BookRow*> rows;
    for (const auto id : ids) {
        const BookRow* row = book.findId(id);
        if (row == nullptr) {
            throw Error(book.path() + ": no card has the ID " + std::to_string(id) + "; nothing was removed");
        }
        rows.push_back(row);
    }
    auto change = book.database().begin();
    for (const auto* row : rows) {
        const jet::RowLocation where =
            change.expect(book.table(), row->where, book.idColumn(), jet::Value::ofInteger(row->id));
        change.remove(book.table(), where);
    }
    change.commit();
    std::printf("Removed %zu card%s.\n", rows.size(), rows.size() == 1 ? "" : "s");
    return 0;
}

} // namespace varzelun::tools
