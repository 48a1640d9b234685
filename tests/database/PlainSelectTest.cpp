// Which statements a data set takes straight from the engine: only the plain whole-table form.
#include "PlainSelect.h"

#include <gtest/gtest.h>

namespace varzelun::database {
namespace {

using Term = PlainSelect::Term;

// Each statement goes through the parser alone, with no database open, so the table fixes which
// texts are recognised and not what they return.
TEST(PlainSelect, RecognisesOnlyTheWholeTableForm) {
    struct Case {
        const char* sql;
        // An empty value means the statement must be declined. Otherwise it holds the table name
        // and the sort terms, where true stands for descending: "Word desc , ID asc" becomes
        // {"Word", true}, {"ID", false}.
        std::optional<std::pair<std::string, std::vector<Term>>> expected;
    };
    using Expected = std::pair<std::string, std::vector<Term>>;
    // The accepted forms show that keywords match in either case, blanks around the asterisk may
    // be missing, a closing semicolon is allowed, and names keep the spelling they were written
    // with.
    const Case cases[] = {
        {"SELECT * FROM Book ORDER BY ltime,word ASC ", Expected{"Book", {{"ltime", false}, {"word", false}}}},
        {"select * from payam", Expected{"payam", {}}},
        {"  SELECT\t*\nFROM book_2 order by Word desc , ID asc ;  ",
         Expected{"book_2", {{"Word", true}, {"ID", false}}}},
        {"SELECT*FROM t ORDER BY a,b,c", Expected{"t", {{"a", false}, {"b", false}, {"c", false}}}},
        // Anything more runs through SQL.
        {"SELECT Word FROM book", std::nullopt},
        {"SELECT * FROM book WHERE 1", std::nullopt},
        {"SELECT * FROM book b", std::nullopt},
        {"SELECT * FROM main.book", std::nullopt},
        {"SELECT * FROM \"book\"", std::nullopt},
        {"SELECT * FROM [book]", std::nullopt},
        {"SELECT * FROM book, payam", std::nullopt},
        {"SELECT * FROM book ORDER BY word COLLATE BINARY", std::nullopt},
        {"SELECT * FROM book ORDER BY 2", std::nullopt},
        {"SELECT * FROM book ORDER BY NULL", std::nullopt},
        {"SELECT * FROM book ORDER BY word ASC NULLS LAST", std::nullopt},
        {"SELECT * FROM book ORDER BY", std::nullopt},
        {"SELECT * FROM book ORDER BY word,", std::nullopt},
        {"SELECT * FROM book LIMIT 3", std::nullopt},
        {"SELECT * FROM book; SELECT 1", std::nullopt},
        {"SELECT * FROM book -- all", std::nullopt},
        {"SELECT * FROM", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto select = parsePlainSelect(c.sql);
        // This has to stop the test on a mismatch: the checks below read through c.expected, which
        // must not be done while it is empty.
        ASSERT_EQ(select.has_value(), c.expected.has_value()) << c.sql;
        if (select) {
            EXPECT_EQ(select->table, c.expected->first) << c.sql;
            EXPECT_EQ(select->order, c.expected->second) << c.sql;
        }
    }
}

} // namespace
} // namespace varzelun::database
