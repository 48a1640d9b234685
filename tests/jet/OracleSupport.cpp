/*
 * Turns UTF-16 text into JSON literals for the oracle's input, parses its tab-separated key
 * listing back into raw bytes, and compares computed index keys with those stored on index pages.
 * Both forms of the parsed listing come from one line parser, which keeps the order of the lines.
 * The comparison scans the table for rows and looks each one up among the index entries by page
 * and slot, printing differing keys as hex.
 */
#include "OracleSupport.h"

#include "IndexPages.h"

#include <cstdio>
#include <stdexcept>

namespace varzelun::jet::testing {
std::string jsonString(std::u16string_view text) {
    std::string json = "\"";
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
            json.push_back(static_cast<char>(unit));
        } else {
            // Seven bytes are used at most: a backslash, the u, four digits and the terminator, as
            // a code unit never exceeds FFFF.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
            json += escape;
        }
    }
    return json + "\"";
}

std::vector<std::pair<std::int64_t, std::string>> keyLines(const std::string& output) {
    std::vector<std::pair<std::int64_t, std::string>> keys;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end;
        const std::string_view line = std::string_view(output).substr(start, end - start);
        start = end + 1;
        const std::size_t firstTab = line.find('\t');
        const std::size_t lastTab = line.rfind('\t');
        // An empty key, with the tab at position 0, is accepted; an empty line has no tab and
        // throws.
        if (firstTab == std::string_view::npos || firstTab % 2 != 0) {
            throw std::runtime_error("unexpected keys line: " + std::string(line));
        }
        std::string key;
        for (std::size_t i = 0; i < firstTab; i += 2) {
            key.push_back(static_cast<char>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16)));
        }
        keys.emplace_back(std::stoll(std::string(line.substr(lastTab + 1))), std::move(key));
    }
    return keys;
}

std::map<std::int64_t, std::string> keysById(const std::string& output) {
    std::map<std::int64_t, std::string> keys;
    for (auto& [id, key] : keyLines(output)) {
        // If an integer occurs twice, the later line's key wins.
        keys[id] = std::move(key);
    }
    return keys;
}

std::string hex(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        char pair[3];
        // Without the cast a negative char would be sign-extended: byte 80 would format as
        // ffffff80 and be cut to "ff".
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(byte));
        text += pair;
    }
    return text;
}

void expectDescendingIndexKeys(const std::string& path, const std::string& table, std::size_t rows,
                               const std::function<std::string(std::int64_t n, const Value& w)>& ours,
                               const std::function<std::string(std::int64_t n)>& name) {
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Table& words = database->table(table);
    const auto indexes = readIndexes(path, words.tdefPage);
    ASSERT_EQ(indexes.size(), 1U);
    const IndexEntries& index = indexes.front();
    ASSERT_EQ(index.ascending, std::vector<bool>{false});
    std::size_t read = 0;
    std::size_t mismatches = 0;
    for (auto cursor = database->scan(words); cursor.next();) {
        ++read;
        const std::int64_t n = cursor.value(words.columnIndex("n")).integer;
        const std::string key = ours(n, cursor.value(words.columnIndex("w")));
        const auto entry = index.keys.find({cursor.location().page, cursor.location().slot});
        ASSERT_NE(entry, index.keys.end()) << name(n);
        // The count goes up for every differing key, even after the 20th, so the total checked at
        // the end is complete.
        if (key != entry->second && ++mismatches <= 20) {
            ADD_FAILURE() << name(n) << ": ours " << hex(key) << ", index page " << hex(entry->second);
        }
    }
    EXPECT_EQ(read, rows);
    // Catches index entries that belong to no scanned row, which the lookups by row cannot notice.
    EXPECT_EQ(index.entryCount, rows);
    EXPECT_EQ(mismatches, 0U) << "rows whose descending keys differ";
}

} // namespace varzelun::jet::testing
