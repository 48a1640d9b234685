/*
 * Lists the cards of the book table in a chosen order and through a chosen filter, holding row
 * numbers rather than a copy of the texts. pass() scans the table and gives each card a storage
 * index, its place in the scan, by which m_ids, m_locations, m_matches and m_duePlace are read.
 * applyOrder() then arranges the indexes in m_order, and applyFilter() puts those to be shown into
 * m_shown, which turns a row of the window into a storage index. The three run in that order,
 * since each uses what the one before left. findDueOrder() makes a scan of its own, when the due
 * order is needed and not known.
 */
#include "CardRows.h"

#include "SearchText.h"

#include "jet/Budgets.h"
#include "jet/Error.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <numeric>

namespace varzelun::shell {

namespace {

// Rows whose texts are kept for the table's repaints; past that the cache starts afresh.
constexpr std::size_t CachedRows = jet::budget::CardsWindowTextRows;

constexpr std::array<CardField, 5> TextFields = {CardField::Word, CardField::Meaning, CardField::Synonym,
                                                 CardField::Difinition, CardField::Antonym};

std::size_t at(CardField field) {
    return static_cast<std::size_t>(field);
}

} // namespace

const char* fieldColumn(CardField field) {
    static constexpr std::array<const char*, CardFieldCount> names = {"Word",       "meaning", "synonym",
                                                                      "difinition", "antonym", "ltime"};
    return names[at(field)];
}

// A missing text or due column stays nullopt and is later shown empty, while ID and Word go
// through columnIndex(), which throws.
CardRows::CardRows(const jet::Database& engine)
    : m_engine(engine), m_table(&engine.table("book")), m_idColumn(m_table->columnIndex("ID")) {
    for (std::size_t f = 0; f < CardFieldCount; ++f)
        m_columns[f] = m_table->findColumn(fieldColumn(static_cast<CardField>(f)));
    // A book without Word is no card deck: this throws the engine's message for it.
    static_cast<void>(m_table->columnIndex("Word"));
    reload();
}

void CardRows::reload() {
    // Held to the end, so that a due order looked for by applyOrder() or applyFilter() comes from
    // the same state as the rows.
    const auto reading = m_engine.readTransaction();
    m_stale = false;
    pass(m_sortField.has_value(), !m_query.empty(), false, nullptr);
    applyOrder();
    applyFilter();
}

// `sortKeys` needs m_sortField to be set. `candidates`, when given, limits the search to the rows
// flagged in it; the others come out as not matching, and it is for the caller to know better.
bool CardRows::pass(bool sortKeys, bool match, bool expectSame, const std::vector<bool>* candidates) {
    m_cache.clear();
    const bool keyed = sortKeys && m_columns[at(*m_sortField)].has_value();
    const std::size_t keyColumn = keyed ? *m_columns[at(*m_sortField)] : 0;
    const bool numericKey = sortKeys && *m_sortField == CardField::Ltime;
    std::vector<jet::RowLocation> locations;
    std::vector<std::int64_t> ids;
    std::vector<bool> matches;
    // Sizes the first allocation only: the cap bounds what a large count can reserve, and the
    // vectors still grow past it.
    const std::size_t expected = expectSame ? m_ids.size() : std::min<std::size_t>(m_table->storedRowCount, 2'000'000);
    locations.reserve(expected);
    ids.reserve(expected);
    m_keys.clear();
    m_numbers.clear();
    m_nulls.clear();
    std::string text;
    std::string folded;
    for (auto cursor = m_engine.scan(*m_table); cursor.next();) {
        const std::size_t row = ids.size();
        const jet::RowLocation where = cursor.location();
        const std::int64_t id = cursor.isNull(m_idColumn) ? 0 : cursor.value(m_idColumn).integer;
        // The order counts as well: the same cards at other places in the scan are a change,
        // because the old indexes would point at the wrong rows.
        if (expectSame && (row >= m_ids.size() || m_ids[row] != id || !(m_locations[row] == where)))
            return false;
        locations.push_back(where);
        ids.push_back(id);
        if (keyed) {
            if (numericKey) {
                const bool null = cursor.isNull(keyColumn);
                m_nulls.push_back(null);
                m_numbers.push_back(null ? 0 : cursor.value(keyColumn).integer);
            } else {
                text.clear();
                cursor.appendDisplayText(keyColumn, text);
                // A text that is not UTF-8 cannot be keyed; it sorts with the nulls.
                try {
                    m_keys.push_back(cursor.isNull(keyColumn) ? std::string() : jet::generalTextKey(text));
                } catch (const Error&) {
                    m_keys.emplace_back();
                }
            }
        }
        if (match) {
            bool found = false;
            if (candidates == nullptr || (row < candidates->size() && (*candidates)[row])) {
                for (const CardField field : TextFields) {
                    const auto& column = m_columns[at(field)];
                    if (!column || cursor.isNull(*column))
                        continue;
                    text.clear();
                    cursor.appendDisplayText(*column, text);
                    folded.clear();
                    foldForSearch(text, folded);
                    if (folded.find(m_query) != std::string::npos) {
                        found = true;
                        break;
                    }
                }
            }
            matches.push_back(found);
        }
    }
    if (expectSame && ids.size() != m_ids.size())
        return false;
    // The due order is a list of storage indexes, so it goes when the rows may have been numbered
    // anew; a search over unchanged rows keeps it.
    if (!expectSame) {
        m_dueOrder.clear();
        m_duePlace.clear();
    }
    // The known rows are replaced only here, after the whole scan, so a return of false above
    // leaves them in place.
    m_locations = std::move(locations);
    m_ids = std::move(ids);
    if (match)
        m_matches = std::move(matches);
    else
        m_matches.clear();
    return true;
}

bool CardRows::findDueOrder() {
    if (m_dueOrder.size() == m_ids.size() && m_duePlace.size() == m_ids.size())
        return true;
    // Rows found changed: the order waits for the next reading.
    if (m_stale)
        return false;
    const auto ltimeColumn = m_columns[at(CardField::Ltime)];
    const auto wordColumn = m_columns[at(CardField::Word)];
    const auto reading = m_engine.readTransaction();
    // One pass: the due keys, and the words, in one buffer, for the cards whose keys are tied.
    std::vector<std::int64_t> keys(m_ids.size(), 0);
    // A card counts as null until a key is read, so a deck without ltime is ordered by Word alone.
    std::vector<bool> nulls(m_ids.size(), true);
    std::string words;
    // For the words "cat", null and "dog" the buffer is "catdog" and the ends are 3, 3 and 6: the
    // null gets the empty range from 3 to 3.
    std::vector<std::size_t> wordEnds; // by storage index: where its word ends in `words`
    wordEnds.reserve(m_ids.size());
    std::size_t row = 0;
    bool same = true;
    for (auto cursor = m_engine.scan(*m_table); cursor.next(); ++row) {
        if (row >= m_ids.size() || !(cursor.location() == m_locations[row])) {
            same = false;
            break;
        }
        if (ltimeColumn && !cursor.isNull(*ltimeColumn)) {
            nulls[row] = false;
            keys[row] = cursor.value(*ltimeColumn).integer;
        }
        if (wordColumn && !cursor.isNull(*wordColumn))
            cursor.appendDisplayText(*wordColumn, words);
        wordEnds.push_back(words.size());
    }
    // The count is compared too, since a scan that ends early shows no differing row.
    if (!same || row != m_ids.size()) {
        m_stale = true;
        return false;
    }
    std::vector<std::uint32_t> order(m_ids.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    const auto byKey = [&](std::uint32_t a, std::uint32_t b) {
        if (nulls[a] != nulls[b])
            return static_cast<bool>(nulls[a]);
        return keys[a] < keys[b];
    };
    // Words settle the ties afterwards, run by run, so that only tied cards need a text key. Keys
    // null, 5, 5, 3 put the rows in the order 0, 3, 1, 2; with "pear" in row 1 and "apple" in row
    // 2 the tied run turns to 2, 1 and the order becomes 0, 3, 2, 1.
    std::stable_sort(order.begin(), order.end(), byKey);
    std::vector<std::string> tiedKeys;
    std::vector<std::uint32_t> tied;
    std::vector<std::uint32_t> places;
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first + 1;
        while (end < order.size() && !byKey(order[first], order[end]))
            ++end;
        if (end - first > 1) {
            tiedKeys.clear();
            for (std::size_t i = first; i < end; ++i) {
                const std::uint32_t r = order[i];
                const std::size_t from = r == 0 ? 0 : wordEnds[r - 1];
                // A word that is not UTF-8 cannot be keyed; it sorts as a null does, first.
                std::string key;
                try {
                    key = jet::generalTextKey(std::string_view(words).substr(from, wordEnds[r] - from));
                } catch (const Error&) {
                }
                tiedKeys.push_back(std::move(key));
            }
            tied.assign(order.begin() + static_cast<std::ptrdiff_t>(first),
                        order.begin() + static_cast<std::ptrdiff_t>(end));
            // Positions within the run are sorted rather than the rows themselves, since tiedKeys
            // is indexed by position.
            places.resize(tied.size());
            std::iota(places.begin(), places.end(), std::uint32_t{0});
            std::stable_sort(places.begin(), places.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return tiedKeys[a] < tiedKeys[b]; });
            for (std::size_t i = 0; i < places.size(); ++i)
                order[first + i] = tied[places[i]];
        }
        first = end;
    }
    // The inverse of the order: from 0, 3, 2, 1 row 1 gets place 3, for which duePosition()
    // answers 4.
    m_duePlace.assign(m_ids.size(), 0);
    for (std::size_t place = 0; place < order.size(); ++place)
        m_duePlace[order[place]] = static_cast<std::uint32_t>(place);
    m_dueOrder = std::move(order);
    return true;
}

