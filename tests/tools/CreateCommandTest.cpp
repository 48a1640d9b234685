// `varzelun-deck create`, run as the user runs it: word lists in, decks out, read back by the tool's
// own export and by mdbtools; bad input refused with the line at fault and no deck left behind.
#include "ToolRunner.h"

#include "deck/CsvReader.h"
#include "support/DeckBuilder.h"
#include "support/Strings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::tools {
namespace {

using deck::CsvReader;
using deck::CsvRecord;
using testsupport::repeat;
using testsupport::TempDir;
using testsupport::writeText;

using Field = std::optional<std::string>;
using Records = std::vector<std::vector<Field>>;
// Typed as Field so that it can stand among string literals in the expected rows; an empty
// optional never equals one that holds "".
const Field Null = std::nullopt;

// A table as `varzelun-deck export` writes it, read back field by field (a null apart from "").
Records exportTable(const std::string& deck, const std::string& table) {
    const auto exported = runDeck({"export", deck, table});
    Records records;
    CsvReader reader(exported.output, "export");
    // The header line comes back as an ordinary first record, so the expected tables below all
    // begin with their column names.
    for (CsvRecord record; reader.next(record);) {
        records.push_back(record.fields);
    }
    return records;
}

// GoogleTest makes a new fixture object for each test, so each one works in a folder of its own
// that goes away with its lists and decks.
class CreateCommand : public ::testing::Test {
protected:
    // Only builds the path: a test writes its inputs there first, while a deck's path stays free
    // for the tool to create.
    std::string file(const std::string& name) const { return m_dir.file(name); }

