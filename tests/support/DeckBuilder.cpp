// Card databases for tests (see DeckBuilder.h).
#include "DeckBuilder.h"

#include <iterator>
#include <stdexcept>

namespace varzelun::testsupport {

// Card texts are numbered from 1, while the meanings repeat after eight: card 9 gets "word9",
// ltime 9 and the meaning of card 1. A count of 0 gives no cards but still the three messages.
DeckPlan DeckPlan::basic(std::size_t count) {
    static const char* const Meanings[] = {"رها كردن", "مبهم", "كوتاه", "دقيق", "آرام", "شجاع", "روشن", "تازه"};
    DeckPlan plan;
    for (std::size_t i = 0; i < count; ++i) {
        CardPlan card;
        card.word = "word" + std::to_string(i + 1);
        card.ltime = static_cast<std::int64_t>(i + 1);
        card.meaning = Meanings[i % std::size(Meanings)];
        card.synonym = "synonym " + std::to_string(i + 1);
        card.difinition = "An explanation of word " + std::to_string(i + 1) + ".";
        card.antonym = "An example sentence with word" + std::to_string(i + 1) + ".";
        plan.cards.push_back(std::move(card));
    }
    plan.messages = {"آفرين!", "ادامه بده", "خسته نباشي"};
    return plan;
}

namespace {

using jet::Cell;
using jet::ColumnType;

// An absent text becomes a default Cell, not one holding an empty string, so a plan can express
// both.
Cell textCell(const OptionalText& text) {
    return text ? Cell{*text} : Cell{};
}

Cell integerCell(const std::optional<std::int64_t>& value) {
    return value ? Cell{*value} : Cell{};
}

// Text settings pass through unparsed. For the numeric types the whole string must be a number:
// "12x" parses as 12 with used at 2 of 3 characters and throws. std::stoll itself throws when
// there are no digits or the value is out of range.
Cell settingCell(const OptionalText& text, SettingType type) {
    if (!text || type == SettingType::Text) {
        return textCell(text);
    }
    std::size_t used = 0;
    const long long value = std::stoll(*text, &used);
    if (used != text->size()) {
        throw std::invalid_argument("setting '" + *text + "' is not a number; use SettingType::Text");
    }
    return Cell{static_cast<std::int64_t>(value)};
}

// Collects the columns of one table, leaving out and renaming as the plan says.
class TableMaker {
public:
    // Keeps a reference to the plan, which must outlive this object.
    TableMaker(const DeckPlan& plan, std::string table) : m_plan(plan), m_table(std::move(table)) {}

    bool omitted() const { return m_plan.omit.count(m_table) != 0; }

    // Call once per column, in the order row() receives its cells. A dropped column still gets an
    // entry in m_kept, which keeps the positions aligned.
    void column(const std::string& name, jet::ColumnPlan column) {
        m_kept.push_back(m_plan.omit.count(m_table + "." + name) == 0);
        if (m_kept.back()) {
            column.name = renamed(m_table + "." + name, name);
            m_columns.push_back(std::move(column));
        }
    }
    // An index on an omitted column is dropped with it, and one on a renamed column follows the
    // new name.
    void index(jet::IndexPlan index, const std::string& column) {
        if (m_plan.omit.count(m_table + "." + column) == 0) {
            index.column = renamed(m_table + "." + column, column);
            m_indexes.push_back(std::move(index));
        }
    }
    // Hands over the columns and indexes gathered so far, so column() and index() come before it.
    // row() comes after it, because it needs m_number.
    std::size_t add(jet::DatabaseWriter& writer) {
        m_number = writer.addTable({renamed(m_table, m_table), m_columns, m_indexes});
        return m_number;
    }
    // Takes a cell for every declared column, dropped ones included, and no more than that, since
    // m_kept is read unchecked. With "book.ltime" omitted, the third of seven cells is skipped and
    // six are written.
    void row(jet::DatabaseWriter& writer, std::vector<Cell> cells) const {
        std::vector<Cell> kept;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (m_kept[i]) {
                kept.push_back(std::move(cells[i]));
            }
        }
        writer.addRow(m_number, std::move(kept));
    }

private:
    // Keys use the names from before renaming, "table" or "table.column", so a column's key stays
    // the same when its table is renamed too.
    std::string renamed(const std::string& key, const std::string& name) const {
        const auto found = m_plan.rename.find(key);
        return found == m_plan.rename.end() ? name : found->second;
    }