// `row` must be below size(). Positions count from 1, which leaves 0 free to mean not known.
std::size_t CardRows::duePosition(std::size_t row) {
    if (!findDueOrder())
        return 0;
    return std::size_t{m_duePlace[m_shown[row]]} + 1;
}

void CardRows::sortByDuePosition(bool ascending) {
    m_sortField.reset();
    m_sortByDue = true;
    m_ascending = ascending;
    const auto reading = m_engine.readTransaction();
    // findDueOrder() gives up at once on stale rows, so the flag has to be cleared before it is
    // asked.
    m_stale = false;
    // The due order is read again; when the rows are no longer those known, the whole table is.
    m_dueOrder.clear();
    if (!findDueOrder()) {
        m_stale = false;
        // Empties the due order as well; applyOrder() then finds it afresh against the new rows.
        pass(false, !m_query.empty(), false, nullptr);
    }
    applyOrder();
    applyFilter();
}

void CardRows::setDueLimit(std::optional<std::size_t> count) {
    if (count != m_dueLimit)
        m_kept.clear();
    m_dueLimit = count;
    applyFilter();
}

void CardRows::applyOrder() {
    m_order.resize(m_ids.size());
    if (m_sortByDue && findDueOrder()) {
        m_order = m_dueOrder;
        // The reversal turns ties round too, whereas the sorts below leave tied cards in storage
        // order in either direction.
        if (!m_ascending)
            std::reverse(m_order.begin(), m_order.end());
        return;
    }
    std::iota(m_order.begin(), m_order.end(), std::uint32_t{0});
    // Descending swaps the arguments instead of negating the result: a negated `less` is true for
    // equal cards, which std::stable_sort does not allow.
    const auto by = [this](auto less) {
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return m_ascending ? less(a, b) : less(b, a); });
    };
    // Also reached when the due order could not be found: the cards then come by ID.
    if (!m_sortField) {
        by([this](std::uint32_t a, std::uint32_t b) { return m_ids[a] < m_ids[b]; });
    } else if (*m_sortField == CardField::Ltime && m_numbers.size() == m_ids.size()) {
        // Jet puts nulls before every value.
        by([this](std::uint32_t a, std::uint32_t b) {
            if (m_nulls[a] != m_nulls[b])
                return static_cast<bool>(m_nulls[a]);
            return m_numbers[a] < m_numbers[b];
        });
    } else if (m_keys.size() == m_ids.size()) {
        by([this](std::uint32_t a, std::uint32_t b) { return m_keys[a] < m_keys[b]; });
    }
    // The keys serve this one sort; each later sort by a field comes with a pass() that reads them
    // anew.
    m_keys = {};
    m_numbers = {};
    m_nulls = {};
}