    // CreateRefuses counts the entries of this folder, so whatever a test adds there has to be
    // included in that count.
    TempDir m_dir;
};

// Quotes, commas and line breaks inside fields, Persian and emoji, null (empty field) apart from
// empty text (""), columns in another order and case, and a meaning too long for a Text column.
const std::string Words = "word,Antonym,MEANING,synonym\r\n"
                          "abandon,\"They had to \"\"abandon\"\" it, sadly.\",ترك كردن،رها كردن,leave\r\n"
                          "\"two\r\nlines\",,\"\",😀 emoji\r\n"
                          "\r\n"
                          "long," +
                          repeat("x", 10) + "," + repeat("معنى ", 70) + ",\n";

TEST_F(CreateCommand, MakesADeckThatExportsTheSameCards) {
    writeText(file("words.csv"), Words);
    const auto created = runDeck({"create", file("deck.mdb"), "--from", file("words.csv")});
    ASSERT_EQ(created.status, 0) << created.output;
    // Three cards, although Words has more lines than that after its header: the break inside
    // "two\r\nlines" belongs to the quoted field, and the blank line makes no card.
    EXPECT_EQ(created.output, "Created " + file("deck.mdb") + ": 3 cards, 0 messages.\n");

    // The columns come in the table's order, not the list's, and difinition, which Words does not
    // name, is null throughout. ID and ltime both count from 1. In the second card the bare
    // antonym field becomes null while the quoted empty meaning stays "".
    const Records expected = {
        {"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"},
        {"1", "abandon", "1", "ترك كردن،رها كردن", "leave", Null, "They had to \"abandon\" it, sadly."},
        {"2", "two\r\nlines", "2", "", "😀 emoji", Null, Null},
        {"3", "long", "3", repeat("معنى ", 70), Null, Null, repeat("x", 10)},
    };
    EXPECT_EQ(exportTable(file("deck.mdb"), "book"), expected);
    // The long meaning has 70 times 5 characters, 350 in all, which is past the 255 that a Text
    // column can hold, so the column has to be Memo.
    EXPECT_NE(runDeck({"schema", file("deck.mdb"), "book"}).output.find("column meaning Memo"), std::string::npos);

    // Exported cards make the same deck again.
    writeText(file("exported.csv"), runDeck({"export", file("deck.mdb"), "book"}).output);
    // The exported header also names ID and ltime, so create has to accept those two columns as
    // well. Both run 1 to 3 here, so equal tables do not tell whether the numbers were taken from
    // the list or given anew.
    ASSERT_EQ(runDeck({"create", file("again.mdb"), "--from", file("exported.csv")}).status, 0);
    EXPECT_EQ(exportTable(file("again.mdb"), "book"), expected);

    if (haveMdbtools()) {
        // -H leaves out the header line and -d sets the delimiter; the two bars in a row after
        // "leave" in the expected text are the null difinition.
        const auto independent = runCommand({"mdb-export", "-H", "-d", "|", file("deck.mdb"), "book"});
        EXPECT_NE(
            independent.output.find("1|\"abandon\"|1|\"ترك كردن،رها كردن\"|\"leave\"||\"They had to \"\"abandon\"\" "
                                    "it, sadly.\""),
            std::string::npos)
            << independent.output;
        // The emoji takes two UTF-16 units, and the expected text has one question mark for each
        // of them.
        EXPECT_NE(independent.output.find("\"?? emoji\""), std::string::npos);
    }
}

TEST_F(CreateCommand, WritesSettingsAndMessages) {
    writeText(file("words.csv"), "Word\nalpha\nbeta\n");
    // The list opens with a UTF-8 byte order mark, mixes both kinds of line end, and holds an
    // empty line, a line of blanks and a last line without a break. Three messages must come out
    // of it, the first without the mark.
    writeText(file("messages.txt"), "\xEF\xBB\xBF"
                                    "آفرين!\r\n\r\n   \nادامه بده\nlast line without break");
    // Options are given both as --cycle-time=30 and as two words, so both spellings are covered. A
    // message cycle of 0 is accepted, whereas a batch of 0 is wrong usage (see the last test).
    const auto created =
        runDeck({"create", file("deck.mdb"), "--from", file("words.csv"), "--messages", file("messages.txt"), "--name",
                 "لغات من", "--cycle-time=30", "--batch", "7", "--message-cycle", "0"});
    ASSERT_EQ(created.status, 0) << created.output;
    // --name, --cycle-time, --batch and --message-cycle land in BName, CycleTime, NumberCart and
    // CyclePayam, in that order.
    EXPECT_EQ(exportTable(file("deck.mdb"), "Setting"),
              (Records{{"BName", "CycleTime", "NumberCart", "CyclePayam"}, {"لغات من", "30", "7", "0"}}));
    EXPECT_EQ(exportTable(file("deck.mdb"), "payam"),
              (Records{{"Jomle"}, {"آفرين!"}, {"ادامه بده"}, {"last line without break"}}));
    EXPECT_EQ(exportTable(file("deck.mdb"), "book"),
              (Records{{"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"},
                       {"1", "alpha", "1", Null, Null, Null, Null},
                       {"2", "beta", "2", Null, Null, Null, Null}}));

    // Defaults: the file's name and 20 / 5 / 45.
    ASSERT_EQ(runDeck({"create", file("My deck.mdb"), "--from", file("words.csv")}).status, 0);
    // The default name drops the folder and the .mdb ending but keeps the blank inside it.
    EXPECT_EQ(exportTable(file("My deck.mdb"), "Setting"),
              (Records{{"BName", "CycleTime", "NumberCart", "CyclePayam"}, {"My deck", "20", "5", "45"}}));
    EXPECT_EQ(runDeck({"check", file("My deck.mdb")}).status, 0);
}

TEST_F(CreateCommand, ReplacesAnExistingFileOnlyWithForce) {
    writeText(file("words.csv"), "Word\nalpha\n");
    writeText(file("deck.mdb"), "not a deck");
    const auto refused = runDeck({"create", file("deck.mdb"), "--from", file("words.csv")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "varzelun-deck: " + file("deck.mdb") + " already exists; add --force to replace it\n");
    // The old contents must survive a refusal, so the tool has to notice the existing file before
    // it writes anything to that path.
    EXPECT_EQ(testsupport::readFile(file("deck.mdb")), "not a deck");

    // With --force the old file need not be a deck: the plain text written above is replaced just
    // the same.
    ASSERT_EQ(runDeck({"create", file("deck.mdb"), "--from", file("words.csv"), "--force"}).status, 0);
    EXPECT_EQ(exportTable(file("deck.mdb"), "book"),
              (Records{{"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"},
                       {"1", "alpha", "1", Null, Null, Null, Null}}));
}

struct BadInput {
    // Also the test's name through the generator at the end of the case list, so it has to be
    // unique and made of letters and digits.
    std::string name;
    std::string words;
    // Compared with all that follows the folder's path and its slash, so it starts with the file's
    // name, words.csv or messages.txt; the test adds the closing line break itself.
    std::string message; // after "varzelun-deck: words.csv"
    // Left empty, no messages.txt is written and --messages is not passed.
    std::string messages = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput; without it a failure would show the parameter as raw bytes.
void PrintTo(const BadInput& input, std::ostream* out) {
    *out << input.name;
}

// CreateCommand brings the test base and the folder, so only the parameter interface is added
// here.
class CreateRefuses : public CreateCommand, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CreateRefuses, BadInputWithTheLineAtFault) {
    const auto& input = GetParam();
    writeText(file("words.csv"), input.words);
    std::vector<std::string> arguments = {"create", file("deck.mdb"), "--from", file("words.csv")};
    if (!input.messages.empty()) {
        writeText(file("messages.txt"), input.messages);
        arguments.insert(arguments.end(), {"--messages", file("messages.txt")});
    }
    const auto result = runDeck(arguments);
    EXPECT_EQ(result.status, 1);
    // The folder's name is random, so it is cut off before the message is compared.
    const std::string prefix = "varzelun-deck: " + m_dir.path() + "/";
    // An assertion rather than an expectation, because substr below throws when the output is
    // shorter than the prefix.
    ASSERT_TRUE(result.output.starts_with(prefix)) << result.output;
    EXPECT_EQ(result.output.substr(prefix.size()), input.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(file("deck.mdb")));
    // Only the inputs may remain: words.csv alone makes 1, with messages.txt it is 2. The count
    // catches a partly written deck under another name, which the check for deck.mdb would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), input.messages.empty() ? 1 : 2)
        << "a temporary file was left behind";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CreateRefuses, ::testing::Values(
    BadInput{"NoWordColumn", "meaning,synonym\nx,y\n",
             "words.csv, line 1: the header names no Word column (the columns are Word, meaning, synonym, difinition, antonym)"},
    BadInput{"UnknownColumn", "Word,meanning\nx,y\n",
             "words.csv, line 1: unknown column 'meanning' (the columns are Word, meaning, synonym, difinition, antonym)"},
    BadInput{"ColumnTwice", "Word,meaning,Meaning\nx,y,z\n", "words.csv, line 1: the column meaning is named twice"},
    BadInput{"EmptyWord", "Word,meaning\nalpha,a\n,b\n", "words.csv, line 3: the word is empty"},
    BadInput{"BlankWord", "Word,meaning\nalpha,a\n\"  \",b\n", "words.csv, line 3: the word is empty"},
    BadInput{"QuoteInsideField", "Word,meaning\nal\"pha,a\n",
             "words.csv, line 2: a quote inside a field that does not start with a quote (put the field in quotes and double the quote)"},
    BadInput{"QuoteFarInsideField", "Word,meaning\nalpha,a meaning of many words with a \" in it\n",
             "words.csv, line 2: a quote inside a field that does not start with a quote (put the field in quotes and double the quote)"},
    BadInput{"TextAfterQuote", "Word,meaning\n\"alpha\"x,a\n",
             "words.csv, line 2: unexpected text after a closing quote (a quote inside a quoted field must be doubled)"},
    BadInput{"UnclosedQuote", "Word,meaning\nalpha,a\nbeta,\"b\nc\nd\n",
             "words.csv, line 3: a quoted field is not closed (a \" is missing)"},
    BadInput{"FieldCount", "Word,meaning\nalpha,a,b\n", "words.csv, line 2: the record has 3 fields, the header 2"},
    BadInput{"WordTooLong", "Word\nalpha\n" + std::string(256, 'w') + "\n", "words.csv, line 3: the word is longer than 255 characters"},
    BadInput{"NotUtf8", "Word,meaning\nalpha,a\n\"two\nlines\",b\ncaf\xE9,c\n",
             "words.csv, line 5: the text is not UTF-8 (save the file as UTF-8)"},
    BadInput{"NulCharacter", "Word,meaning\nalpha,a\n\"two\nlines\",b\n\"nu" + std::string(1, '\0') + "l\",c\n",
             "words.csv, line 5: a field holds a NUL character, which a card cannot hold"},
    BadInput{"OnlyHeader", "Word,meaning\n", "words.csv holds no cards, only its header line"},
    BadInput{"MessageTooLong", "Word\nalpha\n", "messages.txt, line 2: the message is longer than 255 characters",
             "ok\n" + std::string(256, 'm') + "\n"},
    BadInput{"MessagesNotUtf8", "Word\nalpha\n", "messages.txt, line 1: the text is not UTF-8 (save the file as UTF-8)",
             "\xFF\xFE" "a\x00\n"}),
    [](const ::testing::TestParamInfo<BadInput>& testCase) { return testCase.param.name; });
// clang-format on

TEST_F(CreateCommand, WrongUsageShowsTheUsage) {
    // The cases are a missing --from, a batch of 0, a cycle time that is no number and an unknown
    // option. No w.csv is ever written, so the arguments have to be refused before the word list
    // is looked for.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"create", file("deck.mdb")},
             {"create", file("deck.mdb"), "--from", file("w.csv"), "--batch", "0"},
             {"create", file("deck.mdb"), "--from", file("w.csv"), "--cycle-time", "ten"},
             {"create", file("deck.mdb"), "--from", file("w.csv"), "--colour"}}) {
        const auto result = runDeck(arguments);
        // Status 2 sets wrong usage apart from the 1 that refused input or an existing file gives.
        EXPECT_EQ(result.status, 2) << result.output;
        EXPECT_NE(result.output.find("usage: varzelun-deck create DECK.mdb --from WORDS"), std::string::npos);
    }
}

} // namespace
} // namespace varzelun::tools
