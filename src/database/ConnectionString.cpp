// OLE DB connection string syntax: `key=value;key=value;...`.
#include "database/Connection.h"
#include "deck/Quoted.h"

#include "jet/Error.h"

#include <algorithm>
#include <string_view>

namespace varzelun::database {

namespace {

// Splits a connection string into trimmed key and value pairs in one pass from left to right, and
// quotes values for the way back. One index moves through the text: each round reads a key up to
// its "=", then a quoted or bare value, then steps over the ";". Text that fits neither form
// throws an error quoting the place, so a caller gets the complete list or none.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

[[noreturn]] void malformed(std::string_view near) {
    throw Error("The connection string is malformed near \"" + trimmed(near) + "\"");
}

} // namespace

std::vector<std::pair<std::string, std::string>> parseConnectionString(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        // 1. The key, up to a single "=" ("==" stands for "=" inside a key).
        std::string key;
        const std::size_t keyStart = at;
        bool sawEquals = false;
        while (at < text.size()) {
            // A doubled "=" belongs to the key and a single one ends it: "a==b=c" gives the key
            // "a=b" and the value "c".
            if (text[at] == '=') {
                if (at + 1 < text.size() && text[at + 1] == '=') {
                    key += '=';
                    at += 2;
                    continue;
                }
                sawEquals = true;
                ++at;
                break;
            }
            if (text[at] == ';') {
                break;
            }
            key += text[at++];
        }
        if (!sawEquals) {
            // Without "=", only blanks are accepted, such as a line end after the last ";".
            if (!trimmed(key).empty()) {
                malformed(std::string_view(text).substr(keyStart, at - keyStart));
            }
            ++at; // an empty pair between two ";"
            continue;
        }
        // Trimming matters for joined strings: ConnectionTemplate ends in ";\r\n", so the key
        // appended after it arrives as "\r\nData Source".
        key = trimmed(key);
        if (key.empty()) {
            malformed(std::string_view(text).substr(keyStart, at - keyStart));
        }

        // 2. The value: quoted, or up to the next ";" without the blanks around it.
        while (at < text.size() && isBlank(text[at])) {
            ++at;
        }
        std::string value;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const char quote = text[at];
            const std::size_t valueStart = at++;
            bool closed = false;
            while (at < text.size()) {
                if (text[at] == quote) {
                    // A doubled quote stands for one: "a""b" in double quotes yields a"b. The
                    // other kind of quote needs no doubling.
                    if (at + 1 < text.size() && text[at + 1] == quote) {
                        value += quote;
                        at += 2;
                        continue;
                    }
                    closed = true;
                    ++at;
                    break;
                }
                value += text[at++];
            }
            while (at < text.size() && isBlank(text[at])) {
                ++at;
            }
            if (!closed || (at < text.size() && text[at] != ';')) {
                malformed(std::string_view(text).substr(valueStart));
            }
        } else {
            // A bare value runs to the next ";" or the end, so a further "=" stays in it: "a=b=c"
            // gives the value "b=c".
            const std::size_t end = std::min(text.find(';', at), text.size());
            value = trimmed(std::string_view(text).substr(at, end - at));
            at = end;
        }
        // At the end of the text this moves one past its size, which the "<" in the loop condition
        // allows for.
        ++at; // the ";"
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::string quoteConnectionValue(const std::string& value) {
    return deck::doubleQuoted(value);
}

} // namespace varzelun::database