void CardRows::applyFilter() {
    m_shown.clear();
    // Groups come in their own order and without regard to the due limit; the search still narrows
    // them.
    if (m_groups) {
        applyGroups(!m_query.empty() && m_matches.size() == m_ids.size());
        return;
    }
    const bool searched = !m_query.empty() && m_matches.size() == m_ids.size();
    const bool limited = m_dueLimit && findDueOrder();
    if (!searched && !limited) {
        m_shown = m_order;
        return;
    }
    for (const std::uint32_t row : m_order) {
        const bool kept = !m_kept.empty() && m_kept.contains(m_ids[row]);
        if (searched && !m_matches[row] && !kept)
            continue;
        // Places start at 0: with a limit of 5, places 0 to 4 stay.
        if (limited && m_duePlace[row] >= *m_dueLimit && !kept)
            continue;
        m_shown.push_back(row);
    }
}

void CardRows::applyGroups(bool searched) {
    std::unordered_map<std::int64_t, std::uint32_t> rows;
    rows.reserve(m_ids.size());
    // emplace() keeps the first row of an ID that occurs twice.
    for (std::uint32_t row = 0; row < m_ids.size(); ++row)
        rows.emplace(m_ids[row], row);
    const auto kept = [this](std::int64_t id) { return !m_kept.empty() && m_kept.contains(id); };
    std::unordered_set<std::int64_t> inGroups;
    for (const auto& group : *m_groups) {
        for (const std::int64_t id : group) {
            // Noted even when the search hides the card or the deck lacks it, so that the loop
            // below adds just the kept cards that belong to no group.
            inGroups.insert(id);
            const auto found = rows.find(id);
            if (found != rows.end() && (!searched || m_matches[found->second] || kept(id)))
                m_shown.push_back(found->second);
        }
    }
    for (const std::uint32_t row : m_order) {
        if (kept(m_ids[row]) && !inGroups.contains(m_ids[row]))
            m_shown.push_back(row);
    }
}

