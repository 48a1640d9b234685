#include "SortedScan.h"

#include "jet/IndexKey.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <limits>
#include <numeric>
#include <string>

namespace varzelun::database {

namespace {

constexpr char NullFlag = '\x00';
constexpr char ValueFlag = '\x7F';

void appendBigEndian(std::uint64_t bits, std::string& out) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((bits >> shift) & 0xFF);
    }
}

// The first sixteen bytes of a key as a number whose order is theirs (shorter keys padded with
// zeros): they hold a whole number's key, and most of a word's.
struct Prefix {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend auto operator<=>(const Prefix&, const Prefix&) = default;
};

Prefix prefixOf(std::string_view key) {
    const auto bytesAt = [&](std::size_t first) {
        std::uint64_t bits = 0;
        for (std::size_t i = first; i < first + 8; ++i) {
            bits = (bits << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
        }
        return bits;
    };
    return {bytesAt(0), bytesAt(8)};
}

// Positions [first, last) of a list of rows.
using Run = std::pair<std::size_t, std::size_t>;

// The keys of some rows for some terms, one string for all, and the rows sorted by them.
class KeyedRows {
public:
    // Computes the keys of `terms` for `rows` (row numbers of the cursor).
    KeyedRows(jet::TableCursor& cursor, const std::uint32_t* rows, std::size_t count,
              const std::vector<OrderTerm>& terms, const std::vector<ColumnKind>& kinds) {
        m_keys.reserve(count * 10 * terms.size());
        m_start.reserve(count + 1);
        m_entries.reserve(count);
        std::string scratch;
        std::string key;
        for (std::size_t i = 0; i < count; ++i) {
            revisitInOrder(cursor, std::span(rows, count), i); // the rows come in any order
            const std::size_t start = m_keys.size();
            m_start.push_back(static_cast<std::uint32_t>(start));
            key.clear();
            for (const OrderTerm& term : terms) {
                appendSortKey(cursor, term.column, kinds[term.column], term.descending, key, scratch);
            }
            m_keys.append(key);
            if (m_keys.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw Error("The rows are too many to be sorted");
            }
            m_entries.push_back(
                {prefixOf(std::string_view(m_keys).substr(start)), rows[i], static_cast<std::uint32_t>(i)});
        }
        m_start.push_back(static_cast<std::uint32_t>(m_keys.size()));
    }

    // Sorts the rows of positions [begin, end) (as given to the constructor) by their keys, ties in
    // the order they were given, and writes them to `out`. Appends the runs of rows whose keys are
    // equal to `ties`, as [first, last) positions of `out` plus `offset`.
    void sortInto(std::size_t begin, std::size_t end, std::uint32_t* out, std::size_t offset, std::vector<Run>& ties) {
        // Most comparisons stay within the entries: only equal prefixes compare the rest. Equal keys
        // keep the order they were given in, by their numbers, without the buffer of a stable sort.
        const auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = m_entries.begin() + static_cast<std::ptrdiff_t>(end);
        const auto before = [&](const Entry& a, const Entry& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            const int order = keyOf(a).compare(keyOf(b));
            return order != 0 ? order < 0 : a.keyNumber < b.keyNumber;
        };
        if (end - begin < RadixSortFrom) {
            std::sort(first, last, before);
        } else {
            // Many rows: by the first eight bytes of their keys a byte at a time (only the bytes in
            // which they differ), which keeps equal ones in their order, then each run of equal
            // first bytes by the rest.
            radixSortByHigh(first, last);
            for (auto run = first; run != last;) {
                auto runEnd = run + 1;
                while (runEnd != last && runEnd->prefix.high == run->prefix.high) {
                    ++runEnd;
                }
                if (runEnd - run > 1) {
                    std::sort(run, runEnd, before);
                }
                run = runEnd;
            }
        }
        for (std::size_t i = begin; i < end; ++i) {
            out[i - begin] = m_entries[i].row;
            if (i > begin && m_entries[i].prefix == m_entries[i - 1].prefix &&
                keyOf(m_entries[i]) == keyOf(m_entries[i - 1])) {
                const std::size_t at = offset + i - begin;
                if (!ties.empty() && ties.back().second == at) {
                    ties.back().second = at + 1;
                } else {
                    ties.emplace_back(at - 1, at + 1);
                }
            }
        }
    }

private:
    struct Entry {
        Prefix prefix;
        std::uint32_t row = 0;
        std::uint32_t keyNumber = 0;
    };
    using Entries = jet::LargeVector<Entry>;
    // Below this many rows a comparison sort is as fast.
    static constexpr std::ptrdiff_t RadixSortFrom = 4096;

    // Sorts [first, last) by prefix.high, stably: a counting pass for each byte that differs among
    // them, from the lowest.
    void radixSortByHigh(Entries::iterator first, Entries::iterator last) {
        std::uint64_t differ = 0;
        for (auto at = first; at != last; ++at) {
            differ |= at->prefix.high ^ first->prefix.high;
        }
        Entries other(static_cast<std::size_t>(last - first));
        Entry* from = &*first;
        Entry* to = other.data();
        const std::size_t count = other.size();
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differ >> shift) & 0xFF) == 0) {
                continue;
            }
            std::array<std::size_t, 257> starts{};
            for (std::size_t i = 0; i < count; ++i) {
                ++starts[((from[i].prefix.high >> shift) & 0xFF) + 1];
            }
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            for (std::size_t i = 0; i < count; ++i) {
                to[starts[(from[i].prefix.high >> shift) & 0xFF]++] = from[i];
            }
            std::swap(from, to);
        }
        if (from != &*first) {
            std::copy(from, from + count, first);
        }
    }
    std::string_view keyOf(const Entry& entry) const {
        return std::string_view(m_keys).substr(m_start[entry.keyNumber],
                                               m_start[entry.keyNumber + 1] - m_start[entry.keyNumber]);
    }

    jet::LargeString m_keys; // in large blocks: a million keys take few first touches
    jet::LargeVector<std::uint32_t> m_start;
    jet::LargeVector<Entry> m_entries;
};

