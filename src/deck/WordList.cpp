// Reading the word lists of new decks and imports (WordList.h): the list's kind and shape found from
// its start, then its records (CsvReader.h, KvtmlReader.h) made into cards through the column map.
#include "deck/WordList.h"

#include "HtmlText.h"
#include "KvtmlReader.h"

#include "deck/CsvReader.h"
#include "deck/WholeNumber.h"

#include "jet/Ascii.h"
#include "jet/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>

namespace varzelun::deck {

namespace {

constexpr std::size_t ProgressEvery = 10000;

const std::string KnownColumns = "(the columns are Word, meaning, synonym, difinition, antonym)";

// The card field a header names, without regard to case; nullopt for another name.
std::optional<CardField> namedField(std::string_view name) {
    // Skip is not among these, so its "-" is no header name; parseColumns() deals with it itself.
    for (const auto field : {CardField::Word, CardField::Meaning, CardField::Synonym, CardField::Difinition,
                             CardField::Antonym, CardField::Id, CardField::Ltime}) {
        if (jet::equalsIgnoringCase(name, fieldName(field))) {
            return field;
        }
    }
    return std::nullopt;
}

// "words.csv, line 7: ", the start of a message about a line.
std::string lineText(const std::string& path, std::size_t line) {
    return path + ", line " + std::to_string(line) + ": ";
}

// Turns a header into the column map, one entry for each field in order: "word;MEANING" gives
// Word, Meaning. It is strict, since a misspelt name would otherwise lose a column unnoticed; an
// empty field counts as an unknown name.
std::vector<CardField> readHeader(const CsvRecord& header, const std::string& path) {
    const auto at = lineText(path, header.line);
    std::vector<CardField> map;
    std::set<CardField> seen;
    for (const auto& name : header.fields) {
        const auto field = namedField(name.value_or(""));
        if (!field) {
            throw LineError(header.line, at + "unknown column '" + name.value_or("") + "' " + KnownColumns);
        }
        if (!seen.insert(*field).second) {
            throw LineError(header.line, at + "the column " + std::string(fieldName(*field)) + " is named twice");
        }
        map.push_back(*field);
    }
    if (!seen.contains(CardField::Word)) {
        throw LineError(header.line, at + "the header names no Word column " + KnownColumns);
    }
    return map;
}

// Both bounds are inclusive. Every refusal is a LineError, so a caller such as the preview can
// count it and go on with the next record.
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

// The size is compared first: without that, the subtraction would wrap for a text shorter than the
// ending.
bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && jet::equalsIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

// The first lines of `text` (at most 20, and only whole ones unless `complete`), each as the number
// of times every candidate stands outside quotes in it.
char findSeparator(std::string_view text, bool complete) {
    // The order is the preference: among candidates that fit equally well, a tab wins over a
    // semicolon and a semicolon over a comma.
    constexpr std::array<char, 3> Candidates = {'\t', ';', ','};
    std::vector<std::array<std::size_t, 3>> lines;
    std::array<std::size_t, 3> counts{};
    bool quoted = false;
    bool blank = true;
    for (std::size_t at = 0; at < text.size() && lines.size() < 20; ++at) {
        const char c = text[at];
        if (c == '"') {
            // A doubled quote within a quoted field flips this twice and so changes nothing.
            // Separators and line breaks between quotes belong to the field and are not counted.
            quoted = !quoted;
        } else if (c == '\n' && !quoted) {
            // Blank lines are left out, since their zero counts would keep every candidate from
            // being even.
            if (!blank) {
                lines.push_back(counts);
            }
            counts = {};
            blank = true;
            continue;
        } else if (!quoted) {
            for (std::size_t k = 0; k < Candidates.size(); ++k) {
                counts[k] += c == Candidates[k] ? 1u : 0u;
            }
        }
        // A line that holds only a carriage return still counts as blank, so files with CRLF line
        // ends behave like those with LF.
        blank = blank && (c == '\r');
    }
    // The last line has no line break to close it. It is counted only when the text is the whole
    // list; otherwise it may be cut short and its counts too low.
    if (complete && !blank && lines.size() < 20) {
        lines.push_back(counts);
    }
    for (std::size_t k = 0; k < Candidates.size(); ++k) {
        // The best sign of a separator is the same number on every line, and at least one. For
        // "a;b,c" and "d;e" the semicolon stands once in both, the comma once and not at all, so
        // the semicolon is taken.
        const bool even = !lines.empty() && std::all_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line[k] > 0 && line[k] == lines.front()[k];
        });
        if (even) {
            return Candidates[k];
        }
    }
    std::size_t best = 2; // a comma when the lines hold none
    std::size_t bestTotal = 0;
    for (std::size_t k = 0; k < Candidates.size(); ++k) {
        std::size_t total = 0;
        for (const auto& line : lines) {
            total += line[k];
        }
        // No candidate was even, so the most frequent one is taken. The strict comparison leaves a
        // tie with the earlier candidate.
        if (total > bestTotal) {
            best = k;
            bestTotal = total;
        }
    }
    return Candidates[best];
}

