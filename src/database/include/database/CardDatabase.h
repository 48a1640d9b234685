// The card database: the connection `ADOC` and the four data sets that hang on it, and the one
// operation that sets them up (openCardDatabase). Statements the program sends are constants here.
#pragma once

#include "database/Connection.h"
#include "database/DataSet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varzelun::database {

// The connection template the window keeps in its hidden text box: 17 settings and a closing CR LF.
extern const char* const ConnectionTemplate;

inline constexpr const char* SettingsTableStatement = "select * from Setting";
inline constexpr const char* DueOrderStatement = "SELECT * FROM Book ORDER BY ltime,word ASC ";
inline constexpr const char* AlphabeticalStatement = "SELECT * FROM Book ORDER BY word ASC ";
inline constexpr const char* MessageListStatement = "select * from payam";
inline constexpr const char* SetDueKeyStatement = "UPDATE book SET ltime = ? WHERE id = ?";
// The one column the program writes.
inline constexpr const char* CardTable = "book";
inline constexpr const char* DueKeyColumn = "ltime";
inline constexpr const char* ShiftDueKeyStatement = "UPDATE book SET ltime = ltime + ? WHERE id = ?";

class CardDatabase {
public:
    CardDatabase();

    Connection ADOC;
    DataSet SetT;   // table data set over "Setting"
    DataSet QBT;    // the card query; its current row is the current card
    DataSet QUPB;   // the due-key updates
    DataSet PayamT; // the message list

    // 1. disconnect (closes every data set), 2. connection string = templateText + "Data Source=" +
    // the quoted path, 3. connect, 4. open SetT on its first row. A failing step leaves the earlier ones done.
    // Returns the read transaction SetT was read in (jet::Database::readTransaction), so that the
    // caller's next reads (the due order) see the same state of the file: let it go as soon as they
    // are done, since other programs' changes wait for it.
    jet::Database::ReadTransaction openCardDatabase(const std::string& templateText, const std::string& path);

    // Runs one of the two due-key updates on QUPB with bound parameters; `cardId` is the ID's display
    // text (empty when there is no current card, which fails). The change is in the file at once.
    // An update that matches no card (another program removed it) changes nothing and throws
    // "The card with ID <id> is no longer in the card database; reload the cards".
    void executeUpdate(const char* statement, std::int32_t value, const std::string& cardId);
    // The due-key write of an answer: the card's ltime becomes `value` or, with `addToCurrent`, its
    // ltime plus `value` (an empty ltime counting as 0), computed from the ltime the file holds at
    // the moment of the write, so that a key another program set meanwhile is built on rather than
    // refused. `cardId` is taken as executeUpdate takes it (an empty one fails). Returns false, with
    // nothing written, when no card has the ID any more (another program removed it). The change is
    // in the file, durable, on return.
    bool answerCard(const std::string& cardId, std::int32_t value, bool addToCurrent);
    // Sets the due key of many cards at once: cardIds[i] (as executeUpdate takes it) gets
    // firstValue + i, in order, written one write per page. Stops at the first ID that is empty, not a
    // number or no longer in the card database, and throws as executeUpdate does; the cards before it
    // keep their new keys, and `written` says how many they are. The changes are in the file at once.
    void setDueKeys(std::span<const std::string> cardIds, std::int32_t firstValue, std::size_t& written);
    // The same with the IDs as numbers (DataSet::columnIntegers), nullopt for an empty one.
    void setDueKeys(std::span<const std::optional<std::int64_t>> cardIds, std::int32_t firstValue,
                    std::size_t& written);
    // Syncs the updates of one user action to disk.
    void flush();
};

} // namespace varzelun::database
