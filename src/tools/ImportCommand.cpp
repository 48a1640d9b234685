// varzelun-deck import DECK.mdb --from WORDS [--columns MAP] [--separator SEP] [--update] [--dry-run]
//
// The list is read as `create` reads it (WordList.h).
// Adds the words of a list that are not yet in the deck, as one change; with --update the non-empty
// fields of the words it already has replace the cards' (deck::importWords, DeckImport.h, says
// how words are matched and where new cards go). All input is checked before anything is written;
// --dry-run prints what would change and writes nothing.
#include "Commands.h"
#include "ToolSupport.h"

#include "deck/DeckImport.h"

#include <cstdio>

namespace varzelun::tools {

namespace {

struct Options {
    std::string deck;
    std::string words;
    deck::ListFormat format;
    bool update = false;
    bool dryRun = false;
};

Options readOptions(const Arguments& arguments) {
    Options options;
    options.deck = onlyDeck(parseOptions(
        arguments, {textOption("--from", options.words), columnsOption(options.format), separatorOption(options.format),
                    flagOption("--update", options.update), flagOption("--dry-run", options.dryRun)}));
    if (options.words.empty()) {
        throw UsageError("missing --from WORDS");
    }
    return options;
}

} // namespace

int importCommand(const Arguments& arguments) {
    const Options options = readOptions(arguments);
    if (options.dryRun) {
        const deck::ImportPlan plan = deck::planImport(options.deck, options.words, options.format, options.update);
        if (plan.refused) {
            throw Error(plan.refused->reason);
        }
        for (const auto& word : plan.addedWords) {
            std::printf("add %s\n", word.c_str());
        }
        for (const auto& card : plan.updatedCards) {
            std::printf("update %lld %s\n", static_cast<long long>(card.id), card.word.c_str());
        }
        std::printf("Would add %zu, update %zu and skip %zu cards; nothing was written.\n", plan.added, plan.updated,
                    plan.skipped);
        return 0;
    }
    const auto done = deck::importWords(options.deck, options.words, options.format, options.update);
    std::printf("Added %zu, updated %zu and skipped %zu cards.\n", done.added, done.updated, done.skipped);
    return 0;
}

} // namespace varzelun::tools
