// varzelun-deck create DECK.mdb --from WORDS.csv [--name NAME] [--cycle-time MINUTES] [--batch N]
//                    [--message-cycle MINUTES] [--messages MESSAGES.txt] [--force]
//
// Makes a new card database from a UTF-8 word list. The CSV's header line names some of the columns
// Word (required), meaning, synonym, difinition, antonym, without regard to case; ID and ltime (as
// `export` writes them) are ignored. The deck gets
//   book:    ID (AutoNumber, primary key), Word, ltime = 1, 2, 3 ... in the order of the file, and the
//            four text columns (Memo where some value is longer than 255 characters);
//   Setting: one row BName (default: the deck's file name without folder and extension), CycleTime
//            (20), NumberCart (5), CyclePayam (45);
//   payam:   Jomle, one row per non-empty line of MESSAGES.txt.
// Nothing is written unless all input is good; the deck appears under its name only when complete.
#include "Commands.h"
#include "CsvReader.h"
#include "ToolSupport.h"

#include "jet/Ascii.h"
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

constexpr std::size_t ShortTextLimit = 255;
constexpr std::size_t ProgressEvery = 10000;
// Timer intervals are minutes x 60000 in an unsigned 32-bit count of milliseconds.
constexpr std::int64_t MaxBatch = 1000000;

// The text columns of book after Word, in the order the deck defines them.
constexpr std::array<const char*, 4> TextColumns = {"meaning", "synonym", "difinition", "antonym"};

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

struct Card {
    std::string word;
    std::array<std::optional<std::string>, TextColumns.size()> texts;
};

std::int64_t integerOption(const std::string& option, const std::string& text, std::int64_t least, std::int64_t most) {
    const auto value = parseInteger(text);
    if (!value || *value < least || *value > most) {
        throw UsageError(option + " takes a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not '" + text + "'");
    }
    return *value;
}

Options parseOptions(const Arguments& arguments) {
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> value;
        if (option.starts_with("--") && option.find('=') != std::string::npos) {
            value = option.substr(option.find('=') + 1);
            option = option.substr(0, option.find('='));
        }
        const auto takeValue = [&]() -> std::string {
            if (value) {
                return *value;
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError(option + " needs a value");
            }
            return arguments[++i];
        };
        if (option == "--from") {
            options.words = takeValue();
        } else if (option == "--name") {
            options.name = takeValue();
        } else if (option == "--messages") {
            options.messages = takeValue();
        } else if (option == "--cycle-time") {
            options.cycleTime = integerOption(option, takeValue(), 0, review::MaxPeriodMinutes);
        } else if (option == "--batch") {
            options.batch = integerOption(option, takeValue(), 1, MaxBatch);
        } else if (option == "--message-cycle") {
            options.messageCycle = integerOption(option, takeValue(), 0, review::MaxPeriodMinutes);
        } else if (option == "--force" && !value) {
            options.force = true;
        } else if (option.starts_with("-") && option != "-") {
            throw UsageError("unknown option " + option);
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) {
        throw UsageError(positional.empty() ? "missing the deck's file name" : "more than one deck file named");
    }
    if (options.words.empty()) {
        throw UsageError("missing --from WORDS.csv");
    }
    options.deck = positional.front();
    return options;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        in.seekg(0, std::ios::end);
        const auto size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size >= 0) {
            text.resize(static_cast<std::size_t>(size));
            in.read(text.data(), size);
        }
    }
    if (!in) {
        throw Error("Cannot read " + path + ": " + std::strerror(errno));
    }
    return text;
}

// UTF-16 code units of valid UTF-8 text: one per code point, two above U+FFFF.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1u : 0u;
        units += byte >= 0xF0 ? 1u : 0u;
    }
    return units;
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

