// The card lists of `due` and `renumber` (CardList.h): one scan, a sort of 24-byte cards, the words
// compared whole only where their first key bytes tie.
#include "CardList.h"

#include "jet/Budgets.h"
#include "jet/IndexKey.h"
#include "jet/LargeAllocator.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::tools {

namespace {

constexpr std::uint64_t SignBit = std::uint64_t{1} << 63;
constexpr std::uint32_t NoId = std::uint32_t{1} << 31; // in Card::place

struct Card {
    std::uint64_t due = 0;   // 0: no ltime or the alphabetical order; else the ltime with its sign bit inverted
    std::uint64_t word = 0;  // the first 8 bytes of the word's sort key, big-endian; 0 only for no word
    std::uint32_t place = 0; // the row's place in the table's order, NoId set when the card has no ID
    std::int32_t id = 0;
};
static_assert(sizeof(Card) == 24);

bool before(const Card& a, const Card& b) {
    if (a.due != b.due) {
        return a.due < b.due;
    }
    if (a.word != b.word) {
        return a.word < b.word;
    }
    return (a.place & ~NoId) < (b.place & ~NoId);
}

bool isWholeNumber(jet::ColumnType type) {
    return type == jet::ColumnType::Byte || type == jet::ColumnType::Integer || type == jet::ColumnType::Long;
}

std::uint64_t prefixOf(std::string_view key) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        bits = (bits << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
    }
    return bits;
}

void appendNumber(std::int64_t number, std::string& out) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

struct BookColumns {
    const jet::Table* book = nullptr;
    std::size_t id = 0;
    std::size_t word = 0;
    std::size_t ltime = 0;
};

std::optional<BookColumns> bookColumns(const jet::Database& database) {
    const jet::Table* book = database.findTable("book");
    if (book == nullptr) {
        return std::nullopt;
    }
    const auto id = book->findColumn("ID");
    const auto word = book->findColumn("Word");
    const auto ltime = book->findColumn("ltime");
    if (!id || !word || !ltime || !isWholeNumber(book->columns[*id].type) ||
        !isWholeNumber(book->columns[*ltime].type) || book->columns[*word].type != jet::ColumnType::Text) {
        return std::nullopt;
    }
    return BookColumns{book, *id, *word, *ltime};
}

enum class Order { Due, Alphabetical };

using Change = jet::Database::CompactIntegerChange;

class CardList {
public:
    // Reads the cards of book in `order`. `changes`, when given, receives for each card, in the
    // table's order, the change of its ltime that renumbering makes: its row, its ID and the ltime
    // seen there, the new value left for the caller.
    CardList(const jet::Database& database, const BookColumns& columns, Order order,
             jet::LargeVector<Change>* changes = nullptr) {
        const jet::Table& book = *columns.book;
        const std::size_t id = columns.id;
        const std::size_t word = columns.word;
        const std::size_t ltime = columns.ltime;
        const std::size_t expected = std::min<std::size_t>(book.storedRowCount, MaxReserved);
        m_cards.reserve(expected);
        if (changes != nullptr) {
            changes->reserve(expected);
        }
        m_wordStart.reserve(expected + 1);
        m_words.reserve(expected * 10);
        std::string text;
        std::string key;
        for (auto cursor = database.scan(book); cursor.next();) {
            Card card;
            card.place = static_cast<std::uint32_t>(m_cards.size());
            if (card.place >= NoId) {
                throw Error("The cards are too many to be listed");
            }
            const bool hasLtime = !cursor.isNull(ltime);
            const std::int64_t due = hasLtime ? cursor.value(ltime).integer : 0;
            if (order == Order::Due) {
                card.due = hasLtime ? static_cast<std::uint64_t>(due) ^ SignBit : 0;
            }
            if (cursor.isNull(id)) {
                card.place |= NoId;
            } else {
                card.id = static_cast<std::int32_t>(cursor.value(id).integer);
            }
            m_wordStart.push_back(static_cast<std::uint32_t>(m_words.size()));
            if (!cursor.isNull(word)) {
                text.clear();
                cursor.appendDisplayText(word, text);
                m_words.append(text);
                if (m_words.size() > std::numeric_limits<std::uint32_t>::max()) {
                    throw Error("The cards' words are too many to be listed");
                }
                key.clear();
                jet::appendGeneralTextKey(text, key);
                card.word = prefixOf(key);
            }
            if (changes != nullptr) {
                const auto flags =
                    static_cast<std::uint8_t>(Change::CheckExpected | (hasLtime ? 0 : Change::ExpectNull));
                changes->push_back({cursor.location().page, cursor.location().slot, flags, card.id,
                                    static_cast<std::int32_t>(due), 0});
            }
            m_cards.push_back(card);
        }
        m_wordStart.push_back(static_cast<std::uint32_t>(m_words.size()));
        sort();
    }

