// Texts in quotes. singleQuoted: a name as messages show it, "the index 'WordOnce'". doubleQuoted:
// a text between double quotes, each double quote in it doubled, as both SQLite identifiers and
// OLE DB connection string values quote a text that may hold any character.
#pragma once

#include <string>
#include <string_view>

namespace varzelun::deck {

inline std::string singleQuoted(std::string_view text) {
    std::string quoted = "'";
    quoted += text;
    quoted += '\'';
    return quoted;
}

inline std::string doubleQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace varzelun::deck
