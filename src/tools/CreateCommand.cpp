// varzelun-deck create DECK.mdb --from WORDS.csv [--name NAME] [--cycle-time MINUTES] [--batch N]
//                    [--message-cycle MINUTES] [--messages MESSAGES.txt] [--force]
//
// Makes a new card database from a UTF-8 word list. The CSV's header line names some of the columns
// Word (required), meaning, synonym, difinition, antonym, ID and ltime, without regard to case
// (WordList.h). The deck gets
//   book:    ID (AutoNumber, primary key; the list's IDs when it has them), Word (indexed, not
//            unique), ltime (the list's when it has them, else 1, 2, 3 ... in the order of the file),
//            and the four text columns (Memo where some value is longer than 255 characters);
//   Setting: one row BName (default: the deck's file name without folder and extension), CycleTime
//            (20), NumberCart (5), CyclePayam (45);
//   payam:   Jomle, one row per non-empty line of MESSAGES.txt.
// Nothing is written unless all input is good; the deck appears under its name only when complete.
#include "Commands.h"
#include "ToolSupport.h"

#include "database/CsvReader.h"
#include "database/WordList.h"
#include "jet/Ascii.h"
#include "jet/File.h"
#include "jet/Warnings.h"
#include "jet/Writer.h"
#include "jet/WriterText.h"
#include "review/Messages.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace varzelun::tools {

