#include "database/CardDatabase.h"

#include "jet/LargeAllocator.h"

#include <charconv>
#include <exception>
#include <optional>
#include <span>
#include <string>

namespace varzelun::database {

const char* const ConnectionTemplate =
    "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Mode=Share Deny None;Extended Properties=\"\";"
    "Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database Password=\"\";"
    "Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
    "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
    "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
    "Jet OLEDB:Don't Copy Locale on Compact=False;Jet OLEDB:Compact Without Replica Repair=False;"
    "Jet OLEDB:SFP=False;\r\n";

CardDatabase::CardDatabase() : SetT("SetT", ADOC), QBT("QBT", ADOC), QUPB("QUPB", ADOC), PayamT("PayamT", ADOC) {
    ADOC.setWritableColumn(CardTable, DueKeyColumn);
    SetT.setStatement(SettingsTableStatement);
    QBT.setStatement("select * from book");
    PayamT.setStatement(MessageListStatement);
}

jet::Database::ReadTransaction CardDatabase::openCardDatabase(const std::string& templateText,
                                                              const std::string& path) {
    // The steps run in this order and a failing one leaves the earlier ones done: after a file that
    // is not a card database the connection is down and holds the new string, so the next data set
    // that opens tries that file again.
    // 1. Down, which closes every data set of the earlier file.
    ADOC.setConnected(false);
    // 2. The new string. The path is quoted so that ";", "=" or quotes in it cannot add or change a
    //    setting.
    ADOC.setConnectionString(templateText + "Data Source=" + quoteConnectionValue(path));
    // 3. Up.
    ADOC.setConnected(true);
    // 4. The settings, on their first row.
    jet::Database::ReadTransaction reading = ADOC.engine().readTransaction();
    SetT.open();
    return reading;
}

namespace {

// The card ID of a display text; throws for an empty one or one that is not a number.
std::int64_t parseCardId(const std::string& cardId) {
    if (cardId.empty()) {
        throw Error("There is no current card to update: its ID is empty");
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(cardId.data(), cardId.data() + cardId.size(), id);
    if (error != std::errc() || end != cardId.data() + cardId.size()) {
        throw Error("'" + cardId + "' is not a valid card ID");
    }
    return id;
}

// Another program may have removed the card since the cards were read: say so rather than report
// an update that changed nothing.
[[noreturn]] void throwCardGone(const std::string& cardId) {
    throw Error("The card with ID " + cardId + " is no longer in the card database; reload the cards");
}

} // namespace

void CardDatabase::executeUpdate(const char* statement, std::int32_t value, const std::string& cardId) {
    const std::int64_t id = parseCardId(cardId);
    QUPB.setStatement(statement);
    if (QUPB.execute({value, id}) == 0) {
        throwCardGone(cardId);
    }
}

bool CardDatabase::answerCard(const std::string& cardId, std::int32_t value, bool addToCurrent) {
    return ADOC.writeByKey(parseCardId(cardId), value, addToCurrent);
}

namespace {

// The ID of a card as a number, with executeUpdate's refusal of an empty one.
std::int64_t cardIdOf(const std::string& text) {
    return parseCardId(text);
}
std::int64_t cardIdOf(const std::optional<std::int64_t>& number) {
    if (!number) {
        return parseCardId("");
    }
    return *number;
}
std::string cardIdText(const std::string& text) {
    return text;
}
std::string cardIdText(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string();
}

// The keys of cardIds[i], firstValue + i, written up to the first ID that cannot be one.
template <typename Id>
void writeDueKeys(Connection& connection, std::span<const Id> cardIds, std::int32_t firstValue, std::size_t& written) {
    written = 0;
    jet::LargeVector<KeyedValue> values;
    values.reserve(cardIds.size());
    std::exception_ptr badId; // the first ID that cannot be one: the cards before it are written first
    for (std::size_t i = 0; i < cardIds.size(); ++i) {
        try {
            values.push_back({cardIdOf(cardIds[i]), std::int64_t{firstValue} + static_cast<std::int64_t>(i)});
        } catch (const Error&) {
            badId = std::current_exception();
            break;
        }
    }
    connection.writeByKeys(values, &written);
    if (written < values.size()) {
        throwCardGone(cardIdText(cardIds[written]));
    }
    if (badId) {
        std::rethrow_exception(badId);
    }
}

} // namespace

void CardDatabase::setDueKeys(std::span<const std::string> cardIds, std::int32_t firstValue, std::size_t& written) {
    writeDueKeys(ADOC, cardIds, firstValue, written);
}

void CardDatabase::setDueKeys(std::span<const std::optional<std::int64_t>> cardIds, std::int32_t firstValue,
                              std::size_t& written) {
    writeDueKeys(ADOC, cardIds, firstValue, written);
}

void CardDatabase::flush() {
    ADOC.flush();
}

} // namespace varzelun::database