// Anki's keys of a header line, "#key:value".
bool isAnkiHeader(std::string_view line) {
    if (!line.starts_with('#')) {
        return false;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // The key lies between the '#' and the colon: in "#separator:tab" the colon is at 10, so 9
    // characters are taken from position 1. Only known keys count, which keeps a comment such as
    // "#note: x" from being read as a header line.
    const std::string key = jet::lowerAscii(std::string(line.substr(1, colon - 1)));
    return key == "separator" || key == "html" || key == "columns" || key == "tags" || key == "deck" ||
           key == "notetype" || key == "guid column" || key == "notetype column" || key == "deck column" ||
           key == "tags column" || key == "if matches";
}

// Takes a separator's name or the character itself. For anything else it gives nullopt, and the
// constructor of Records then finds the separator from the lines.
std::optional<char> ankiSeparator(std::string value) {
    value = jet::lowerAscii(value);
    if (value == "comma") {
        return ',';
    }
    if (value == "semicolon") {
        return ';';
    }
    if (value == "tab") {
        return '\t';
    }
    if (value == "space") {
        return ' ';
    }
    if (value == "pipe") {
        return '|';
    }
    if (value == "colon") {
        return ':';
    }
    if (value.size() == 1 && value != "\"" && value != "\r") {
        return value[0];
    }
    return std::nullopt;
}

// The list being read: its records, one source or the other, with its shape.
class Records {
public:
    // The order matters: the kind decides the reader, Anki's header lines must be taken off before
    // the separator is looked for, and the separator must be known before the column names can be
    // split.
    Records(const std::string& path, const ListFormat& format, TextCheck check) : m_path(path) {
        m_shape.kind = format.kind;
        if (m_shape.kind == ListKind::Guess && endsWithIgnoringCase(path, ".kvtml")) {
            m_shape.kind = ListKind::Kvtml;
        }
        if (m_shape.kind != ListKind::Kvtml) {
            m_csv.emplace(CsvReader::ofFile(path));
            m_csv->checkUtf8(check == TextCheck::Whole);
            const auto start = m_csv->ahead();
            const auto first = start.find_first_not_of(" \t\r\n");
            const auto firstLine = start.substr(0, start.find('\n'));
            if (m_shape.kind == ListKind::Guess) {
                // The first character that is no white space decides: '<' means XML, whatever the
                // file is called. Otherwise the first line shows whether this is Anki's export. A
                // kind given in the format is never overruled.
                m_shape.kind = first != std::string_view::npos && start[first] == '<' ? ListKind::Kvtml
                               : isAnkiHeader(firstLine)                              ? ListKind::AnkiText
                                                                                      : ListKind::Delimited;
            }
        }
        if (m_shape.kind == ListKind::Kvtml) {
            // The CSV reader was opened only to look at the start. From here on next() goes by
            // m_kvtml alone.
            m_csv.reset();
            m_kvtml = std::make_unique<KvtmlReader>(path);
            return;
        }
        std::optional<char> separator = format.separator;
        std::optional<std::string> columns;
        if (m_shape.kind == ListKind::AnkiText) {
            std::string line;
            // Looks at the coming line without taking it, so the first line that is no header line
            // remains for the records.
            const auto nextIsHeader = [this] {
                const auto start = m_csv->ahead();
                return isAnkiHeader(start.substr(0, start.find('\n')));
            };
            while (nextIsHeader() && m_csv->nextLine(line)) {
                const auto colon = line.find(':');
                const std::string key = jet::lowerAscii(line.substr(1, colon - 1));
                const std::string value = line.substr(colon + 1);
                // A separator from the caller wins over the file's own.
                if (key == "separator" && !format.separator) {
                    separator = ankiSeparator(value);
                } else if (key == "html") {
                    m_shape.html = jet::lowerAscii(value) == "true";
                } else if (key == "columns") {
                    columns = value;
                } else if (key.ends_with(" column")) {
                    const auto number = parseInteger(value);
                    // Anki counts columns from 1: "#tags column:3" makes m_dropped {false, false,
                    // true}. The upper bound keeps a wild number in the file from asking for a
                    // huge vector, and the max() keeps a smaller number from cutting off columns
                    // marked before.
                    if (number && *number >= 1 && *number <= 1000) {
                        m_dropped.resize(std::max(m_dropped.size(), static_cast<std::size_t>(*number)));
                        m_dropped[static_cast<std::size_t>(*number - 1)] = true;
                    }
                }
            }
        }
        // Anki's header lines are already taken, so only the lines of the records themselves are
        // counted.
        if (!separator) {
            const auto start = m_csv->ahead();
            separator = findSeparator(start, m_csv->aheadIsAll());
        }
        // Checked here because the separator may come from the caller as well as from the file;
        // with one of these, fields and records could not be told apart.
        if (*separator == '"' || *separator == '\n' || *separator == '\r') {
            throw Error(path + ": the fields of a word list cannot be separated by a quote or a line break");
        }
        m_shape.separator = *separator;
        m_csv->setSeparator(*separator);
        if (columns) {
            // The names are split only now because "#separator" may stand below "#columns" in the
            // file. The dropped columns are left out here too, so that each title stands at the
            // index its field has in the records.
            CsvReader names(*columns, path, *separator);
            CsvRecord record;
            if (names.next(record)) {
                drop(record);
                for (const auto& name : record.fields) {
                    m_shape.titles.push_back(name.value_or(""));
                }
            }
        }
    }

    // Not const, because walkList() fills in the titles, the header flag and the map once it has
    // seen the first record.
    ListShape& shape() { return m_shape; }
    // Only for a list of kind Kvtml; for the others there is no such reader.
    const std::vector<std::string>& kvtmlTitles() const { return m_kvtml->titles(); }

    // The next record, Anki's other columns left out and HTML made plain text.
    bool next(CsvRecord& record) {
        while (true) {
            if (m_kvtml) {
                return m_kvtml->next(record);
            }
            if (!m_csv->next(record)) {
                return false;
            }
            // Anki's comment lines.
            if (m_shape.kind == ListKind::AnkiText && !record.fields.empty() && record.fields[0] &&
                record.fields[0]->starts_with('#')) {
                continue;
            }
            drop(record);
            if (m_shape.html) {
                for (auto& field : record.fields) {
                    if (field) {
                        // Done after the record is split, so a separator or line break that comes
                        // out of an entity or a <br> stays within its field. A field that held
                        // nothing but tags becomes an empty string, not nullopt.
                        field = plainTextOfHtml(*field);
                    }
                }
            }
            return true;
        }
    }

private:
    // Closes the gaps in place: with columns 1 and 3 dropped, the fields a, b, c, d become b, d.
    // Fields beyond the end of m_dropped are kept, and a record shorter than it is no problem.
    void drop(CsvRecord& record) const {
        if (m_dropped.empty()) {
            return;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            if (i >= m_dropped.size() || !m_dropped[i]) {
                // Until the first dropped column both indexes are the same, and a string must not
                // be moved onto itself.
                if (kept != i) {
                    record.fields[kept] = std::move(record.fields[i]);
                }
                ++kept;
            }
        }
        record.fields.resize(kept);
    }

    std::string m_path;
    ListShape m_shape;
    std::optional<CsvReader> m_csv;
    std::unique_ptr<KvtmlReader> m_kvtml;
    std::vector<bool> m_dropped; // Anki's guid, notetype, deck and tags columns
};

// Goes through the list, calling `visit` with each card and `refused` with each refusal: the first
// refusal ends the walk when `refused` returns false, or when it is a refusal of the list's shape (its
// header, its XML). Returns the list's facts.
// Refusals and failures throw; `list` holds what was found out until then.
void walkList(const std::string& path, const ListFormat& format, const std::function<void(WordCard&)>& visit,
              const std::function<bool(const LineError&)>& refused, const std::function<void(std::size_t)>& progress,
              WordList& list, TextCheck check = TextCheck::Whole) {
    Records records(path, format, check);
    ListShape& shape = records.shape();
    // Set early, so that a caller who catches a refusal of the first record still has the kind and
    // the separator.
    list.shape = shape;
    CsvRecord record;
    bool have = false;
    // The first record: the header, or the first card.
    while (!have) {
        // A refused record sends the loop round for another one, if `refused` allows it; a record
        // or the end of the list leaves it.
        try {
            have = records.next(record);
            break;
        } catch (const LineError& error) {
            if (!refused(error)) {
                throw;
            }
        }
    }
    if (!have) {
        list.shape = shape;
        throw LineError(0, path + " is empty; it holds no cards");
    }
    std::vector<CardField> map;
    if (shape.kind == ListKind::Kvtml) {
        // The titles can be asked for only now: the XML reader learns them while it parses towards
        // its first entry.
        shape.titles = records.kvtmlTitles();
        map = format.columns.value_or(
            std::vector<CardField>{CardField::Word, CardField::Meaning, CardField::Difinition, CardField::Antonym});
    } else {
        // One field that names a card's column is enough to make the first record a header. So
        // "word,colour" is refused by readHeader() for its second name instead of becoming a card.
        // Where Anki's "#columns" gave the titles, the first record is a card in any case.
        const bool names = std::any_of(record.fields.begin(), record.fields.end(),
                                       [](const auto& field) { return field && namedField(*field); });
        if (names && shape.titles.empty()) {
            shape.header = true;
            for (const auto& field : record.fields) {
                shape.titles.push_back(field.value_or(""));
            }
            // A column map from the caller replaces the header's meaning but not its place: the
            // line is still passed over and its names kept as titles. Clearing `have` makes the
            // loop below read the first card.
            map = format.columns ? *format.columns : readHeader(record, path);
            have = false;
        } else if (format.columns) {
            map = *format.columns;
        } else if (std::any_of(shape.titles.begin(), shape.titles.end(),
                               [](const std::string& title) { return namedField(title).has_value(); })) {
            // Anki's #columns: naming the card's fields; other names are no field of a card.
            for (const auto& title : shape.titles) {
                map.push_back(namedField(title).value_or(CardField::Skip));
            }
        } else {
            map.assign(DefaultColumns.begin(), DefaultColumns.end());
        }
    }
    // The width of the list as it stands in the file, which may differ from the length of the map.
    shape.columns = shape.header ? shape.titles.size() : record.fields.size();
    shape.map = map;
    list.hasId = std::find(map.begin(), map.end(), CardField::Id) != map.end();
    list.hasLtime = std::find(map.begin(), map.end(), CardField::Ltime) != map.end();
    list.shape = shape;

    // The IDs met so far, over the whole list, so that a second use is found however far apart the
    // two records are.
    std::set<std::int64_t> ids;
    std::size_t count = 0;
    // One card for every record, its texts swapped with the record's fields: a card that the visitor
    // leaves as it is costs no memory the next record does not use again.
    WordCard card;
    // Fills `card` from `record`, or throws LineError when the record makes no card.
    const auto makeCard = [&] {
        // Built only for a message: most records need none.
        const auto at = [&] { return lineText(path, record.line); };
        // A list without a header may leave out trailing fields, or leave those past the map empty.
        const bool fits =
            shape.header
                ? record.fields.size() == map.size()
                : std::all_of(record.fields.begin() + static_cast<long>(std::min(map.size(), record.fields.size())),
                              record.fields.end(), [](const auto& field) { return !field; });
        // Under a header of three columns, a record of two or four fields is refused. Without a
        // header, a map of five takes a record of two, and also one of seven if its last two
        // fields are null.
        if (!fits) {
            throw LineError(record.line, at() + "the record has " + std::to_string(record.fields.size()) +
                                             (shape.header ? " fields, the header " : " fields, the column map ") +
                                             std::to_string(map.size()));
        }
        // Everything is cleared first: the card still holds the last record's values, or whatever
        // a visitor that moved from it left behind.
        card.line = record.line;
        card.id.reset();
        card.ltime.reset();
        card.word.clear();
        for (auto& text : card.texts) {
            text.reset();
        }
        bool word = false;
        // The shorter of the two lengths: trailing fields may be left out, and those past the map
        // are known to be null.
        for (std::size_t i = 0; i < std::min(record.fields.size(), map.size()); ++i) {
            auto& field = record.fields[i];
            switch (map[i]) {
            case CardField::Word:
                // Spaces and tabs alone make no word, but a word with spaces around it is taken as
                // it is.
                if (!field || field->find_first_not_of(" \t") == std::string::npos) {
                    throw LineError(record.line, at() + "the word is empty");
                }
                // The limit counts UTF-16 units, not bytes: a word of 200 Cyrillic letters takes
                // 400 bytes and still fits.
                if (utf16Length(*field) > ShortTextLimit) {
                    throw LineError(record.line, at() + "the word is longer than 255 characters");
                }
                card.word.swap(*field);
                word = true;
                break;
            case CardField::Id:
                card.id = wholeNumber(field, record.line, "ID", 1, LongHigh, path);
                if (!ids.insert(*card.id).second) {
                    throw LineError(record.line, at() + "the ID " + std::to_string(*card.id) + " is given twice");
                }
                break;
            case CardField::Ltime:
                card.ltime = wholeNumber(field, record.line, "ltime", LongLow, LongHigh, path);
                break;
            case CardField::Skip:
                break;
            default:
                // The text fields follow Word in the enumeration, so the value less one is the
                // index into the card's texts, as fieldName() also relies on.
                card.texts[static_cast<std::size_t>(map[i]) - 1].swap(field);
                break;
            }
        }
        // Reached when the record ends before the Word column, for instance one field under the
        // map Meaning, Word.
        if (!word) {
            throw LineError(record.line, at() + "the word is empty");
        }
    };
    // On the first pass `have` may be true: the first record is then a card already read, and
    // reading again would lose it.
    while (true) {
        try {
            if (!have && !records.next(record)) {
                break;
            }
            // Cleared before makeCard(), so that a record which is refused is not tried again.
            have = false;
            makeCard();
        } catch (const LineError& error) {
            have = false;
            // After a refusal that the caller accepts, reading goes on with the next record.
            // Broken XML ends the loop here, since its reader then returns false.
            if (!refused(error)) {
                throw;
            }
            continue;
        }
        // Outside the try block, so an error thrown by the visitor goes straight to the caller and
        // is not taken for a refused record.
        visit(card);
        ++count;
        if (progress && count % ProgressEvery == 0) {
            progress(count);
        }
    }
    // These two are thrown without asking `refused`: they concern the list as a whole, and there
    // is nothing left to go on with.
    if (count == 0 && shape.header) {
        throw LineError(0, path + " holds no cards, only its header line");
    }
    if (count == 0) {
        throw LineError(0, path + " is empty; it holds no cards");
    }
}

} // namespace

