// varzelun-deck check DECK.mdb: says in plain words whether the file is a card database the program
// can use. Status 0 when it is (notes may follow), 1 with the list of what is wrong otherwise.
//
// What makes a deck unusable: a change to it that was interrupted (its journal is still there: the
// rest of the check reads the file as it was before that change); a file the engine cannot read; what
// the engine's integrity check finds (jet/Integrity.h: structures that name a page past the end of
// the file, so that no change is made to it; an index of any table whose entries do not match the
// rows or whose tree other Jet programs cannot walk; a long value that cannot be read); a missing
// table or column of those the window shows; a column of a type the program does not expect (ID and
// ltime integers, Word, BName and Jomle short text, the other card texts short or long text, the
// settings integers or text); an AutoNumber ltime (the program changes it); an empty book, missing or
// repeated card IDs; no Setting row, or a first Setting row whose numbers do not convert or are out
// of the timers' range. Notes, which leave the deck usable: an empty payam, a period of 0 minutes,
// cards without ltime. The whole check reads one state of the file (a read transaction), so a
// change another program makes meanwhile waits for it rather than showing up as damage. The
// engine's findings come in its order, those about the pages first, those about the tables after the
// checks of book.
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Budgets.h"
#include "jet/Database.h"
#include "jet/Integrity.h"
#include "jet/LargeAllocator.h"
#include "review/IntegerConversion.h"
#include "review/Messages.h"

#include <algorithm>
#include <cstdint>

