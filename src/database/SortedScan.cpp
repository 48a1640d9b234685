#include "SortedScan.h"

#include "jet/IndexKey.h"

#include <bit>
#include <cstdio>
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

// The first eight bytes of a key as a number whose order is theirs (shorter keys padded with zeros).
std::uint64_t prefixOf(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
    }
    return prefix;
}

} // namespace

std::string describeSortedScan(std::uint64_t columnsUsed, const std::vector<OrderTerm>& terms) {
    char mask[17];
    std::snprintf(mask, sizeof mask, "%016llx", static_cast<unsigned long long>(columnsUsed));
    std::string text = std::string(mask) + ":";
    for (const OrderTerm& term : terms) {
        text += std::to_string(term.column) + (term.descending ? "d," : "a,");
    }
    return text;
}

std::pair<std::uint64_t, std::vector<OrderTerm>> parseSortedScan(std::string_view text) {
    const std::uint64_t columnsUsed = std::stoull(std::string(text.substr(0, 16)), nullptr, 16);
    std::vector<OrderTerm> terms;
    std::size_t at = 17;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        terms.push_back({std::stoul(std::string(text.substr(at, end - at))), text[end] == 'd'});
        at = end + 2;
    }
    return {columnsUsed, terms};
}

StoredValue storedValue(const jet::TableCursor& row, std::size_t column, ColumnKind kind, MaterializedRows& rows,
                        std::string& text) {
    if (row.isNull(column)) {
        return {};
    }
    switch (kind) {
    case ColumnKind::Integer:
        return {StoredValue::Type::Integer, 0, static_cast<std::uint64_t>(row.value(column).integer)};
    case ColumnKind::Real:
        return {StoredValue::Type::Real, 0, std::bit_cast<std::uint64_t>(row.value(column).real)};
    case ColumnKind::Blob:
        return rows.storeBytes(StoredValue::Type::Blob, row.value(column).bytes);
    case ColumnKind::Text:
    case ColumnKind::DisplayText:
        text.clear();
        row.appendDisplayText(column, text);
        return rows.storeBytes(StoredValue::Type::Text, text);
    }
    return {};
}

void appendSortKey(const MaterializedRows& rows, const StoredValue& value, ColumnKind kind, bool descending,
                   std::string& out) {
    const std::size_t start = out.size();
    switch (value.type) {
    case StoredValue::Type::Null:
        out += NullFlag;
        break;
    case StoredValue::Type::Integer:
        out += ValueFlag;
        appendBigEndian(value.data ^ (std::uint64_t{1} << 63), out);
        break;
    case StoredValue::Type::Real: {
        const std::uint64_t bits = value.data;
        out += ValueFlag;
        appendBigEndian((bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63), out);
        break;
    }
    case StoredValue::Type::Text:
        if (kind == ColumnKind::Text) {
            out += jet::generalTextKey(rows.bytesOf(value));
            break;
        }
        [[fallthrough]];
    case StoredValue::Type::Blob:
        out += ValueFlag;
        for (const char c : rows.bytesOf(value)) {
            out += c;
            if (c == '\x00') {
                out += '\xFF';
            }
        }
        out.append(2, '\x00');
        break;
    }
    if (descending) {
        for (std::size_t i = start; i < out.size(); ++i) {
            out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
        }
    }
}

void sortRows(MaterializedRows& rows, const std::vector<OrderTerm>& terms, const std::vector<ColumnKind>& kinds) {
    const std::size_t width = rows.width;
    const std::size_t count = rows.rowids.size();
    // Every row's key lies in one string; the entries sorted are (first eight key bytes, row), so
    // that most comparisons stay within the entries, and equal prefixes compare the rest.
    struct Entry {
        std::uint64_t prefix = 0;
        std::uint32_t row = 0;
    };
    std::string keys;
    reserveLarge(keys, count * 16 * terms.size());
    std::vector<std::uint32_t> keyStart;
    reserveLarge(keyStart, count + 1);
    keyStart.resize(count + 1);
    std::vector<Entry> entries;
    reserveLarge(entries, count);
    entries.resize(count);
    for (std::uint32_t row = 0; row < count; ++row) {
        keyStart[row] = static_cast<std::uint32_t>(keys.size());
        for (const OrderTerm& term : terms) {
            appendSortKey(rows, rows.values[row * width + term.column], kinds[term.column], term.descending, keys);
        }
        if (keys.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw Error("The rows are too many to be sorted");
        }
        entries[row] = {prefixOf(std::string_view(keys).substr(keyStart[row])), row};
    }
    keyStart[count] = static_cast<std::uint32_t>(keys.size());
    const std::string_view all(keys);
    const auto keyOf = [&](std::uint32_t row) { return all.substr(keyStart[row], keyStart[row + 1] - keyStart[row]); };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        return keyOf(a.row) < keyOf(b.row);
    });
    rows.order.resize(count);
    std::transform(entries.begin(), entries.end(), rows.order.begin(), [](const Entry& entry) { return entry.row; });
}

void prefetchSortedRows(const MaterializedRows& rows, std::size_t at) {
    const std::size_t far = at + 8;
    if (far < rows.order.size()) {
        __builtin_prefetch(&rows.values[rows.order[far] * rows.width]);
    }
    const std::size_t near = at + 4;
    if (near < rows.order.size()) {
        const StoredValue* values = &rows.values[rows.order[near] * rows.width];
        for (std::size_t column = 0; column < rows.width; ++column) {
            if (values[column].type == StoredValue::Type::Text || values[column].type == StoredValue::Type::Blob) {
                __builtin_prefetch(rows.bytesOf(values[column]).data());
            }
        }
    }
}

} // namespace varzelun::database