void CardRows::setGroups(std::optional<std::vector<std::vector<std::int64_t>>> groups) {
    m_groups = std::move(groups);
    m_kept.clear();
    applyFilter();
}

void CardRows::keepShown(std::int64_t id) {
    // With nothing set that could hide a card, there is nothing to let it through.
    if (!m_query.empty() || m_dueLimit || m_groups)
        m_kept.insert(id);
}

// `row` must be below size(). The reference holds until the cache is next emptied: by a pass, by
// forgetTexts(), or by a call of this method that finds it full.
const CardTexts& CardRows::texts(std::size_t row) {
    const std::uint32_t index = m_shown[row];
    if (auto found = m_cache.find(index); found != m_cache.end())
        return found->second;
    if (m_cache.size() >= CachedRows)
        m_cache.clear();
    // The ID and the texts of one state of the row.
    const auto reading = m_engine.readTransaction();
    CardTexts& texts = m_cache[index];
    const jet::RowLocation where = m_locations[index];
    const std::optional<jet::Value> id = m_engine.valueAt(*m_table, where, m_idColumn);
    // The location may hold another card by now, so the ID is compared before a text is read. On a
    // difference the row's texts stay empty in the cache until it is next emptied.
    if (!id || id->isNull() || id->integer != m_ids[index]) {
        m_stale = true;
        return texts;
    }
    for (std::size_t f = 0; f < CardFieldCount; ++f) {
        if (!m_columns[f])
            continue;
        const std::optional<jet::Value> value = m_engine.valueAt(*m_table, where, *m_columns[f]);
        if (!value) {
            m_stale = true;
            return texts;
        }
        texts[f] = value->displayText();
    }
    return texts;
}

// Looks only at the rows in view: a card hidden by the filter gives nullopt, as an unknown one
// does.
std::optional<std::size_t> CardRows::rowOf(std::int64_t id) const {
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        if (m_ids[m_shown[row]] == id)
            return row;
    }
    return std::nullopt;
}

void CardRows::sortBy(std::optional<CardField> field, bool ascending) {
    const auto reading = m_engine.readTransaction();
    m_sortField = field;
    m_sortByDue = false;
    m_ascending = ascending;
    m_stale = false;
    // Sort keys are not kept, so a change of direction alone reads the table again too.
    pass(field.has_value(), !m_query.empty(), false, nullptr);
    applyOrder();
    applyFilter();
}

void CardRows::setFilter(const std::string& query) {
    std::string folded = foldedForSearch(query);
    if (folded == m_query)
        return;
    m_kept.clear();
    const bool known = !m_query.empty() && m_matches.size() == m_ids.size();
    // A longer query finds a part of what the shorter one found: only those rows are looked at
    // again. A shorter one finds all of it and more: only the others are.
    const bool narrower = known && folded.find(m_query) != std::string::npos;
    const bool wider = known && !folded.empty() && m_query.find(folded) != std::string::npos;
    std::vector<bool> candidates;
    // From "boo" to "book" the candidates are the rows that matched; from "book" to "boo", those
    // that did not.
    if (narrower) {
        candidates = m_matches;
    } else if (wider) {
        candidates = m_matches;
        candidates.flip();
    }
    // pass() replaces m_matches and reports the rows it skipped as not matching, so the earlier
    // matches are set aside here and put back after it.
    const std::vector<bool> before = wider ? m_matches : std::vector<bool>();
    m_query = std::move(folded);
    // The search and, when the table changed since the last pass, the whole reading again: one state.
    const auto reading = m_engine.readTransaction();
    if (m_query.empty()) {
        m_matches.clear();
        applyFilter();
        return;
    }
    // No sort keys are asked for, as m_order stays valid while the rows are the same. On false,
    // reload() searches every row for the new m_query.
    if (!pass(false, true, true, narrower || wider ? &candidates : nullptr)) {
        // The table changed meanwhile: read it again whole, in its order.
        reload();
        return;
    }
    if (wider) {
        for (std::size_t row = 0; row < m_matches.size(); ++row) {
            if (before[row])
                m_matches[row] = true;
        }
    }
    applyFilter();
}

} // namespace varzelun::shell
