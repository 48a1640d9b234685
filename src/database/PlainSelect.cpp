#include "PlainSelect.h"

#include "jet/Ascii.h"

#include <initializer_list>

namespace varzelun::database {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isWordPart(char c) {
    return isWordStart(c) || (c >= '0' && c <= '9');
}

// Splits the statement into words and single punctuation characters, skipping white space.
class Tokens {
public:
    explicit Tokens(std::string_view sql) : m_sql(sql) {}

    // The next token; empty at the end, and for a character no plain statement holds (a quote, a
    // comment, a dot) `m_bad` is set and the statement is not recognised.
    std::string_view next() {
        while (m_at < m_sql.size() && isSpace(m_sql[m_at])) {
            ++m_at;
        }
        if (m_at == m_sql.size()) {
            return {};
        }
        const std::size_t start = m_at;
        if (isWordStart(m_sql[m_at])) {
            while (m_at < m_sql.size() && isWordPart(m_sql[m_at])) {
                ++m_at;
            }
            return m_sql.substr(start, m_at - start);
        }
        const char c = m_sql[m_at];
        if (c == '*' || c == ',' || c == ';') {
            ++m_at;
            return m_sql.substr(start, 1);
        }
        m_bad = true;
        m_at = m_sql.size();
        return {};
    }
    bool bad() const { return m_bad; }

private:
    std::string_view m_sql;
    std::size_t m_at = 0;
    bool m_bad = false;
};

bool isKeyword(std::string_view token, std::string_view keyword) {
    return jet::equalsIgnoringCase(token, keyword);
}

// A name, not a literal that SQL would read as a value (ORDER BY NULL orders by nothing).
bool isName(std::string_view token) {
    if (token.empty() || !isWordStart(token.front())) {
        return false;
    }
    for (std::string_view literal : {"NULL", "TRUE", "FALSE", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"}) {
        if (isKeyword(token, literal)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<PlainSelect> parsePlainSelect(std::string_view sql) {
    Tokens tokens(sql);
    if (!isKeyword(tokens.next(), "SELECT") || tokens.next() != "*" || !isKeyword(tokens.next(), "FROM")) {
        return std::nullopt;
    }
    PlainSelect select;
    std::string_view token = tokens.next();
    if (!isName(token)) {
        return std::nullopt;
    }
    select.table = std::string(token);
    token = tokens.next();
    if (isKeyword(token, "ORDER")) {
        if (!isKeyword(tokens.next(), "BY")) {
            return std::nullopt;
        }
        do {
            token = tokens.next();
            if (!isName(token)) {
                return std::nullopt;
            }
            PlainSelect::Term& term = select.order.emplace_back();
            term.column = std::string(token);
            token = tokens.next();
            if (isKeyword(token, "ASC") || isKeyword(token, "DESC")) {
                term.descending = isKeyword(token, "DESC");
                token = tokens.next();
            }
        } while (token == ",");
    }
    if (token == ";") {
        token = tokens.next();
    }
    if (!token.empty() || tokens.bad()) {
        return std::nullopt;
    }
    return select;
}

} // namespace varzelun::database