namespace varzelun::tools {

namespace {

using jet::ColumnType;

// Timer intervals are minutes x 60000 in an unsigned 32-bit count of milliseconds.

enum class Expect { Integer, ShortText, AnyText, IntegerOrText };

// "1 minute", "5 minutes".
std::string counted(std::int32_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

bool isInteger(ColumnType type) {
    return type == ColumnType::Byte || type == ColumnType::Integer || type == ColumnType::Long;
}

bool fits(ColumnType type, Expect expect) {
    switch (expect) {
    case Expect::Integer:
        return isInteger(type);
    case Expect::ShortText:
        return type == ColumnType::Text;
    case Expect::AnyText:
        return type == ColumnType::Text || type == ColumnType::Memo;
    case Expect::IntegerOrText:
        return isInteger(type) || type == ColumnType::Text;
    }
    return false;
}

// Text columns in the words of the window, which shows a Memo's text as it shows any other: Text
// is short text (at most 255 characters), Memo long text.
const char* expected(Expect expect) {
    switch (expect) {
    case Expect::Integer:
        return "an integer (Byte, Integer or Long)";
    case Expect::ShortText:
        return "Text (short text, at most 255 characters)";
    case Expect::AnyText:
        return "Text or Memo (short or long text)";
    case Expect::IntegerOrText:
        return "an integer or Text (short text)";
    }
    return "";
}

std::string described(ColumnType type) {
    switch (type) {
    case ColumnType::Text:
        return "Text (short text)";
    case ColumnType::Memo:
        return "Memo (long text)";
    default:
        return std::string(jet::typeName(type));
    }
}

struct Verdict {
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    std::string summary;
};

class Checker {
public:
    explicit Checker(const jet::Database& database) : m_db(database) {}

    Verdict run() {
        std::size_t cards = 0;
        std::size_t messages = 0;
        const jet::IntegrityReport integrity = jet::checkIntegrity(m_db);
        for (const std::string& finding : integrity.pages) {
            problem(review::errorBoxText(finding));
        }
        // A file that cannot be read to its end (a map of a table's pages cut off, say) stops the
        // check there, keeping what it found before, the damage above included.
        try {
            if (const auto* book = table("book", "the cards")) {
                cards = checkBook(*book);
            }
            for (const std::string& finding : integrity.tables) {
                problem(finding);
            }
            if (integrity.stopped) {
                problem(review::errorBoxText(*integrity.stopped));
                return finish(cards, messages);
            }
            if (const auto* setting = table("Setting", "the settings")) {
                checkSettings(*setting);
            }
            if (const auto* payam = table("payam", "the short messages")) {
                if (columns(*payam, {{"Jomle", Expect::ShortText}})) {
                    messages = rowCount(*payam);
                    if (messages == 0) {
                        m_verdict.notes.push_back("Table payam is empty: no short messages will be shown.");
                    }
                }
            }
        } catch (const Error& error) {
            problem(review::errorBoxText(error.what()));
        }
        return finish(cards, messages);
    }

private:
    Verdict finish(std::size_t cards, std::size_t messages) {
        m_verdict.summary = std::to_string(cards) + (cards == 1 ? " card, " : " cards, ") + std::to_string(messages) +
                            (messages == 1 ? " message" : " messages") + m_settings;
        return std::move(m_verdict);
    }

    void problem(std::string text) { m_verdict.problems.push_back(std::move(text)); }

    const jet::Table* table(const char* name, const char* holds) {
        const auto* found = m_db.findTable(name);
        if (found == nullptr) {
            problem(std::string("There is no table ") + name + " (" + holds + ").");
        }
        return found;
    }

    // Checks that the columns exist with the expected types; false when any does not.
    bool columns(const jet::Table& table, std::initializer_list<std::pair<const char*, Expect>> wanted) {
        bool good = true;
        for (const auto& [name, expect] : wanted) {
            const auto index = table.findColumn(name);
            if (!index) {
                problem("Table " + table.name + " has no column " + name + ".");
                good = false;
                continue;
            }
            const auto& column = table.columns[*index];
            if (!fits(column.type, expect)) {
                problem("Column " + column.name + " of table " + table.name + " is " + described(column.type) +
                        "; the program expects " + expected(expect) + ".");
                good = false;
            }
        }
        return good;
    }

    std::size_t rowCount(const jet::Table& table) {
        std::size_t rows = 0;
        for (auto cursor = m_db.scan(table); cursor.next();) {
            ++rows;
        }
        return rows;
    }

    std::size_t checkBook(const jet::Table& book) {
        const bool good = columns(book, {{"ID", Expect::Integer},
                                         {"Word", Expect::ShortText},
                                         {"ltime", Expect::Integer},
                                         {"meaning", Expect::AnyText},
                                         {"synonym", Expect::AnyText},
                                         {"difinition", Expect::AnyText},
                                         {"antonym", Expect::AnyText}});
        if (const auto ltime = book.findColumn("ltime")) {
            const auto& column = book.columns[*ltime];
            if (column.autoNumber) {
                problem("Column " + column.name + " of table " + book.name +
                        " is an AutoNumber; the program must be able to change it.");
            }
        }
        if (!good) {
            return rowCount(book);
        }
        const auto id = *book.findColumn("ID");
        const auto ltime = *book.findColumn("ltime");
        // The IDs sorted, 8 bytes a card: a hash set of a million cards would take five times that.
        jet::LargeVector<std::int64_t> ids;
        ids.reserve(std::min<std::size_t>(book.storedRowCount, jet::budget::ReservedRows));
        std::size_t cards = 0;
        std::size_t withoutId = 0;
        std::size_t repeated = 0;
        std::size_t withoutLtime = 0;
        for (auto cursor = m_db.scan(book); cursor.next();) {
            ++cards;
            if (cursor.isNull(id)) {
                ++withoutId;
            } else {
                ids.push_back(cursor.value(id).integer);
            }
            withoutLtime += cursor.isNull(ltime) ? 1u : 0u;
        }
        std::sort(ids.begin(), ids.end());
        for (std::size_t i = 1; i < ids.size(); ++i) {
            repeated += ids[i] == ids[i - 1] ? 1u : 0u;
        }
        if (cards == 0) {
            problem("Table book has no cards.");
        }
        if (withoutId > 0) {
            problem(std::to_string(withoutId) + " of the cards have no ID; the program finds a card by its ID.");
        }
        if (repeated > 0) {
            problem(std::to_string(repeated) +
                    " of the cards repeat the ID of another; an answer would change them all.");
        }
        if (withoutLtime > 0) {
            m_verdict.notes.push_back(std::to_string(withoutLtime) +
                                      " of the cards have no ltime; they come first until the renumbering "
                                      "(\"زمان سازي\") gives them one.");
        }
        return cards;
    }

    void checkSettings(const jet::Table& setting) {
        if (!columns(setting, {{"BName", Expect::ShortText},
                               {"CycleTime", Expect::IntegerOrText},
                               {"NumberCart", Expect::IntegerOrText},
                               {"CyclePayam", Expect::IntegerOrText}})) {
            return;
        }
        auto cursor = m_db.scan(setting);
        if (!cursor.next()) {
            problem("Table Setting has no rows; the program reads its settings from the first row.");
            return;
        }
        const auto read = [&](const char* name) -> std::optional<std::int32_t> {
            const auto text = cursor.displayText(*setting.findColumn(name));
            try {
                return review::strToInt(text);
            } catch (const Error& error) {
                problem(review::errorBoxText(std::string("Setting ") + name + ": " + error.what()));
                return std::nullopt;
            }
        };
        const auto period = [&](const char* name, const char* silenced) {
            const auto minutes = read(name);
            if (minutes && (*minutes < 0 || *minutes > review::MaxPeriodMinutes)) {
                problem(std::string("Setting ") + name + " is " + std::to_string(*minutes) +
                        " minutes; the program's timers take 0 to " + std::to_string(review::MaxPeriodMinutes) + ".");
            } else if (minutes && *minutes == 0) {
                m_verdict.notes.push_back(std::string("Setting ") + name + " is 0: " + silenced);
            }
            return minutes;
        };
        const auto cycleTime = period("CycleTime", "no review reminder will come.");
        const auto numberCart = read("NumberCart");
        if (numberCart && *numberCart < 1) {
            m_verdict.notes.push_back("Setting NumberCart is " + std::to_string(*numberCart) +
                                      ": every answer ends the batch.");
        }
        const auto cyclePayam = period("CyclePayam", "no short message will be shown.");
        if (cycleTime && numberCart && cyclePayam) {
            m_settings = "; reminders every " + counted(*cycleTime, "minute", "minutes") + ", " +
                         counted(*numberCart, "card", "cards") + " a batch, a message every " +
                         counted(*cyclePayam, "minute", "minutes");
        }
    }

    const jet::Database& m_db;
    Verdict m_verdict;
    std::string m_settings;
};

} // namespace

int checkCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 1);
    const std::string& path = arguments[0];
    Verdict verdict;
    try {
        const auto database = jet::Database::open(path, jet::OpenMode::ReadOnly);
        // The rows, each index against them and the settings of one state of the file: another
        // program's change between two passes would look like damage.
        const auto reading = database->readTransaction();
        verdict = Checker(*database).run();
        if (const auto journal = database->interruptedChange()) {
            verdict.problems.insert(verdict.problems.begin(),
                                    "The last change to the deck was interrupted: its journal " + *journal +
                                        " is still there, so other programs may read the file damaged (this check "
                                        "read it as it was before that change). Run 'varzelun-deck recover " +
                                        path + "' to undo the change in the file.");
        }
    } catch (const Error& error) {
        verdict.problems.push_back(review::errorBoxText(error.what()));
    }
    if (verdict.problems.empty()) {
        std::printf("%s: a card database the program can use (%s).\n", path.c_str(), verdict.summary.c_str());
    } else {
        std::printf("%s: not a card database the program can use:\n", path.c_str());
        for (const auto& problem : verdict.problems) {
            std::printf("  - %s\n", problem.c_str());
        }
    }
    for (const auto& note : verdict.notes) {
        std::printf("  note: %s\n", note.c_str());
    }
    return verdict.problems.empty() ? 0 : 1;
}

} // namespace varzelun::tools