    const DeckPlan& m_plan;
    std::string m_table;
    std::vector<jet::ColumnPlan> m_columns;
    std::vector<jet::IndexPlan> m_indexes;
    std::vector<bool> m_kept;
    std::size_t m_number = 0;
};

} // namespace

void addDeckTables(jet::DatabaseWriter& writer, const DeckPlan& plan) {
    TableMaker book(plan, "book");
    if (!book.omitted()) {
        const auto textType = plan.memoTexts ? ColumnType::Memo : ColumnType::Text;
        book.column("ID", {"", ColumnType::Long, 0, plan.idPrimaryKey || plan.idAutoNumber});
        book.column("Word", {"", ColumnType::Text, 255});
        book.column("ltime", {"", plan.ltimeType});
        for (const char* name : {"meaning", "synonym", "difinition", "antonym"}) {
            // memoTexts switches all four columns to Memo, while plan.memo picks single ones by
            // bare name, without the "book." prefix.
            book.column(name, {"", plan.memo.count(name) != 0 ? ColumnType::Memo : textType, 255});
        }
        if (plan.idPrimaryKey) {
            book.index({"PrimaryKey", "", true, true}, "ID");
        }
        if (plan.uniqueId) {
            book.index({"ID", "", false, true}, "ID");
        }
        if (plan.uniqueWord) {
            book.index({"Word", "", false, true}, "Word");
        }
        if (plan.indexedLtime) {
            book.index({"ltime", "", false, false}, "ltime");
        }
        book.add(writer);
        // Holds the highest ID so far. Cards with IDs none, 10, none, 4, none are stored as 1, 10,
        // 11, 4, 12. Explicit IDs are written as given, even duplicates.
        std::int64_t nextId = 0;
        for (const auto& card : plan.cards) {
            const auto id = card.id.value_or(nextId + 1);
            nextId = std::max(nextId, id);
            book.row(writer, {Cell{id}, Cell{card.word}, integerCell(card.ltime), textCell(card.meaning),
                              textCell(card.synonym), textCell(card.difinition), textCell(card.antonym)});
        }
    }

    TableMaker setting(plan, "Setting");
    if (!setting.omitted()) {
        // Must agree with settingCell(), which produces text cells for SettingType::Text and
        // parsed integers for the other types.
        const auto numberType = plan.settingType == SettingType::Text      ? ColumnType::Text
                                : plan.settingType == SettingType::Integer ? ColumnType::Integer
                                                                           : ColumnType::Long;
        setting.column("BName", {"", ColumnType::Text, plan.bNameLength});
        for (const char* name : {"CycleTime", "NumberCart", "CyclePayam"}) {
            setting.column(name, {"", numberType, 50});
        }
        setting.add(writer);
        for (const auto& row : plan.settings) {
            setting.row(writer,
                        {textCell(row.bName), settingCell(row.cycleTime, plan.settingType),
                         settingCell(row.numberCart, plan.settingType), settingCell(row.cyclePayam, plan.settingType)});
        }
    }

    TableMaker payam(plan, "payam");
    if (!payam.omitted()) {
        payam.column("Jomle", {"", ColumnType::Text, 255});
        payam.add(writer);
        for (const auto& message : plan.messages) {
            payam.row(writer, {Cell{message}});
        }
    }
}

std::string writeDeck(const std::string& path, const DeckPlan& plan) {
    jet::DatabaseWriter writer;
    addDeckTables(writer, plan);
    // The path is first used here, so a setting that fails to parse throws before the file at that
    // path is touched.
    writer.save(path, jet::SaveMode::Overwrite);
    return path;
}

} // namespace varzelun::testsupport