std::string_view fieldName(CardField field) {
    switch (field) {
    case CardField::Word:
        return "Word";
    case CardField::Meaning:
    case CardField::Synonym:
    case CardField::Difinition:
    case CardField::Antonym:
        // TextColumns is in the order of the enumeration from Meaning on, hence the value less
        // one.
        return TextColumns[static_cast<std::size_t>(field) - 1];
    case CardField::Id:
        return "ID";
    case CardField::Ltime:
        return "ltime";
    case CardField::Skip:
        break;
    }
    return "-";
}

// Reads a column map such as "Word, -, meaning" into Word, Skip, Meaning. Only "-" may stand more
// than once. An empty name, as in "Word,,meaning", is refused as unknown. The errors are plain
// Error, not LineError, because the map comes from the caller and has no line in the list.
std::vector<CardField> parseColumns(std::string_view names) {
    std::vector<CardField> map;
    std::set<CardField> seen;
    std::size_t at = 0;
    while (true) {
        const auto comma = names.find(',', at);
        auto name = names.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (name == "-") {
            map.push_back(CardField::Skip);
        } else {
            const auto field = namedField(name);
            if (!field) {
                throw Error("unknown column '" + std::string(name) +
                            "' in the column map (the columns are Word, meaning, synonym, difinition, antonym, ID, "
                            "ltime and - for none)");
            }
            if (!seen.insert(*field).second) {
                throw Error("the column map names " + std::string(fieldName(*field)) + " twice");
            }
            map.push_back(*field);
        }
        // Tested after the name is handled, so the part behind the last comma is read too, and a
        // trailing comma leaves an empty name that is refused.
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 1;
    }
    if (!seen.contains(CardField::Word)) {
        throw Error("the column map names no Word");
    }
    return map;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        in.seekg(0, std::ios::end);
        const auto size = in.tellg();
        in.seekg(0, std::ios::beg);
        // tellg() gives -1 on failure, which must not become a size.
        if (size >= 0) {
            text.resize(static_cast<std::size_t>(size));
            in.read(text.data(), size);
        }
    }
    // One check for every step: a failed open, a failed seek and a read that brought fewer bytes
    // than the size all leave the stream in a failed state.
    if (!in) {
        throw Error("Cannot read " + path + ": " + std::strerror(errno));
    }
    return text;
}