std::vector<Card> readCards(const std::string& path, Progress& progress) {
    const std::string text = readFile(path);
    requireUtf8(text, path);
    CsvReader reader(text, path);
    CsvRecord header;
    if (!reader.next(header)) {
        throw Error(path + " is empty; its first line must name the columns, e.g. Word,meaning");
    }
    // Where each field of a record goes: -1 Word, 0..3 a text column, -2 ignored.
    std::vector<int> target;
    bool hasWord = false;
    std::array<bool, TextColumns.size()> seen{};
    for (const auto& field : header.fields) {
        const auto name = jet::lowerAscii(field.value_or(""));
        int where = -3;
        if (name == "word") {
            where = hasWord ? -3 : -1;
            if (hasWord) {
                throw Error(path + ", line " + std::to_string(header.line) + ": the column Word is named twice");
            }
            hasWord = true;
        } else if (name == "id" || name == "ltime") {
            where = -2;
        } else {
            for (std::size_t i = 0; i < TextColumns.size(); ++i) {
                if (name == TextColumns[i]) {
                    if (std::exchange(seen[i], true)) {
                        throw Error(path + ", line " + std::to_string(header.line) + ": the column " + TextColumns[i] +
                                    " is named twice");
                    }
                    where = static_cast<int>(i);
                }
            }
        }
        if (where == -3) {
            throw Error(path + ", line " + std::to_string(header.line) + ": unknown column '" + field.value_or("") +
                        "' (the columns are Word, meaning, synonym, difinition, antonym)");
        }
        target.push_back(where);
    }
    if (!hasWord) {
        throw Error(path + ", line " + std::to_string(header.line) +
                    ": the header names no Word column (the columns are Word, meaning, synonym, difinition, antonym)");
    }

    std::vector<Card> cards;
    for (CsvRecord record; reader.next(record);) {
        const auto at = path + ", line " + std::to_string(record.line) + ": ";
        if (record.fields.size() != target.size()) {
            throw Error(at + "the record has " + std::to_string(record.fields.size()) + " fields, the header " +
                        std::to_string(target.size()));
        }
        Card card;
        for (std::size_t i = 0; i < target.size(); ++i) {
            auto& field = record.fields[i];
            if (target[i] == -1) {
                if (!field || field->find_first_not_of(" \t") == std::string::npos) {
                    throw Error(at + "the word is empty");
                }
                if (utf16Length(*field) > ShortTextLimit) {
                    throw Error(at + "the word is longer than 255 characters");
                }
                card.word = std::move(*field);
            } else if (target[i] >= 0) {
                card.texts[static_cast<std::size_t>(target[i])] = std::move(field);
            }
        }
        cards.push_back(std::move(card));
        if (cards.size() % ProgressEvery == 0) {
            progress.show("reading cards:", cards.size());
        }
    }
    if (cards.empty()) {
        throw Error(path + " holds no cards, only its header line");
    }
    return cards;
}

std::vector<std::string> readMessages(const std::string& path) {
    const std::string text = readFile(path);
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
    const Options options = parseOptions(arguments);
    if (!options.force && ::access(options.deck.c_str(), F_OK) == 0) {
        throw Error(options.deck + " already exists; add --force to replace it");
    }
    const std::string name = options.name.value_or(defaultName(options.deck));
    const auto nameUnits = jet::utf8ToUtf16(name);
    if (!nameUnits || nameUnits->size() > ShortTextLimit) {
        throw UsageError("--name takes UTF-8 text of at most 255 characters");
    }

    Progress progress;
    auto cards = readCards(options.words, progress);
    const auto messages = options.messages ? readMessages(*options.messages) : std::vector<std::string>{};

    // A text column becomes Memo when some card's value does not fit a Text column.
    std::array<bool, TextColumns.size()> memo{};
    for (const auto& card : cards) {
        for (std::size_t i = 0; i < TextColumns.size(); ++i) {
            if (!memo[i] && card.texts[i] && card.texts[i]->size() > ShortTextLimit &&
                utf16Length(*card.texts[i]) > ShortTextLimit) {
                memo[i] = true;
            }
        }
    }

    using jet::ColumnType;
    jet::DatabaseWriter writer;
    std::vector<jet::ColumnPlan> bookColumns = {
        {"ID", ColumnType::Long, 0, true}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}};
    for (std::size_t i = 0; i < TextColumns.size(); ++i) {
        bookColumns.push_back({TextColumns[i], memo[i] ? ColumnType::Memo : ColumnType::Text, 255});
    }
    const auto book = writer.addTable({"book", bookColumns, {{"PrimaryKey", "ID", true, true}}});
    const auto setting = writer.addTable({"Setting",
                                          {{"BName", ColumnType::Text, 255},
                                           {"CycleTime", ColumnType::Long},
                                           {"NumberCart", ColumnType::Long},
                                           {"CyclePayam", ColumnType::Long}},
                                          {}});
    const auto payam = writer.addTable({"payam", {{"Jomle", ColumnType::Text, 255}}, {}});

    std::int64_t ltime = 0;
    for (auto& card : cards) {
        std::vector<jet::Cell> row = {jet::Cell{}, jet::Cell{std::move(card.word)}, jet::Cell{++ltime}};
        for (auto& text : card.texts) {
            row.push_back(text ? jet::Cell{std::move(*text)} : jet::Cell{});
        }
        writer.addRow(book, std::move(row));
    }
    writer.addRow(setting, {jet::Cell{name}, jet::Cell{options.cycleTime}, jet::Cell{options.batch},
                            jet::Cell{options.messageCycle}});
    for (const auto& message : messages) {
        writer.addRow(payam, {jet::Cell{message}});
    }
    progress.show("writing the deck ...");
    writer.save(options.deck, options.force ? jet::SaveMode::Overwrite : jet::SaveMode::KeepExisting);
    progress.show("");
    std::printf("Created %s: %zu cards, %zu messages.\n", options.deck.c_str(), cards.size(), messages.size());
    return 0;
}

} // namespace varzelun::tools