    const jet::LargeVector<Card>& cards() const { return m_cards; }
    static std::uint32_t placeOf(const Card& card) { return card.place & ~NoId; }
    static bool hasId(const Card& card) { return (card.place & NoId) == 0; }

    void write(Output& out) const {
        std::string& buffer = out.buffer();
        for (const Card& card : m_cards) {
            if (card.due != 0) {
                appendNumber(static_cast<std::int64_t>(card.due ^ SignBit), buffer);
            }
            buffer += '\t';
            appendEscaped(wordOf(card), buffer);
            buffer += '\t';
            if ((card.place & NoId) == 0) {
                appendNumber(card.id, buffer);
            }
            buffer += '\n';
            out.drainIfFull();
        }
    }

private:
    static constexpr std::size_t MaxReserved = jet::budget::ReservedRows;

    std::string_view wordOf(const Card& card) const {
        const std::uint32_t place = card.place & ~NoId;
        return std::string_view(m_words).substr(m_wordStart[place], m_wordStart[place + 1] - m_wordStart[place]);
    }

    // By ltime and the words' first key bytes, then each run of cards equal in both (and holding a
    // word) by the whole keys of their words; a run is in table order, which ties keep.
    void sort() {
        std::sort(m_cards.begin(), m_cards.end(), before);
        std::vector<std::pair<std::string, Card>> run;
        for (std::size_t first = 0; first < m_cards.size();) {
            std::size_t last = first + 1;
            while (last < m_cards.size() && m_cards[last].due == m_cards[first].due &&
                   m_cards[last].word == m_cards[first].word) {
                ++last;
            }
            if (last - first > 1 && m_cards[first].word != 0) {
                run.clear();
                for (std::size_t i = first; i < last; ++i) {
                    run.emplace_back(jet::generalTextKey(wordOf(m_cards[i])), m_cards[i]);
                }
                std::stable_sort(run.begin(), run.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t i = first; i < last; ++i) {
                    m_cards[i] = run[i - first].second;
                }
            }
            first = last;
        }
    }

    jet::LargeVector<Card> m_cards;
    jet::LargeVector<std::uint32_t> m_wordStart; // of the card at place p: [m_wordStart[p], m_wordStart[p + 1])
    jet::LargeString m_words;
};

} // namespace

bool writeDueList(const jet::Database& database, Output& out) {
    const auto reading = database.readTransaction();
    const auto columns = bookColumns(database);
    if (!columns) {
        return false;
    }
    const CardList list(database, *columns, Order::Due);
    list.write(out);
    return true;
}

std::optional<std::size_t> renumberCards(jet::Database& database) {
    std::optional<BookColumns> columns;
    jet::LargeVector<Change> changes; // in the table's order
    {
        const auto reading = database.readTransaction();
        columns = bookColumns(database);
        if (!columns) {
            return std::nullopt;
        }
        const CardList list(database, *columns, Order::Alphabetical, &changes);
        // A card without an ID cannot be checked by it before its write, and the cards of an ID
        // shared by several are numbered by it, as the program numbers them: left to the review.
        {
            jet::LargeVector<std::int32_t> ids;
            ids.reserve(list.cards().size());
            for (const Card& card : list.cards()) {
                if (!CardList::hasId(card)) {
                    return std::nullopt;
                }
                ids.push_back(card.id);
            }
            std::sort(ids.begin(), ids.end());
            if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
                return std::nullopt;
            }
        }
        std::int32_t place = 0;
        for (const Card& card : list.cards()) {
            changes[CardList::placeOf(card)].value = ++place;
        }
    }
    database.setIntegers(*columns->book, columns->id, columns->ltime, std::span<const Change>(changes));
    return changes.size();
}

} // namespace varzelun::tools
