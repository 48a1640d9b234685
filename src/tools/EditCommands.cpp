// varzelun-deck add FILE --word W [--meaning M] [--synonym S] [--difinition D] [--antonym A] [--ltime N]
// varzelun-deck edit FILE ID [--word W] [--meaning M] [--synonym S] [--difinition D] [--antonym A] [--ltime N]
// varzelun-deck remove FILE ID...
//
// Change single cards of a deck, each command as one change that reaches the file whole or not at
// all. Cards are named by their ID, which no command changes, so the desktop program finds its cards
// again after any of them. A card added without --ltime gets a due key one below the smallest in the
// book, so it comes up in the next batch.
#include "Commands.h"
#include "DeckBook.h"
#include "ToolSupport.h"
#include "WordList.h"

#include <cstdio>
#include <set>

namespace varzelun::tools {

namespace {

constexpr std::int64_t LongLow = -2147483648LL;
constexpr std::int64_t LongHigh = 2147483647LL;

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

std::int64_t wholeNumberArgument(const std::string& what, const std::string& text, std::int64_t least,
                                 std::int64_t most) {
    const auto value = parseInteger(text);
    if (!value || *value < least || *value > most) {
        throw UsageError(what + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                         ", not '" + text + "'");
    }
    return *value;
}

CardOptions parseCardOptions(const Arguments& arguments) {
    CardOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> value;
        if (option.starts_with("--") && option.find('=') != std::string::npos) {
            value = option.substr(option.find('=') + 1);
            option = option.substr(0, option.find('='));
        }
        if (!option.starts_with("-") || option == "-") {
            options.positional.push_back(arguments[i]);
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                throw UsageError(option + " needs a value");
            }
            value = arguments[++i];
        }
        bool known = false;
        if (option == "--word") {
            options.word = *value;
            known = true;
        } else if (option == "--ltime") {
            options.ltime = wholeNumberArgument(option, *value, LongLow, LongHigh);
            known = true;
        }
        for (std::size_t t = 0; t < TextColumns.size(); ++t) {
            if (option == std::string("--") + TextColumns[t]) {
                options.texts[t] = *value;
                known = true;
            }
        }
        if (!known) {
            throw UsageError("unknown option " + option);
        }
    }
    return options;
}

std::int64_t cardId(const std::string& text) {
    return wholeNumberArgument("a card's ID", text, 1, LongHigh);
}

// The stored value of a text field given on the command line: an empty text clears the field.
jet::Value textValue(const std::string& text) {
    return text.empty() ? jet::Value::null() : jet::Value::ofText(text);
}

} // namespace

int addCommand(const Arguments& arguments) {
    const CardOptions options = parseCardOptions(arguments);
    if (options.positional.size() != 1) {
        throw UsageError(options.positional.empty() ? "missing the deck's file name" : "more than one deck file named");
    }
    if (!options.word) {
        throw UsageError("missing --word WORD");
    }
    DeckBook book(options.positional.front());
    const std::string where = book.path() + ": ";
    book.checkText(book.wordColumn(), *options.word, where);
    auto values = book.newRow(*options.word, options.ltime.value_or(book.frontLtime()));
    for (std::size_t t = 0; t < TextColumns.size(); ++t) {
        if (options.texts[t]) {
            const auto column = book.textColumn(TextColumns[t]);
            book.checkText(column, *options.texts[t], where);
            values[column] = textValue(*options.texts[t]);
        }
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
    for (std::size_t t = 0; t < TextColumns.size(); ++t) {
        if (options.texts[t]) {
            const auto column = book.textColumn(TextColumns[t]);
            book.checkText(column, *options.texts[t], where);
            updates.emplace_back(column, textValue(*options.texts[t]));
        }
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
    for (const auto& argument : arguments) {
        if (argument.starts_with("-") && argument != "-") {
            throw UsageError("unknown option " + argument);
        }
    }
    if (arguments.size() < 2) {
        throw UsageError("missing the IDs of the cards to remove");
    }
    std::set<std::int64_t> ids;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        ids.insert(cardId(arguments[i]));
    }
    DeckBook book(arguments.front());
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
