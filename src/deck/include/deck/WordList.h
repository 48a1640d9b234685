// The word lists that new decks and imports read (DeckCreate.h, DeckImport.h), from this program and
// from others, always as UTF-8 text and always read in blocks, so a long list is never held whole:
//
//   - delimited text: fields separated by commas, semicolons or tabs (CsvReader.h's quoting), the
//     separator found from the first lines unless given (ListFormat::separator);
//   - Anki's "Notes in Plain Text" export: delimited text after header lines "#key:value" at the top:
//     #separator: (Comma, Semicolon, Tab, Space, Pipe, Colon or the character itself), #html: (true:
//     the fields are HTML, turned to plain text with its line breaks kept, see below), #columns: (the
//     columns' names, separated as the fields are), and #guid column:, #notetype column:, #deck
//     column: and #tags column: (columns counted from 1 that are not the note's fields and are left
//     out); other keys are read and let be, and later lines starting with '#' are comments;
//   - KWordQuiz's and Parley's .kvtml (versions 1 and 2, through Expat): its entries as records of
//     four columns, the first two languages' texts, the comments and the examples (each joined by line
//     breaks), mapped by default to Word, meaning, difinition and antonym.
//
// Where a column goes (ListFormat::columns, the column map): a first line whose fields name some of
// the card's fields Word, meaning, synonym, difinition, antonym, ID and ltime (without regard to
// case, as an export writes them, DeckExport.h) is the header and says it; without such a line every
// line is a card, its columns taken in the order Word, meaning, synonym, difinition, antonym, unless
// a map is given (a given map also overrides a header, which is then skipped). A line of a list
// without a header may have fewer fields than the map (the rest are empty), or more when those are
// empty.
//
// HTML to plain text: <br> is a line break, <div>, <p>, <li> and <tr> start and end lines, the content
// of <style> and <script> is dropped, every other tag is dropped, and the entities &amp; &lt; &gt;
// &quot; &apos; &nbsp; (a space) and &#N; / &#xH; become their characters.
//
//   WordList list = readWordList("words.csv", {}, [](std::size_t cards) { showProgress(cards); });
//   for (const WordCard& card : list.cards) { use(card.line, card.word, card.texts[0]); }
//
// A line is refused (LineError, CsvReader.h: "words.csv, line 7: <what is wrong>") for text that is
// not UTF-8 or holds a NUL character, a malformed record, a header that names an unknown column or one
// twice, a record of a list with a header with another number of fields than the header (of a list
// without one, with a non-empty field past the map), an empty word or one longer than 255 characters, an ID
// that is empty, not a whole number from 1 to 2147483647 or given twice, and an ltime that is not a
// whole number of 32 bits; the list as a whole (line 0) when it is empty or holds only its header.
#pragma once

#include "deck/CsvReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::deck {

// The text columns of book after Word, in the order a deck defines them.
inline constexpr std::array<const char*, 4> TextColumns = {"meaning", "synonym", "difinition", "antonym"};
// Characters a Text column holds at most; longer values need a Memo column.
inline constexpr std::size_t ShortTextLimit = 255;

// Where a column of a list goes on a card; Skip: nowhere. Meaning to Antonym are TextColumns' order.
enum class CardField { Word, Meaning, Synonym, Difinition, Antonym, Id, Ltime, Skip };
// The column map of a list without a header.
inline constexpr std::array<CardField, 5> DefaultColumns = {CardField::Word, CardField::Meaning, CardField::Synonym,
                                                            CardField::Difinition, CardField::Antonym};
// "Word", "meaning", "synonym", "difinition", "antonym", "ID", "ltime", "-" (Skip).
std::string_view fieldName(CardField field);
// A column map from names separated by commas, as fieldName() gives them without regard to case, "-"
// skipping a column: "Word,meaning,-,synonym". Throws varzelun::Error "unknown column 'x' in the
// column map (the columns are Word, meaning, synonym, difinition, antonym, ID, ltime and - for none)",
// "the column map names synonym twice" and "the column map names no Word".
std::vector<CardField> parseColumns(std::string_view names);

enum class ListKind {
    Guess,     // Kvtml for a name ending in .kvtml or text starting with '<', AnkiText for a first line
               // "#separator:", "#html:", "#columns:" or another of Anki's keys, else Delimited
    Delimited, // comma-, semicolon- or tab-separated text
    AnkiText,  // Anki's "Notes in Plain Text"
    Kvtml,     // KWordQuiz's and Parley's XML
};