namespace {

using database::forEachWordCard;
using database::readWholeFile;
using database::requireUtf8;
using database::ShortTextLimit;
using database::TextColumns;
using database::utf16Length;
using database::WordCard;

// Timer intervals are minutes x 60000 in an unsigned 32-bit count of milliseconds.
constexpr std::int64_t MaxBatch = 1000000;

struct Options {
    std::string deck;
    std::string words;
    std::optional<std::string> name;
    std::optional<std::string> messages;
    std::int64_t cycleTime = 20;
    std::int64_t batch = 5;
    std::int64_t messageCycle = 45;
    bool force = false;
};

Options readOptions(const Arguments& arguments) {
    Options options;
    options.deck = onlyDeck(parseOptions(
        arguments, {textOption("--from", options.words), textOption("--name", options.name),
                    textOption("--messages", options.messages),
                    wholeNumberOption("--cycle-time", options.cycleTime, 0, review::MaxPeriodMinutes),
                    wholeNumberOption("--batch", options.batch, 1, MaxBatch),
                    wholeNumberOption("--message-cycle", options.messageCycle, 0, review::MaxPeriodMinutes),
                    flagOption("--force", options.force)}));
    if (options.words.empty()) {
        throw UsageError("missing --from WORDS.csv");
    }
    return options;
}

// Shows "<what> N" on one terminal line, rewritten in place; nothing when standard error is no terminal.
class Progress {
public:
    Progress() : m_enabled(::isatty(STDERR_FILENO) == 1) {}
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

std::vector<std::string> readMessages(const std::string& path) {
    const std::string text = readWholeFile(path);
    requireUtf8(text, path);
    std::vector<std::string> messages;
    std::size_t lineNumber = 0;
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size()) {
        ++lineNumber;
        auto end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        if (utf16Length(line) > ShortTextLimit) {
            throw Error(path + ", line " + std::to_string(lineNumber) + ": the message is longer than 255 characters");
        }
        messages.push_back(std::move(line));
    }
    return messages;
}

std::string defaultName(const std::string& deck) {
    auto name = deck.substr(deck.rfind('/') == std::string::npos ? 0 : deck.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

} // namespace

int createCommand(const Arguments& arguments) {
    const Options options = readOptions(arguments);
    if (!options.force && ::access(options.deck.c_str(), F_OK) == 0) {
        throw Error(options.deck + " already exists; add --force to replace it");
    }
    // A journal of an interrupted change beside the deck would otherwise stay there for the new file.
    const std::string journal = options.deck + "-journal";
    if (!options.force && ::access(journal.c_str(), F_OK) == 0) {
        throw Error(journal +
                    ": the journal of an interrupted change lies beside the deck; run 'varzelun-deck recover " +
                    options.deck + "' first, or add --force to replace the deck and set the journal aside");
    }
    const std::string name = options.name.value_or(defaultName(options.deck));
    const auto nameUnits = jet::utf8ToUtf16(name);
    if (!nameUnits || nameUnits->size() > ShortTextLimit) {
        throw UsageError("--name takes UTF-8 text of at most 255 characters");
    }

    // The list is read twice, one card at a time, so that a long one is never held whole: first to
    // check it and find the columns that need Memo, then to write the cards.
    Progress progress;
    std::size_t cardCount = 0;
    // A text column becomes Memo when some card's value does not fit a Text column.
    std::array<bool, TextColumns.size()> memo{};
    forEachWordCard(
        options.words,
        [&](WordCard& card) {
            ++cardCount;
            for (std::size_t i = 0; i < TextColumns.size(); ++i) {
                if (!memo[i] && card.texts[i] && card.texts[i]->size() > ShortTextLimit &&
                    utf16Length(*card.texts[i]) > ShortTextLimit) {
                    memo[i] = true;
                }
            }
        },
        [&](std::size_t read) { progress.show("reading cards:", read); });
    const auto messages = options.messages ? readMessages(*options.messages) : std::vector<std::string>{};

    using jet::ColumnType;
    // The deck is built beside its target and takes the name only when complete.
    jet::DatabaseWriter writer(options.deck, options.force ? jet::SaveMode::Overwrite : jet::SaveMode::KeepExisting);
    std::vector<jet::ColumnPlan> bookColumns = {
        {"ID", ColumnType::Long, 0, true}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}};
    for (std::size_t i = 0; i < TextColumns.size(); ++i) {
        bookColumns.push_back({TextColumns[i], memo[i] ? ColumnType::Memo : ColumnType::Text, 255});
    }
    // The indexes an Access user gives a word list: the primary key, and Word, not unique, so that
    // words that differ only in letter case can both be cards.
    const auto book =
        writer.addTable({"book", bookColumns, {{"PrimaryKey", "ID", true, true}, {"Word", "Word", false, false}}});
    const auto setting = writer.addTable({"Setting",
                                          {{"BName", ColumnType::Text, 255},
                                           {"CycleTime", ColumnType::Long},
                                           {"NumberCart", ColumnType::Long},
                                           {"CyclePayam", ColumnType::Long}},
                                          {}});
    const auto payam = writer.addTable({"payam", {{"Jomle", ColumnType::Text, 255}}, {}});

    // Cards keep the ID and ltime the list gives them (as `export` writes them); otherwise IDs count
    // on from the highest and ltime is the card's place in the list.
    std::int64_t place = 0;
    forEachWordCard(options.words, [&](WordCard& card) {
        ++place;
        std::vector<jet::Cell> row = {card.id ? jet::Cell{*card.id} : jet::Cell{}, jet::Cell{std::move(card.word)},
                                      jet::Cell{card.ltime.value_or(place)}};
        for (auto& text : card.texts) {
            row.push_back(text ? jet::Cell{std::move(*text)} : jet::Cell{});
        }
        writer.addRow(book, std::move(row));
        if (place % 10000 == 0) {
            progress.show("writing cards:", static_cast<std::size_t>(place));
        }
    });
    writer.addRow(setting, {jet::Cell{name}, jet::Cell{options.cycleTime}, jet::Cell{options.batch},
                            jet::Cell{options.messageCycle}});
    for (const auto& message : messages) {
        writer.addRow(payam, {jet::Cell{message}});
    }
    progress.show("writing the deck ...");
    writer.save();
    progress.show("");
    // Only once the new file is in place: until then the journal may still be needed by the old one.
    if (const auto aside = jet::setAsideJournal(options.deck)) {
        jet::warn(journal + " belonged to the file that was replaced; it was set aside as " + *aside);
    }
    std::printf("Created %s: %zu cards, %zu messages.\n", options.deck.c_str(), cardCount, messages.size());
    return 0;
}

} // namespace varzelun::tools
