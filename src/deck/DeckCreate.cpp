// New card databases (DeckCreate.h).
#include "deck/DeckCreate.h"

#include "deck/Cancelled.h"
#include "deck/CsvReader.h"
#include "deck/WordList.h"
#include "jet/File.h"
#include "jet/Platform.h"
#include "jet/Warnings.h"
#include "jet/Writer.h"
#include "jet/WriterText.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace varzelun::deck {

namespace {

constexpr std::size_t ProgressEvery = 10000;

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
            throw LineError(lineNumber, path + ", line " + std::to_string(lineNumber) +
                                            ": the message is longer than 255 characters");
        }
        messages.push_back(std::move(line));
    }
    return messages;
}

void requireRange(const char* what, std::int64_t value, std::int64_t least, std::int64_t most) {
    if (value < least || value > most) {
        throw Error(std::string("the ") + what + " must be a whole number from " + std::to_string(least) + " to " +
                    std::to_string(most) + ", not " + std::to_string(value));
    }
}

bool exists(const std::string& path) {
    return jet::platform::exists(path);
}

// A new deck's file being written, with its three tables.
struct Book {
    jet::DatabaseWriter writer;
    std::size_t book = 0;
    std::size_t setting = 0;
    std::size_t payam = 0;

    // Cards keep the ID and ltime the list gives them (as an export writes them); otherwise IDs count
    // on from the highest and ltime is the card's place in the list.
    void add(WordCard& card, std::size_t place) {
        std::vector<jet::Cell> row;
        row.reserve(3 + card.texts.size());
        row.push_back(card.id ? jet::Cell{*card.id} : jet::Cell{});
        row.push_back(jet::Cell{std::move(card.word)});
        row.push_back(jet::Cell{card.ltime.value_or(static_cast<std::int64_t>(place))});
        for (auto& text : card.texts) {
            row.push_back(text ? jet::Cell{std::move(*text)} : jet::Cell{});
        }
        writer.addRow(book, std::move(row), jet::RowTexts::Checked);
    }
};

// The deck is built beside its target and takes the name only when complete; a writer dropped
// before save() (a failure, a cancel, a text column that must become Memo) throws its file away.
std::optional<Book> startBook(const NewDeck& deck, const std::array<bool, TextColumns.size()>& memo) {
    using jet::ColumnType;
    std::optional<Book> made;
    made.emplace(
        Book{jet::DatabaseWriter(deck.path, deck.replace ? jet::SaveMode::Overwrite : jet::SaveMode::KeepExisting)});
    jet::DatabaseWriter& writer = made->writer;
    std::vector<jet::ColumnPlan> bookColumns = {
        {"ID", ColumnType::Long, 0, true}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}};
    for (std::size_t i = 0; i < TextColumns.size(); ++i) {
        bookColumns.push_back({TextColumns[i], memo[i] ? ColumnType::Memo : ColumnType::Text, 255});
    }
    // The indexes an Access user gives a word list: the primary key, and Word, not unique, so that
    // words that differ only in letter case can both be cards.
    made->book =
        writer.addTable({"book", bookColumns, {{"PrimaryKey", "ID", true, true}, {"Word", "Word", false, false}}});
    made->setting = writer.addTable({"Setting",
                                     {{"BName", ColumnType::Text, 255},
                                      {"CycleTime", ColumnType::Long},
                                      {"NumberCart", ColumnType::Long},
                                      {"CyclePayam", ColumnType::Long}},
                                     {}});
    made->payam = writer.addTable({"payam", {{"Jomle", ColumnType::Text, 255}}, {}});
    return made;
}

} // namespace

