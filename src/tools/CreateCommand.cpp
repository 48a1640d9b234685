// varzelun-deck create DECK.mdb --from WORDS [--columns MAP] [--separator SEP] [--name NAME]
//                    [--cycle-time MINUTES] [--batch N] [--message-cycle MINUTES] [--messages MESSAGES.txt]
//                    [--force]
//
// Makes a new card database from a UTF-8 word list, as deck::createDeck (DeckCreate.h) makes it:
// comma-, semicolon- or tab-separated text, Anki's plain-text export or a .kvtml file, whose header
// line names some of the columns Word (required), meaning, synonym, difinition, antonym, ID and
// ltime, without regard to case, or whose columns are taken in the order Word, meaning, synonym,
// difinition, antonym unless --columns maps them (WordList.h); the settings default to a name from
// the deck's file name, a cycle time of 20 minutes, batches of 5 cards and a message cycle of 45
// minutes. Nothing is written unless all input is good; the deck appears under its name only when
// complete.
#include "Commands.h"
#include "ToolSupport.h"

#include "deck/DeckCreate.h"
#include "deck/WordList.h"
#include "jet/Platform.h"
#include "jet/WriterText.h"
#include "review/Messages.h"

#include <cstdio>

namespace varzelun::tools {

namespace {

static_assert(deck::MaxPeriodMinutes == review::MaxPeriodMinutes);

deck::NewDeck readOptions(const Arguments& arguments) {
    deck::NewDeck deck;
    std::string words;
    deck::DeckSettings& settings = deck.settings;
    deck.path = onlyDeck(parseOptions(
        arguments, {textOption("--from", words), columnsOption(deck.wordsFormat), separatorOption(deck.wordsFormat),
                    textOption("--name", settings.name), textOption("--messages", deck.messages),
                    wholeNumberOption("--cycle-time", settings.cycleTime, 0, deck::MaxPeriodMinutes),
                    wholeNumberOption("--batch", settings.batch, 1, deck::MaxBatch),
                    wholeNumberOption("--message-cycle", settings.messageCycle, 0, deck::MaxPeriodMinutes),
                    flagOption("--force", deck.replace)}));
    if (words.empty()) {
        throw UsageError("missing --from WORDS");
    }
    deck.words = words;
    return deck;
}

// Shows "<what> N" on one terminal line, rewritten in place; nothing when standard error is no terminal.
class Progress {
public:
    Progress() : m_enabled(jet::platform::isTerminal(jet::platform::Stream::Error)) {}
    ~Progress() {
        if (m_shown) {
            std::fputs("\r\033[K", stderr);
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void show(const char* what, std::size_t count) {
        if (m_enabled) {
            std::fprintf(stderr, "\r%s %zu", what, count);
            m_shown = true;
        }
    }
    void show(const char* what) {
        if (m_enabled) {
            std::fprintf(stderr, "\r\033[K%s", what);
            m_shown = true;
        }
    }

private:
    bool m_enabled;
    bool m_shown = false;
};

} // namespace

int createCommand(const Arguments& arguments) {
    const deck::NewDeck deck = readOptions(arguments);
    // The tool's own words for what createDeck refuses as well, naming its options.
    if (!deck.replace && jet::platform::exists(deck.path)) {
        throw Error(deck.path + " already exists; add --force to replace it");
    }
    const std::string journal = deck.path + "-journal";
    if (!deck.replace && jet::platform::exists(journal)) {
        throw Error(journal +
                    ": the journal of an interrupted change lies beside the deck; run 'varzelun-deck recover " +
                    deck.path + "' first, or add --force to replace the deck and set the journal aside");
    }
    const auto nameUnits = jet::utf8ToUtf16(deck.settings.name.value_or(deck::defaultDeckName(deck.path)));
    if (!nameUnits || nameUnits->size() > deck::ShortTextLimit) {
        throw UsageError("--name takes UTF-8 text of at most 255 characters");
    }

    Progress progress;
    const auto made = deck::createDeck(deck, [&progress](deck::CreateStage stage, std::size_t done, std::size_t) {
        switch (stage) {
        case deck::CreateStage::ReadingCards:
            progress.show("reading cards:", done);
            break;
        case deck::CreateStage::WritingCards:
            progress.show("writing cards:", done);
            break;
        case deck::CreateStage::Saving:
            progress.show("writing the deck ...");
            break;
        }
        return true;
    });
    progress.show("");
    std::printf("Created %s: %zu cards, %zu messages.\n", deck.path.c_str(), made.cards, made.messages);
    return 0;
}

} // namespace varzelun::tools
