// New card databases, as `varzelun-deck create` and the desktop program's "New card database" make
// them: book from an optional word list (WordList.h), one Setting row and the short messages of an
// optional text file, written beside the target and put under its name only when complete.
//
//   deck::NewDeck deck;
//   deck.path = "deck.mdb";
//   deck.words = "words.csv";                    // or nullopt: a deck without cards
//   deck.settings.batch = 10;                    // the others keep create's defaults
//   const auto made = deck::createDeck(deck, [](deck::CreateStage, std::size_t done, std::size_t total) {
//       return true;                             // false cancels
//   });
//   // made.cards, made.messages
//
// The deck gets
//   book:    ID (AutoNumber, primary key; the list's IDs when it has them), Word (indexed, not
//            unique), ltime (the list's when it has them, else 1, 2, 3 ... in the order of the file),
//            and the four text columns (Memo where some value is longer than 255 characters);
//   Setting: one row BName (DeckSettings::name, by default the deck's file name without folder and
//            extension), CycleTime, NumberCart, CyclePayam (DeckSettings);
//   payam:   Jomle, one row per non-empty line of the messages file.
//
// Throws DeckExistsError when the file, or the journal of an interrupted change beside it, exists
// and `replace` is not set; Cancelled when the progress callback returns false (no file is made and
// an existing one is left alone); varzelun::Error for settings outside their ranges, a name that is
// not UTF-8 text of at most 255 characters, a word list refused as WordList.h says (LineError), a
// message longer than 255 characters ("messages.txt, line 3: the message is longer than 255
// characters"), and with the system's reason when a file cannot be read or written. Nothing is left
// under the target's name when it throws.
#pragma once

#include "deck/WordList.h"
#include "jet/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace varzelun::deck {

// The longest period the program's timers take, in minutes: they count milliseconds in 32 bits.
inline constexpr std::int64_t MaxPeriodMinutes = 71582;
// The most cards a batch may hold.
inline constexpr std::int64_t MaxBatch = 1000000;

// The Setting row of a new deck, with the defaults `varzelun-deck create` gives.
struct DeckSettings {
    std::optional<std::string> name; // BName; nullopt: the file's name without folder and extension
    std::int64_t cycleTime = 20;     // CycleTime: minutes from one batch to the next, 0 to MaxPeriodMinutes
    std::int64_t batch = 5;          // NumberCart: cards a batch, 1 to MaxBatch
    std::int64_t messageCycle = 45;  // CyclePayam: minutes from one short message to the next, 0 to MaxPeriodMinutes
};

struct NewDeck {
    std::string path;
    std::optional<std::string> words;    // the word list; nullopt: no cards
    std::optional<std::string> messages; // a UTF-8 text file, one message a line; nullopt: none
    DeckSettings settings;
    bool replace = false;   // replace a file at `path`, and set a journal beside it aside
    ListFormat wordsFormat; // how to read `words` (WordList.h)
};

// What createDeck() is doing when it calls its progress callback: writing the word list's cards as it
// reads them (of `total`, 0 while not known), reading the rest of the list only (once a text too long
// for a Text column was found; `total` 0), and writing the finished file.
enum class CreateStage { ReadingCards, WritingCards, Saving };
// Called every 10,000 cards and once before the file is written; returns false to cancel.
using CreateProgress = std::function<bool(CreateStage stage, std::size_t done, std::size_t total)>;

// Refuses to make a deck over an existing file (or beside a journal) unless told to replace it.
class DeckExistsError : public Error {
public:
    enum class Kind { File, Journal };
    DeckExistsError(Kind kind, std::string path, const std::string& message)
        : Error(message), m_kind(kind), m_path(std::move(path)) {}
    Kind kind() const { return m_kind; }
    // The file that is in the way: the deck, or its journal.
    const std::string& path() const { return m_path; }

private:
    Kind m_kind;
    std::string m_path;
};

struct CreatedDeck {
    std::size_t cards = 0;
    std::size_t messages = 0;
};

// Makes the deck; throws as said above. A journal beside a replaced file is set aside once the new
// file is in place, with a warning (jet/Warnings.h).
CreatedDeck createDeck(const NewDeck& deck, const CreateProgress& progress = {});

// The deck's name when none is given: its file name without folder and extension ("deck" for
// "/home/u/deck.mdb").
std::string defaultDeckName(const std::string& path);

} // namespace varzelun::deck