std::string defaultDeckName(const std::string& path) {
    const auto slash = path.rfind('/');
    auto name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

CreatedDeck createDeck(const NewDeck& deck, const CreateProgress& progress) {
    const auto report = [&progress, &deck](CreateStage stage, std::size_t done, std::size_t total) {
        if (progress && !progress(stage, done, total)) {
            throw Cancelled(deck.path + ": cancelled; no deck was made");
        }
    };
    if (!deck.replace && exists(deck.path)) {
        throw DeckExistsError(DeckExistsError::Kind::File, deck.path, deck.path + " already exists");
    }
    // A journal of an interrupted change beside the deck would otherwise stay there for the new file.
    const std::string journal = deck.path + "-journal";
    if (!deck.replace && exists(journal)) {
        throw DeckExistsError(DeckExistsError::Kind::Journal, journal,
                              journal + ": the journal of an interrupted change lies beside the deck");
    }
    const DeckSettings& settings = deck.settings;
    const std::string name = settings.name.value_or(defaultDeckName(deck.path));
    const auto nameUnits = jet::utf8ToUtf16(name);
    if (!nameUnits || nameUnits->size() > ShortTextLimit) {
        throw Error("the deck's name must be UTF-8 text of at most 255 characters");
    }
    requireRange("cycle time", settings.cycleTime, 0, MaxPeriodMinutes);
    requireRange("number of cards a batch", settings.batch, 1, MaxBatch);
    requireRange("message cycle", settings.messageCycle, 0, MaxPeriodMinutes);

    const auto messages = deck.messages ? readMessages(*deck.messages) : std::vector<std::string>{};

    // The list is read in blocks and one card at a time, so that neither it nor its cards are ever
    // held whole, and each card is written as it is read, into text columns of type Text. Should a
    // text not fit one, the file made so far is thrown away, the rest of the list is only read to find
    // every column that needs Memo, and the list is read again into a file with those columns.
    std::size_t cardCount = 0;
    std::array<bool, TextColumns.size()> memo{};
    std::optional<Book> made = startBook(deck, memo);
    const auto needsMemo = [&memo](const WordCard& card) {
        bool found = false;
        for (std::size_t i = 0; i < TextColumns.size(); ++i) {
            if (!memo[i] && card.texts[i] && card.texts[i]->size() > ShortTextLimit &&
                utf16Length(*card.texts[i]) > ShortTextLimit) {
                memo[i] = true;
                found = true;
            }
        }
        return found;
    };
    if (deck.words) {
        forEachWordCard(*deck.words, deck.wordsFormat, [&](WordCard& card) {
            ++cardCount;
            if (needsMemo(card)) {
                made.reset();
            }
            if (made) {
                made->add(card, cardCount);
                if (cardCount % ProgressEvery == 0) {
                    report(CreateStage::WritingCards, cardCount, 0);
                }
            } else if (cardCount % ProgressEvery == 0) {
                report(CreateStage::ReadingCards, cardCount, 0);
            }
        });
    }
    if (!made) {
        made = startBook(deck, memo);
        std::size_t place = 0;
        // The first pass checked the text; the writer's encoder refuses what is not UTF-8 should the
        // list have changed since.
        forEachWordCard(*deck.words, deck.wordsFormat, TextCheck::LeaveUtf8ToWriter, [&](WordCard& card) {
            made->add(card, ++place);
            if (place % ProgressEvery == 0) {
                report(CreateStage::WritingCards, place, cardCount);
            }
        });
    }
    jet::DatabaseWriter& writer = made->writer;
    const auto setting = made->setting;
    const auto payam = made->payam;
    writer.addRow(setting, {jet::Cell{name}, jet::Cell{settings.cycleTime}, jet::Cell{settings.batch},
                            jet::Cell{settings.messageCycle}});
    for (const auto& message : messages) {
        writer.addRow(payam, {jet::Cell{message}});
    }
    report(CreateStage::Saving, cardCount, cardCount);
    writer.save();
    // Only once the new file is in place: until then the journal may still be needed by the old one.
    if (const auto aside = jet::setAsideJournal(deck.path)) {
        jet::warn(journal + " belonged to the file that was replaced; it was set aside as " + *aside);
    }
    return {cardCount, messages.size()};
}

} // namespace varzelun::deck
