/*
 * Writes the cards of a table as sorted text lines without keeping whole sort keys in memory.
 * writeDueList checks the table and its columns, then builds a DueList, whose constructor scans
 * the rows once into three parallel buffers and sorts the cards; write then prints them. Sorting
 * moves only the small Card records, so each carries its place in the table, through which its
 * word's text is still found.
 */
#include "DueList.h"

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

// Inverting the top bit makes unsigned order agree with signed order: -1 becomes
// 0x7FFFFFFFFFFFFFFF, 0 becomes 0x8000000000000000 and 1 becomes 0x8000000000000001.
constexpr std::uint64_t SignBit = std::uint64_t{1} << 63;
constexpr std::uint32_t NoId = std::uint32_t{1} << 31; // in Card::place

struct Card {
    std::uint64_t due = 0;   // 0: no ltime; else the ltime with its sign bit inverted (never 0 for 32 bits)
    std::uint64_t word = 0;  // the first 8 bytes of the word's sort key, big-endian; 0 only for no word
    std::uint32_t place = 0; // the row's place in the table's order, NoId set when the card has no ID
    std::int32_t id = 0;
};
static_assert(sizeof(Card) == 24);

// Comparing places with NoId masked off makes this a total order in which a missing ID has no
// influence.
bool before(const Card& a, const Card& b) {
    if (a.due != b.due) {
        return a.due < b.due;
    }
    if (a.word != b.word) {
        return a.word < b.word;
    }
    return (a.place & ~NoId) < (b.place & ~NoId);
}

// Accepting only these types is what lets an ID fit Card::id and keeps 0 free in Card::due to mean
// no ltime.
bool isWholeNumber(jet::ColumnType type) {
    return type == jet::ColumnType::Byte || type == jet::ColumnType::Integer || type == jet::ColumnType::Long;
}

// Packs the bytes so that comparing integers compares keys bytewise. A short key is padded with
// zeros: bytes 12 34 give 0x1234000000000000. Equal prefixes therefore do not prove equal keys,
// and sort() has to settle them.
std::uint64_t prefixOf(std::string_view key) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        bits = (bits << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
    }
    return bits;
}

void appendNumber(std::int64_t number, std::string& out) {
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

class DueList {
public:
    DueList(const jet::Database& database, const jet::Table& book, std::size_t id, std::size_t word,
            std::size_t ltime) {
        const std::size_t expected = std::min<std::size_t>(book.storedRowCount, MaxReserved);
        m_cards.reserve(expected);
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
            if (!cursor.isNull(ltime)) {
                card.due = static_cast<std::uint64_t>(cursor.value(ltime).integer) ^ SignBit;
            }
            if (cursor.isNull(id)) {
                card.place |= NoId;
            } else {
                card.id = static_cast<std::int32_t>(cursor.value(id).integer);
            }
            // Pushed for a card without a word too, so that places keep matching and its range
            // comes out empty.
            m_wordStart.push_back(static_cast<std::uint32_t>(m_words.size()));
            if (!cursor.isNull(word)) {
                text.clear();
                cursor.appendDisplayText(word, text);
                m_words.append(text);
                // Checked after each append, so the next offset always fits the 32 bits it is cast
                // to.
                if (m_words.size() > std::numeric_limits<std::uint32_t>::max()) {
                    throw Error("The cards' words are too many to be listed");
                }
                key.clear();
                jet::appendGeneralTextKey(text, key);
                card.word = prefixOf(key);
            }
            m_cards.push_back(card);
        }
        // The closing offset gives the last card an end; wordOf() reads one entry past the card's
        // place, so this must precede sort().
        m_wordStart.push_back(static_cast<std::uint32_t>(m_words.size()));
        sort();
    }

    void write(Output& out) const {
        std::string& buffer = out.buffer();
        for (const Card& card : m_cards) {
            if (card.due != 0) {
                appendNumber(static_cast<std::int64_t>(card.due ^ SignBit), buffer);
            }
            buffer += '\t';
            appendEscaped(wordOf(card), buffer);
            buffer += '\t';
            // Tested by the flag, not by the number, so an ID of 0 is still printed as 0.
            if ((card.place & NoId) == 0) {
                appendNumber(card.id, buffer);
            }
            buffer += '\n';
            out.drainIfFull();
        }
    }

private:
    // A damaged definition may claim any number of rows; past this the buffers grow as they fill.
    static constexpr std::size_t MaxReserved = std::size_t{1} << 24;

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
            // Cards of a run share one prefix, so testing the first is enough. With cards 3, 4 and
            // 5 alike, first is 3 and last is 6, and only those three have their full keys
            // rebuilt.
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
    const jet::Table* book = database.findTable("book");
    if (book == nullptr) {
        return false;
    }
    const auto id = book->findColumn("ID");
    const auto word = book->findColumn("Word");
    const auto ltime = book->findColumn("ltime");
    if (!id || !word || !ltime || !isWholeNumber(book->columns[*id].type) ||
        !isWholeNumber(book->columns[*ltime].type) || book->columns[*word].type != jet::ColumnType::Text) {
        return false;
    }
    // The whole table is read and sorted before the first line is written, so a read that throws
    // leaves the output untouched.
    const DueList list(database, *book, *id, *word, *ltime);
    list.write(out);
    return true;
}

} // namespace varzelun::tools