// Sorts each run of `rows` by terms[term...]; ties keep their order. The keys of a term are computed
// for the rows of all runs in one pass, so that reading them ahead works across runs.
void sortRuns(jet::TableCursor& cursor, std::uint32_t* rows, const std::vector<Run>& runs,
              const std::vector<OrderTerm>& terms, std::size_t term, const std::vector<ColumnKind>& kinds) {
    if (term == terms.size() || runs.empty()) {
        return;
    }
    std::size_t total = 0;
    for (const auto& [begin, end] : runs) {
        total += end - begin;
    }
    jet::LargeVector<std::uint32_t> listed;
    listed.reserve(total);
    for (const auto& [begin, end] : runs) {
        listed.insert(listed.end(), rows + begin, rows + end);
    }
    // The first term decides almost every pair: the keys of the next one are computed only for the
    // rows it leaves tied.
    KeyedRows keyed(cursor, listed.data(), listed.size(), std::vector<OrderTerm>{terms[term]}, kinds);
    std::vector<Run> ties;
    std::size_t at = 0;
    for (const auto& [begin, end] : runs) {
        keyed.sortInto(at, at + (end - begin), rows + begin, begin, ties);
        at += end - begin;
    }
    sortRuns(cursor, rows, ties, terms, term + 1, kinds);
}

} // namespace

std::string describeSortedScan(const std::vector<OrderTerm>& terms) {
    std::string text;
    for (const OrderTerm& term : terms) {
        text += std::to_string(term.column) + (term.descending ? "d," : "a,");
    }
    return text;
}

std::vector<OrderTerm> parseSortedScan(std::string_view text) {
    std::vector<OrderTerm> terms;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        terms.push_back({std::stoul(std::string(text.substr(at, end - at))), end < text.size() && text[end] == 'd'});
        at = end + 2;
    }
    return terms;
}

void appendSortKey(const jet::TableCursor& row, std::size_t column, ColumnKind kind, bool descending, std::string& out,
                   std::string& scratch) {
    const std::size_t start = out.size();
    if (row.isNull(column)) {
        out += NullFlag;
    } else {
        switch (kind) {
        case ColumnKind::Integer:
            out += ValueFlag;
            appendBigEndian(static_cast<std::uint64_t>(row.value(column).integer) ^ (std::uint64_t{1} << 63), out);
            break;
        case ColumnKind::Real: {
            const auto bits = std::bit_cast<std::uint64_t>(row.value(column).real);
            out += ValueFlag;
            appendBigEndian((bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63), out);
            break;
        }
        case ColumnKind::Text:
            scratch.clear();
            row.appendDisplayText(column, scratch);
            jet::appendGeneralTextKey(scratch, out);
            break;
        case ColumnKind::DisplayText:
        case ColumnKind::Blob: {
            scratch.clear();
            if (kind == ColumnKind::Blob) {
                scratch = row.value(column).bytes;
            } else {
                row.appendDisplayText(column, scratch);
            }
            out += ValueFlag;
            for (const char c : scratch) {
                out += c;
                if (c == '\x00') {
                    out += '\xFF';
                }
            }
            out.append(2, '\x00');
            break;
        }
        }
    }
    if (descending) {
        for (std::size_t i = start; i < out.size(); ++i) {
            out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
        }
    }
}

void revisitInOrder(jet::TableCursor& rows, std::span<const std::uint32_t> order, std::size_t at) {
    rows.revisit(order[at]);
    constexpr std::size_t Ahead = 16;
    const std::size_t soon = at + Ahead;
    const std::size_t later = soon + Ahead;
    const std::size_t none = rows.passed();
    rows.prefetch(soon < order.size() ? order[soon] : none, later < order.size() ? order[later] : none);
}

jet::LargeVector<std::uint32_t> sortRows(jet::TableCursor& rows, const std::vector<OrderTerm>& terms,
                                         const std::vector<ColumnKind>& kinds) {
    const std::size_t count = rows.passed();
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("The rows are too many to be sorted");
    }
    jet::LargeVector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    if (count > 1) {
        sortRuns(rows, order.data(), {Run{0, count}}, terms, 0, kinds);
    }
    return order;
}

} // namespace varzelun::database
