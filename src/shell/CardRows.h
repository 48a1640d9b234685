// The cards of a deck as the cards window lists them, read from the engine as they are shown: a pass
// over the book table keeps only each card's row location and ID and its place in the order (about 24 bytes a card);
// the texts of a row are read from the file when the table asks for them, and only the few shown recently are kept.
// Sorting and the search are passes over the table too, so no copy of the deck's texts is ever held.
//
//   CardRows rows(engine);                        // reads the book once
//   rows.setFilter("کتاب");                       // the cards whose texts hold it, folded (SearchText.h)
//   rows.sortBy(CardField::Word, true);           // in the order of Jet's General sort key
//   for (std::size_t r = 0; r < rows.size(); ++r) { show(rows.texts(r)[0]); }
//   rows.duePosition(0);                          // 1: the card the review shows next
//   rows.setDueLimit(5);                          // only the next batch of 5 cards
//
// Other programs may change the file at any time. Each reading (a load, a sort, a search, a row's
// texts) is one read transaction of the engine, so it sees one state of the file, and holds it only
// while it reads. Every pass compares what it finds with the rows it knows; texts() checks that the
// row still holds its card. When either finds the file changed, stale() is true until the next
// reload().
#pragma once

#include "jet/Database.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace varzelun::shell {

// The columns the cards window shows, in its order.
enum class CardField { Word, Meaning, Synonym, Difinition, Antonym, Ltime };
inline constexpr std::size_t CardFieldCount = 6;
// The column of book that holds `field`.
const char* fieldColumn(CardField field);

using CardTexts = std::array<std::string, CardFieldCount>;

class CardRows {
public:
    // `engine` must outlive the rows. Reads the book table; throws varzelun::Error when the file has
    // none, or it lacks ID or Word.
    explicit CardRows(const jet::Database& engine);

    // Reads the table again, keeping the sort and the search.
    void reload();
    bool stale() const { return m_stale; }

    std::size_t size() const { return m_shown.size(); } // the cards the search lets through
    std::size_t total() const { return m_ids.size(); }  // all cards
    std::int64_t id(std::size_t row) const { return m_ids[m_shown[row]]; }
    // The shown texts of `row` (display texts, empty for null and for a column the deck lacks).
    const CardTexts& texts(std::size_t row);
    bool hasField(CardField field) const { return m_columns[static_cast<std::size_t>(field)].has_value(); }
    std::optional<std::size_t> rowOf(std::int64_t id) const;
    // Drops the texts kept for the table, after a write that changed a card's texts but not its row.
    void forgetTexts() { m_cache.clear(); }
    // Drops the due order, after such a write of a due key or a word: it is found again when asked for.
    void forgetDueOrder() {
        m_dueOrder.clear();
        m_duePlace.clear();
    }

    // The card's place in the due order, the order the review shows the cards in (ascending
    // ltime, nulls first, ties by Word in Jet's General sort order, then in the file's order):
    // 1 for the next card; 0 when the rows were found stale (until reload()). The due order is found
    // by a pass over the table when first asked for after a reading, and kept until the next.
    std::size_t duePosition(std::size_t row);

    // nullopt: the order of the cards' IDs.
    void sortBy(std::optional<CardField> field, bool ascending);
    // Sorts by the place in the due order.
    void sortByDuePosition(bool ascending);
    std::optional<CardField> sortField() const { return m_sortField; }
    bool sortedByDuePosition() const { return m_sortByDue; }
    // Shows only the first `count` cards of the due order (and of those, the ones the search lets
    // through); nullopt shows every card.
    void setDueLimit(std::optional<std::size_t> count);
    bool ascending() const { return m_ascending; }
    // Shows only the cards where some text column holds `query` (UTF-8, as typed), folded; an empty
    // query shows every card.
    void setFilter(const std::string& query);
    // Lets card `id` through the search, matching or not, until the query changes: a card the user
    // just added or corrected stays in view. Takes effect at the next reload() (a card it already
    // shows stays shown).
    void keepShown(std::int64_t id);
    // Shows only the cards of `groups` (IDs, as RepeatedWords.h finds them), the cards of a group next
    // to each other and the groups in their order, whatever the sort; the search still applies within
    // them, and cards let through (keepShown) come after them. A card no longer in the deck is left
    // out. nullopt shows every card again.
    void setGroups(std::optional<std::vector<std::vector<std::int64_t>>> groups);
    bool grouped() const { return m_groups.has_value(); }

private:
    // One scan: every card's location and ID, and as asked the sort keys and the search's matches.
    // Returns false, having changed nothing, when `expectSame` is set and the rows differ from those
    // known (another program changed the table).
    bool pass(bool sortKeys, bool match, bool expectSame, const std::vector<bool>* candidates);
    void applyOrder();
    void applyFilter();
    // Finds every card's place in the due order, when not known since the last pass. Returns false,
    // having marked the rows stale, when the table holds other rows than those known.
    bool findDueOrder();
    void applyGroups(bool searched);

    const jet::Database& m_engine;
    const jet::Table* m_table;
    std::size_t m_idColumn;
    std::array<std::optional<std::size_t>, CardFieldCount> m_columns;

    std::vector<jet::RowLocation> m_locations; // by storage index
    std::vector<std::int64_t> m_ids;           // by storage index
    std::vector<std::uint32_t> m_order;        // storage indexes in the sort order
    std::vector<bool> m_matches;               // by storage index; empty when no search is set
    std::vector<std::uint32_t> m_shown;        // m_order with only the matches

    std::optional<CardField> m_sortField;
    bool m_sortByDue = false;
    bool m_ascending = true;
    std::optional<std::size_t> m_dueLimit;
    std::vector<std::uint32_t> m_dueOrder;   // storage indexes in the due order; empty: not known
    std::vector<std::uint32_t> m_duePlace;   // by storage index: its place in m_dueOrder
    std::string m_query;                     // folded
    std::unordered_set<std::int64_t> m_kept; // IDs let through the search (keepShown)
    bool m_stale = false;
    std::optional<std::vector<std::vector<std::int64_t>>> m_groups; // setGroups()

    std::unordered_map<std::uint32_t, CardTexts> m_cache;
    std::vector<std::string> m_keys;     // text sort keys during a pass
    std::vector<std::int64_t> m_numbers; // ltime sort keys during a pass
    std::vector<bool> m_nulls;
};

} // namespace varzelun::shell
