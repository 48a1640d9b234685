// The SQL collation JETGENERAL of text columns: two texts compare as their Jet General sort keys
// (jet::generalTextKey) compare as byte strings, which is the order of a Jet index on the column.
// The sorted scan of the jet module does not go through it: it computes each row's key once.
//
//   sqlite3_create_collation_v2(db, TextKeyCollation::SqlName, SQLITE_UTF8, nullptr,
//                               TextKeyCollation::compare, nullptr);
#pragma once

#include <string_view>

namespace varzelun::database {

class TextKeyCollation {
public:
    // The name under which the SQL layer knows the collation.
    static constexpr const char* SqlName = "JETGENERAL";

    // <0, 0 or >0 as `a` sorts before, equal to or after `b` (both UTF-8). Texts that are not
    // UTF-8 (only SQL literals can be) have no key: they sort after every text that has one, and
    // among themselves by their bytes.
    static int compare(std::string_view a, std::string_view b);

    // The shape SQLite's collation callback has; the context is unused.
    static int compare(void* context, int leftSize, const void* left, int rightSize, const void* right);
};

} // namespace varzelun::database
