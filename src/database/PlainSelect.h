// The statements whose result a data set takes straight from the engine, without SQLite stepping
// through it: every column of one table, in storage order or ordered by some of its columns.
//
//   SELECT * FROM <table> [ORDER BY <column> [ASC | DESC] {, <column> [ASC | DESC]}] [;]
//
// Keywords in any case, names as bare identifiers (ASCII letters, digits and underscores, not
// starting with a digit). Anything else (quoted names, aliases, WHERE, COLLATE, a second table) is
// not recognised and runs through SQL as usual.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::database {

struct PlainSelect {
    struct Term {
        std::string column;
        bool descending = false;
        friend bool operator==(const Term&, const Term&) = default;
    };
    std::string table;
    std::vector<Term> order;
};

std::optional<PlainSelect> parsePlainSelect(std::string_view sql);

} // namespace varzelun::database