// How to read a list; the defaults find everything out.
struct ListFormat {
    ListKind kind = ListKind::Guess;
    // Delimited and AnkiText: the separator; nullopt: Anki's #separator: line, else found from the first
    // lines (the one of tab, semicolon and comma that every line holds equally often, in that order of
    // preference; the most frequent when none does; a comma when the lines hold none). A quote or a
    // line break is refused (varzelun::Error).
    std::optional<char> separator;
    // The column map (see above); nullopt: the header's names, else DefaultColumns (kvtml: Word,
    // meaning, difinition, antonym).
    std::optional<std::vector<CardField>> columns;
};

// What a list was found to be, for a dialog to show it and let the columns be mapped.
struct ListShape {
    ListKind kind = ListKind::Delimited; // never Guess
    char separator = ',';                // of Delimited and AnkiText
    bool html = false;                   // the fields are HTML (Anki's #html:true), turned to plain text
    bool header = false;                 // the first line named the card's fields and is no card
    // The columns' names as the list gives them (a header line, Anki's #columns:, kvtml's languages
    // followed by "comments" and "examples"); empty when it gives none.
    std::vector<std::string> titles;
    std::size_t columns = 0;    // columns of the header or the first card (without Anki's other columns)
    std::vector<CardField> map; // where each column goes, as the cards were read
};

struct WordCard {
    std::size_t line = 0; // where its record starts in the file
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> ltime;
    std::string word;
    std::array<std::optional<std::string>, TextColumns.size()> texts; // nullopt: an empty field
};

struct WordList {
    bool hasId = false;
    bool hasLtime = false;
    ListShape shape;
    std::vector<WordCard> cards;
};

// Reads the whole list; `progress`, when given, is called with the number of cards read so far every
// 10,000 cards. Throws the first refusal as said above, and varzelun::Error when the file cannot be
// read.
WordList readWordList(const std::string& path, const ListFormat& format = {},
                      const std::function<void(std::size_t)>& progress = {});

// Reads the list one card at a time, for lists too long to hold: calls `visit` with each card, in the
// order of the file, and returns the list's facts (hasId, hasLtime, shape; no cards). Throws as
// readWordList, possibly after some cards were visited.
WordList forEachWordCard(const std::string& path, const ListFormat& format, const std::function<void(WordCard&)>& visit,
                         const std::function<void(std::size_t)>& progress = {});
// How far a pass checks the text of the records: all of it, or all but whether it is UTF-8, for a
// second pass over a list a first one checked whose cards go to a writer that refuses texts that are
// not UTF-8 all the same (jet::DatabaseWriter does), should the file have changed in between.
enum class TextCheck { Whole, LeaveUtf8ToWriter };
WordList forEachWordCard(const std::string& path, const ListFormat& format, TextCheck check,
                         const std::function<void(WordCard&)>& visit);

// A line of a list that is refused, with the message the deck tool prints for it,
// "words.csv, line 7: the word is empty". `line` is 0 when the list as a whole is refused (it is
// empty or holds only its header line).
struct RefusedLine {
    std::size_t line = 0;
    std::string reason;
};

// A list as it would be read, changing nothing: for a dialog's preview.
struct ListPreview {
    ListShape shape;
    std::vector<WordCard> rows;       // the first cards as they will land (after the map and HTML)
    std::vector<RefusedLine> refused; // refused lines in the order of the file, the first MaxRefused
    std::size_t cards = 0;            // lines that make a card
    std::size_t refusedLines = 0;     // every refused line, also those past the first MaxRefused
    static constexpr std::size_t MaxRefused = 1000;
};

// Reads the whole list as readWordList() does, but goes on past refused lines, keeping the first
// `rows` cards. A list refused as a whole (line 0) is one refused line. Throws varzelun::Error only
// when the file cannot be read.
ListPreview previewWordList(const std::string& path, const ListFormat& format = {}, std::size_t rows = 20);

// The whole file; throws varzelun::Error "Cannot read PATH: <reason>".
std::string readWholeFile(const std::string& path);

// UTF-16 code units of valid UTF-8 text: one per code point, two above U+FFFF.
std::size_t utf16Length(std::string_view text);

} // namespace varzelun::deck
