#include "SortedScan.h"

#include "JetGeneralCollation.h"

#include <bit>
#include <cstdio>

namespace varzelun::database {

namespace {

int compareStored(const MaterializedRows& rows, const StoredValue& a, const StoredValue& b, ColumnKind kind,
                  const JetGeneralCollation& collation) {
    if (a.type == StoredValue::Type::Null || b.type == StoredValue::Type::Null) {
        return static_cast<int>(b.type == StoredValue::Type::Null) -
               static_cast<int>(a.type == StoredValue::Type::Null);
    }
    switch (a.type) {
    case StoredValue::Type::Integer: {
        const auto x = static_cast<std::int64_t>(a.data);
        const auto y = static_cast<std::int64_t>(b.data);
        return (x > y) - (x < y);
    }
    case StoredValue::Type::Real: {
        const auto x = std::bit_cast<double>(a.data);
        const auto y = std::bit_cast<double>(b.data);
        return (x > y) - (x < y);
    }
    default:
        if (kind == ColumnKind::Text) {
            return collation.compare(rows.bytesOf(a), rows.bytesOf(b));
        }
        return rows.bytesOf(a).compare(rows.bytesOf(b));
    }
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

void sortRows(MaterializedRows& rows, const std::vector<OrderTerm>& terms, const std::vector<ColumnKind>& kinds,
              const JetGeneralCollation& collation) {
    const std::size_t width = rows.width;
    auto less = [&](std::uint32_t x, std::uint32_t y) {
        for (const OrderTerm& term : terms) {
            const int result = compareStored(rows, rows.values[x * width + term.column],
                                             rows.values[y * width + term.column], kinds[term.column], collation);
            if (result != 0) {
                return term.descending ? result > 0 : result < 0;
            }
        }
        return false;
    };
    // Sorting (first key, row) pairs keeps the work in the cache: the key is the first term's value
    // when it is an integer, or a prefix of its rank in the text order when every text is ASCII;
    // equal keys fall back to the full comparison.
    struct Entry {
        std::int64_t key = 0;
        std::uint32_t row = 0;
    };
    const OrderTerm first = terms.front();
    const ColumnKind firstKind = kinds[first.column];
    std::vector<Entry> entries(rows.rowids.size());
    bool keyed = firstKind == ColumnKind::Integer || firstKind == ColumnKind::Text;
    for (std::uint32_t row = 0; row < entries.size() && keyed; ++row) {
        const StoredValue& value = rows.values[row * width + first.column];
        std::int64_t key = std::numeric_limits<std::int64_t>::min(); // null, and nothing below it
        if (value.type == StoredValue::Type::Integer) {
            key = static_cast<std::int64_t>(value.data);
        } else if (value.type == StoredValue::Type::Text) {
            const auto prefix = collation.asciiPrefixKey(rows.bytesOf(value));
            keyed = prefix.has_value();
            // Unsigned order mapped onto signed order.
            key = static_cast<std::int64_t>(prefix.value_or(0) ^ (std::uint64_t{1} << 63));
        }
        entries[row] = {key, row};
    }
    if (!keyed) {
        for (std::uint32_t row = 0; row < entries.size(); ++row) {
            entries[row] = {0, row};
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.key != b.key) {
            return first.descending ? a.key > b.key : a.key < b.key;
        }
        return less(a.row, b.row);
    });
    rows.order.resize(entries.size());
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
