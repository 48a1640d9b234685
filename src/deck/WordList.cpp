// Reading the word lists of new decks and imports (WordList.h).
#include "deck/WordList.h"

#include "deck/CsvReader.h"
#include "deck/WholeNumber.h"

#include "jet/Ascii.h"
#include "jet/Error.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>

namespace varzelun::deck {

namespace {

constexpr std::size_t ProgressEvery = 10000;

// Where a field of a record goes.
enum class Target { Word, Id, Ltime, Text };

struct ColumnTarget {
    Target target = Target::Text;
    std::size_t text = 0; // index into TextColumns for Target::Text
};

const std::string KnownColumns = "(the columns are Word, meaning, synonym, difinition, antonym)";

std::vector<ColumnTarget> readHeader(const CsvRecord& header, const std::string& path, WordList& list) {
    const auto at = path + ", line " + std::to_string(header.line) + ": ";
    std::vector<ColumnTarget> targets;
    std::set<std::string> seen;
    for (const auto& field : header.fields) {
        const auto name = jet::lowerAscii(field.value_or(""));
        ColumnTarget target;
        std::string canonical = name;
        if (name == "word") {
            target.target = Target::Word;
            canonical = "Word";
        } else if (name == "id") {
            target.target = Target::Id;
            canonical = "ID";
            list.hasId = true;
        } else if (name == "ltime") {
            target.target = Target::Ltime;
            list.hasLtime = true;
        } else {
            bool known = false;
            for (std::size_t i = 0; i < TextColumns.size(); ++i) {
                if (name == TextColumns[i]) {
                    target.text = i;
                    known = true;
                }
            }
            if (!known) {
                throw LineError(header.line, at + "unknown column '" + field.value_or("") + "' " + KnownColumns);
            }
        }
        if (!seen.insert(name).second) {
            throw LineError(header.line, at + "the column " + canonical + " is named twice");
        }
        targets.push_back(target);
    }
    if (!seen.contains("word")) {
        throw LineError(header.line, at + "the header names no Word column " + KnownColumns);
    }
    return targets;
}

// "words.csv, line 7: ", the start of a message about a line.
std::string lineText(const std::string& path, std::size_t line) {
    return path + ", line " + std::to_string(line) + ": ";
}

std::int64_t wholeNumber(const std::optional<std::string>& field, std::size_t line, const char* column,
                         std::int64_t least, std::int64_t most, const std::string& path) {
    if (!field || field->empty()) {
        throw LineError(line, lineText(path, line) + "the " + column + " is empty");
    }
    const auto value = parseInteger(*field);
    if (!value || *value < least || *value > most) {
        throw LineError(line, lineText(path, line) + "the " + column + " '" + *field + "' is not a whole number from " +
                                  std::to_string(least) + " to " + std::to_string(most));
    }
    return *value;
}

} // namespace

namespace {

// The whole file at `path` in a string of type Text.
template <typename Text> Text readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Text text;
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

} // namespace

std::string readWholeFile(const std::string& path) {
    return readWhole<std::string>(path);
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1u : 0u;
        units += byte >= 0xF0 ? 1u : 0u;
    }
    return units;
}

jet::LargeString readWordListText(const std::string& path) {
    // In large blocks: a long list read into fresh 4 KiB pages costs a first touch of each.
    jet::LargeString text = readWhole<jet::LargeString>(path);
    requireUtf8(text, path);
    requireNoNul(text, path);
    return text;
}

WordList forEachWordCard(const std::string& path, const std::function<void(WordCard&)>& visit,
                         const std::function<void(std::size_t)>& progress) {
    return forEachWordCard(readWordListText(path), path, visit, progress);
}

WordList forEachWordCard(std::string_view text, const std::string& path, const std::function<void(WordCard&)>& visit,
                         const std::function<void(std::size_t)>& progress) {
    CsvReader reader(text, path);
    CsvRecord header;
    if (!reader.next(header)) {
        throw LineError(0, path + " is empty; its first line must name the columns, e.g. Word,meaning");
    }
    WordList list;
    const auto targets = readHeader(header, path, list);

    std::set<std::int64_t> ids;
    std::size_t count = 0;
    // One card for every record, its texts swapped with the record's fields: a card that the visitor
    // leaves as it is costs no memory the next record does not use again.
    WordCard card;
    for (CsvRecord record; reader.next(record);) {
        // Built only for a message: most records need none.
        const auto at = [&] { return lineText(path, record.line); };
        if (record.fields.size() != targets.size()) {
            throw LineError(record.line, at() + "the record has " + std::to_string(record.fields.size()) +
                                             " fields, the header " + std::to_string(targets.size()));
        }
        card.line = record.line;
        card.id.reset();
        card.ltime.reset();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            auto& field = record.fields[i];
            switch (targets[i].target) {
            case Target::Word:
                if (!field || field->find_first_not_of(" \t") == std::string::npos) {
                    throw LineError(record.line, at() + "the word is empty");
                }
                if (utf16Length(*field) > ShortTextLimit) {
                    throw LineError(record.line, at() + "the word is longer than 255 characters");
                }
                card.word.swap(*field);
                break;
            case Target::Id:
                card.id = wholeNumber(field, record.line, "ID", 1, LongHigh, path);
                if (!ids.insert(*card.id).second) {
                    throw LineError(record.line, at() + "the ID " + std::to_string(*card.id) + " is given twice");
                }
                break;
            case Target::Ltime:
                card.ltime = wholeNumber(field, record.line, "ltime", LongLow, LongHigh, path);
                break;
            case Target::Text:
                card.texts[targets[i].text].swap(field);
                break;
            }
        }
        visit(card);
        ++count;
        if (progress && count % ProgressEvery == 0) {
            progress(count);
        }
    }
    if (count == 0) {
        throw LineError(0, path + " holds no cards, only its header line");
    }
    return list;
}

WordList readWordList(const std::string& path, const std::function<void(std::size_t)>& progress) {
    std::vector<WordCard> cards;
    WordList list = forEachWordCard(
        path, [&](WordCard& card) { cards.push_back(std::move(card)); }, progress);
    list.cards = std::move(cards);
    return list;
}

} // namespace varzelun::deck