// Counts without decoding: each byte that does not continue a character is one unit, and a lead
// byte from 0xF0 on adds a second, for the surrogate pair. A text of one, two and four-byte
// characters, one of each, gives 1 + 1 + 2 = 4.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1u : 0u;
        units += byte >= 0xF0 ? 1u : 0u;
    }
    return units;
}

// Refusing to go on makes the first bad record throw. The cards before it have been visited by
// then, so a caller that stores them as they come must be ready to undo that.
WordList forEachWordCard(const std::string& path, const ListFormat& format, const std::function<void(WordCard&)>& visit,
                         const std::function<void(std::size_t)>& progress) {
    WordList list;
    walkList(
        path, format, visit, [](const LineError&) { return false; }, progress, list);
    return list;
}

WordList forEachWordCard(const std::string& path, const ListFormat& format, TextCheck check,
                         const std::function<void(WordCard&)>& visit) {
    WordList list;
    walkList(
        path, format, visit, [](const LineError&) { return false; }, {}, list, check);
    return list;
}

WordList readWordList(const std::string& path, const ListFormat& format,
                      const std::function<void(std::size_t)>& progress) {
    std::vector<WordCard> cards;
    // Moving from the card is allowed, since the walk clears and refills it for each record. The
    // cards are gathered apart because `list` gets its value only when the walk is over.
    WordList list = forEachWordCard(
        path, format, [&](WordCard& card) { cards.push_back(std::move(card)); }, progress);
    list.cards = std::move(cards);
    return list;
}

// Walks the whole list, not only its first rows, so that the counts of cards and refusals hold for
// all of it.
ListPreview previewWordList(const std::string& path, const ListFormat& format, std::size_t rows) {
    ListPreview preview;
    const auto refuse = [&preview](const LineError& error) {
        ++preview.refusedLines;
        // Every refusal is counted, but only the first MaxRefused are kept with their messages, so
        // a file that is wrong throughout does not fill memory.
        if (preview.refused.size() < ListPreview::MaxRefused) {
            preview.refused.push_back({error.line(), error.what()});
        }
    };
    WordList list;
    try {
        walkList(
            path, format,
            [&](WordCard& card) {
                ++preview.cards;
                if (preview.rows.size() < rows) {
                    preview.rows.push_back(card);
                }
            },
            [&](const LineError& error) {
                refuse(error);
                return true;
            },
            {}, list);
    } catch (const LineError& error) {
        // The list as a whole, or its shape (its header, its XML): nothing after it is read.
        refuse(error);
    }
    // Taken after the catch: the walk stores the shape as it learns it, so a list refused at its
    // header still shows its kind and separator.
    preview.shape = list.shape;
    return preview;
}

} // namespace varzelun::deck
