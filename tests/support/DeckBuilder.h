// Card databases for tests, written by the project's own Jet 4 writer into a temporary folder.
//
//   testsupport::TempDir dir;
//   testsupport::DeckPlan deck = testsupport::DeckPlan::basic(10);    // 10 cards, default settings, 3 messages
//   deck.settings.front().cycleTime = "abc";                          // settings are texts...
//   deck.settingType = testsupport::SettingType::Text;                // ...stored as Text, or as integers
//   deck.indexedLtime = true;
//   deck.omit = {"book.difinition"};                                  // or a whole table: "payam"
//   const std::string path = testsupport::writeDeck(dir.file("deck.mdb"), deck);
//
// Tests that need something the plan cannot say start from addDeckTables() on their own writer.
#pragma once

#include "support/Files.h"

#include "jet/Writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varzelun::testsupport {

using OptionalText = std::optional<std::string>; // nullopt: null

struct CardPlan {
    std::string word;
    std::optional<std::int64_t> ltime; // null when absent
    OptionalText meaning;
    OptionalText synonym;
    OptionalText difinition;
    OptionalText antonym;
    std::optional<std::int64_t> id; // the next AutoNumber when absent
};

struct SettingRow {
    OptionalText bName = "Test deck";
    OptionalText cycleTime = "20";
    OptionalText numberCart = "5";
    OptionalText cyclePayam = "45";
};

enum class SettingType { Long, Integer, Text };

struct DeckPlan {
    std::vector<CardPlan> cards;
    std::vector<SettingRow> settings = {SettingRow{}};
    std::vector<std::string> messages;

    SettingType settingType = SettingType::Long;       // Text: Text(50) columns holding the texts as they are
    bool indexedLtime = false;                         // a non-unique index "ltime" on book.ltime
    jet::ColumnType ltimeType = jet::ColumnType::Long; // Byte or Integer for a narrower due key
    bool memoTexts = false;                            // meaning, synonym, difinition, antonym as Memo
    std::set<std::string> memo;                        // of those, the ones stored as Memo: {"meaning"}
    bool idPrimaryKey = true;                          // ID an AutoNumber primary key (else a plain Long)
    bool idAutoNumber = false;                         // without the primary key, ID still an AutoNumber
    bool uniqueWord = false;                           // a unique index "Word" on book.Word
    bool uniqueId = false;                             // a unique index "ID" on book.ID (a plain Long)
    std::uint16_t bNameLength = 255;                   // Setting.BName's Text length
    // Names left out: a table ("payam") or a column ("book.difinition", "Setting.CyclePayam").
    std::set<std::string> omit;
    // Names written differently: tables ("book" -> "BOOK") and columns ("book.Word" -> "word").
    std::map<std::string, std::string> rename;

    // `count` cards "word1" ... with Persian meanings, ltime 1..count, and three messages.
    static DeckPlan basic(std::size_t count);
};

// Adds book, Setting and payam as `plan` describes them to `writer`.
void addDeckTables(jet::DatabaseWriter& writer, const DeckPlan& plan);

// Writes the deck to `path` (replacing any file there) and returns `path`.
std::string writeDeck(const std::string& path, const DeckPlan& plan);

} // namespace varzelun::testsupport
