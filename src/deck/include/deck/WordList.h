// The word lists that new decks and imports read (DeckCreate.h, DeckImport.h): a UTF-8 CSV whose
// header line names some of the columns Word (required), meaning, synonym, difinition, antonym, ID and
// ltime, without regard to case, as an export writes them (DeckExport.h).
//
//   WordList list = readWordList("words.csv", [](std::size_t cards) { showProgress(cards); });
//   for (const WordCard& card : list.cards) { use(card.line, card.word, card.texts[0]); }
//
// Throws LineError (CsvReader.h) "words.csv, line 7: <what is wrong>" for text that is not UTF-8 or
// holds a NUL character, a header that names an unknown column or one twice, a record with another
// number of fields than the header, an empty word or one longer than 255 characters, an ID that is
// empty, not a whole number from 1 to 2147483647 or given twice, and an ltime that is not a whole
// number of 32 bits; LineError with line 0 for a file that is empty or holds only its header line.
#pragma once

#include "jet/LargeAllocator.h"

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
    std::vector<WordCard> cards;
};

// Reads the whole list; `progress`, when given, is called with the number of cards read so far every
// 10,000 cards. Throws as said above, and varzelun::Error when the file cannot be read.
WordList readWordList(const std::string& path, const std::function<void(std::size_t)>& progress = {});

// Reads the list one card at a time, for lists too long to hold: calls `visit` with each card, in the
// order of the file, and returns the list's header facts (hasId, hasLtime; no cards). Throws as
// readWordList, possibly after some cards were visited.
WordList forEachWordCard(const std::string& path, const std::function<void(WordCard&)>& visit,
                         const std::function<void(std::size_t)>& progress = {});

// As above, over `text`, the list at `path` as readWordListText() gave it: a caller that reads the
// list more than once reads and checks the file once.
WordList forEachWordCard(std::string_view text, const std::string& path, const std::function<void(WordCard&)>& visit,
                         const std::function<void(std::size_t)>& progress = {});
// The whole list at `path`, checked to be UTF-8 without NUL characters; throws as readWordList for
// those and as readWholeFile.
jet::LargeString readWordListText(const std::string& path);

// The whole file; throws varzelun::Error "Cannot read PATH: <reason>".
std::string readWholeFile(const std::string& path);

// UTF-16 code units of valid UTF-8 text: one per code point, two above U+FFFF.
std::size_t utf16Length(std::string_view text);

} // namespace varzelun::deck
