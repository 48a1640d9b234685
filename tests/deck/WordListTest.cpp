// Word lists of other programs, read by new decks and imports alike: each kind of list (delimited
// with its separator found or given, Anki's text export with its header lines and HTML, KWordQuiz's
// and Parley's kvtml) as a case, checked in the deck's file through the engine; the column map; the
// preview with its refused lines; lists longer than a block of the reader.
#include "deck/WordList.h"
#include "deck/DeckCreate.h"
#include "deck/DeckImport.h"

#include "support/DeckBuilder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

namespace varzelun::deck {
namespace {

using testsupport::writeText;

// The book's cards as "Word|meaning|synonym|difinition|antonym" lines in storage order, nulls as "-".
std::vector<std::string> cardsOf(const std::string& deck) {
    const auto database = jet::Database::open(deck, jet::OpenMode::ReadOnly);
    const jet::Table& book = database->table("book");
    // The columns are looked up by name, so the order of a line doesn't depend on the order of the
    // columns in the table.
    std::vector<std::size_t> columns = {book.columnIndex("Word")};
    for (const char* name : TextColumns) {
        columns.push_back(book.columnIndex(name));
    }
    std::vector<std::string> cards;
    for (auto cursor = database->scan(book); cursor.next();) {
        std::string line;
        for (const auto column : columns) {
            // A null gives "-" while an empty text gives nothing between its bars, so a case can
            // tell the two apart.
            line += (line.empty() ? "" : "|") + (cursor.isNull(column) ? std::string("-") : cursor.displayText(column));
        }
        cards.push_back(line);
    }
    return cards;
}

// One list and the cards it must give. An empty format leaves the kind, the separator and the
// columns to be found from the list itself; a case sets one of them only to overrule what would be
// found.
struct ListCase {
    // Also the name of the test, so it must be unique among the cases and hold only characters
    // GoogleTest takes in a test name.
    const char* name;
    const char* file; // the list's file name
    std::string text;
    ListFormat format;
    std::vector<std::string> cards;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListCase. Without it a case would be printed as the raw bytes of the struct.
void PrintTo(const ListCase& list, std::ostream* out) {
    *out << list.name;
}

class ListKinds : public ::testing::TestWithParam<ListCase> {
protected:
    testsupport::TempDir m_dir;
};

// The same list takes both ways into a deck, as the word list of a new one and as an import into
// an empty one, and both must give the same cards in the same order.
TEST_P(ListKinds, MakeTheSameCardsInANewDeckAndInAnImport) {
    const ListCase& list = GetParam();
    const std::string path = m_dir.file(list.file);
    writeText(path, list.text);

    // Only these three fields are set. The rest keep their defaults, so the deck gets the default
    // settings.
    NewDeck made;
    made.path = m_dir.file("made.mdb");
    made.words = path;
    made.wordsFormat = list.format;
    EXPECT_EQ(createDeck(made).cards, list.cards.size());
    EXPECT_EQ(cardsOf(made.path), list.cards);

    NewDeck empty;
    empty.path = m_dir.file("imported.mdb");
    createDeck(empty);
    // The deck is empty and no case repeats a word, so each card counts as added. The last
    // argument, which would let known words be updated, has no effect here.
    const ImportResult done = importWords(empty.path, path, list.format, false);
    EXPECT_EQ(done.added, list.cards.size());
    EXPECT_EQ(cardsOf(empty.path), list.cards);
}

// Fixes the separator alone. The case SeparatorChosen needs it: "one;two,three" with a comma given
// must split into "one;two" and "three", though a semicolon comes first.
ListFormat separatedBy(char separator) {
    ListFormat format;
    format.separator = separator;
    return format;
}

// Takes the map as a user would write it, so these cases go through parseColumns as well. A map
// that takes a header's place doesn't turn the header line into a card.
ListFormat mappedAs(const char* columns) {
    ListFormat format;
    format.columns = parseColumns(columns);
    return format;
}

// The order of the identifiers, 3 then 0, chooses the languages: English gives the word, Persian
// the meaning, and German is dropped, though its translation comes first in the entry. The
// comments of both languages are joined with a line break in difinition, their examples in
// antonym. The text inside the conjugation must not take the place of "house", and the second
// entry has no Persian, so its meaning is null.
const char* const Kvtml2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE kvtml PUBLIC "kvtml2.dtd" "http://edu.kde.org/kvtml/kvtml2.dtd">
<kvtml version="2.0">
  <information><title>Words</title><comment>not a card</comment></information>
  <identifiers>
    <identifier id="3"><name>English</name><locale>en</locale></identifier>
    <identifier id="0"><name>Persian</name><locale>fa</locale></identifier>
    <identifier id="1"><name>German</name><locale>de</locale></identifier>
  </identifiers>
  <entries>
    <entry id="0">
      <translation id="1"><text>Haus</text><comment>ein Gebäude</comment></translation>
      <translation id="0"><text>خانه</text><comment>ساختمان</comment><example>خانهٔ ما</example></translation>
      <translation id="3"><text>house</text><comment>a building</comment>
        <example>my house &amp; yours</example><pronunciation>haʊs</pronunciation>
        <conjugation><text>not this</text></conjugation></translation>
    </entry>
    <entry id="1">
      <translation id="3"><text>book</text></translation>
    </entry>
  </entries>
</kvtml>
)";

// The older form has no identifiers: the o element gives the word and the t element the meaning.
// It is used twice, once in a file named .xml, where the kind has to be found from the text.
const char* const Kvtml1 = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE kvtml SYSTEM "kvoctrain.dtd">
<kvtml encoding="UTF-8" generator="kwordquiz" cols="2" lines="2">
  <e><o width="250">dog</o><t width="250">سگ</t></e>
  <e><o>cat</o><t>گربه</t></e>
</kvtml>
)";

// Long enough for several of the reader's blocks: quoted fields over two lines, CR LF, and a field
// with a doubled quote, wherever a block happens to end.
ListCase longList() {
    ListCase list{"LongerThanABlock", "long.csv", "Word;meaning\r\n", separatedBy(';'), {}};
    for (int i = 0; i < 60000; ++i) {
        const std::string word = "word" + std::to_string(i);
        // The field holds doubled quotes and a line break. For card 0 it is written as "first
        // line, CR LF, second ""0""" with a closing quote after the last pair, and is read back
        // as: first line, CR LF, second "0". The break inside the quotes must not end the record.
        list.text += word + ";\"first line\r\nsecond \"\"" + std::to_string(i) + "\"\"\"\r\n";
        list.cards.push_back(word + "|first line\r\nsecond \"" + std::to_string(i) + "\"|-|-|-");
    }
    return list;
}

// A kvtml file of several of the XML parser's blocks.
ListCase longKvtml() {
    ListCase list{
        "KvtmlLongerThanABlock", "long.kvtml", "<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\"><entries>\n", {}, {}};
    // There are no identifiers in this file, so the ids alone tell the translations apart: 0 gives
    // the word and 1 the meaning. The comment of the second one lands in difinition, as in the
    // short kvtml case.
    for (int i = 0; i < 15000; ++i) {
        const std::string word = "word" + std::to_string(i);
        list.text += "<entry id=\"" + std::to_string(i) + "\"><translation id=\"0\"><text>" + word +
                     "</text></translation><translation id=\"1\"><text>واژه " + std::to_string(i) +
                     "</text><comment>یک توضیح</comment></translation></entry>\n";
        list.cards.push_back(word + "|واژه " + std::to_string(i) + "|-|یک توضیح|-");
    }
    // Added once after the loop, as the file is well-formed only with both elements closed.
    list.text += "</entries></kvtml>\n";
    return list;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, ListKinds, ::testing::Values(
    ListCase{"CommaWithHeader", "words.csv", "Word,meaning,antonym\nabandon,ترک کردن,keep\n", {},
             {"abandon|ترک کردن|-|-|keep"}},
    ListCase{"HeaderInOtherCaseAndOrder", "words.csv", "MEANING,word\nترک کردن,abandon\n", {},
             {"abandon|ترک کردن|-|-|-"}},
    ListCase{"TabsFoundWithCommasInFields", "words.txt", "abandon\tترک, رها\tleave\nbrief\tکوتاه\tshort, concise\n", {},
             {"abandon|ترک, رها|leave|-|-", "brief|کوتاه|short, concise|-|-"}},
    ListCase{"SemicolonsFoundAllFiveColumns", "words.txt", "a;b;c;d;e\n\"f;g\";h;;i;\n", {},
             {"a|b|c|d|e", "f;g|h|-|i|-"}},
    ListCase{"SeparatorChosen", "words.txt", "one;two,three\n", separatedBy(','),
             {"one;two|three|-|-|-"}},
    ListCase{"ShortLinesWithoutHeader", "words.txt", "alpha,a,x\nbeta\n", {},
             {"alpha|a|x|-|-", "beta|-|-|-|-"}},
    ListCase{"ColumnMapOnALineWithoutHeader", "words.txt", "1,alpha,a\n2,beta,b\n", mappedAs("-,Word,meaning"),
             {"alpha|a|-|-|-", "beta|b|-|-|-"}},
    ListCase{"ColumnMapOverHeader", "words.csv", "Word,meaning\nalpha,a\n", mappedAs("meaning,word"),
             {"a|alpha|-|-|-"}},
    ListCase{"AnkiWithHtml", "notes.txt",
             "#separator:tab\n#html:true\n#tags column:3\n"
             "<div>house</div>\t<div>خانه</div><div>سرا &amp; منزل</div>\ttag1\n"
             "book<br>books\t<b>کتاب</b>&nbsp;&lt;n&gt; &#1705;&#x6CC; <p>a</p><p>b</p>\ttag2\n"
             "  # not a comment\t<style>p {}</style>x<!-- hidden -->y\t\n",
             {}, {"house|خانه\nسرا & منزل|-|-|-", "book\nbooks|کتاب <n> کی \na\nb|-|-|-",
                  "  # not a comment|xy|-|-|-"}},
    ListCase{"AnkiPlainWithGuidNotetypeAndDeck", "notes.txt",
             "#separator:Semicolon\n#html:false\n#guid column:1\n#notetype column:2\n#deck column:3\n"
             "#tags column:6\n#deck:Default\n"
             "abc;Basic;Words;dog;<b>سگ</b>;animal\n# a comment\nxyz;Basic;Words;\"cat;s\";گربه;\n",
             {}, {"dog|<b>سگ</b>|-|-|-", "cat;s|گربه|-|-|-"}},
    ListCase{"AnkiColumnsNamingFields", "notes.txt", "#separator:comma\n#columns:meaning,Word,Tags\nسگ,dog,x\n", {},
             {"dog|سگ|-|-|-"}},
    ListCase{"Kvtml2FirstTwoLanguages", "words.kvtml", Kvtml2, {},
             {"house|خانه|-|a building\nساختمان|my house & yours\nخانهٔ ما", "book|-|-|-|-"}},
    ListCase{"Kvtml1", "words.kvtml", Kvtml1, {}, {"dog|سگ|-|-|-", "cat|گربه|-|-|-"}},
    ListCase{"KvtmlFoundFromItsText", "words.xml", Kvtml1, mappedAs("meaning,Word"),
             {"سگ|dog|-|-|-", "گربه|cat|-|-|-"}},
    longList(), longKvtml()),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

class ListRefusals : public ::testing::Test {
protected:
    testsupport::TempDir m_dir;
    // Initialised from m_dir, so it has to stay declared after it. The refusal messages begin with
    // this path.
    std::string m_list = m_dir.file("words.txt");
};

TEST_F(ListRefusals, PreviewShowsTheRowsAsTheyLandAndEveryRefusedLine) {
    writeText(m_list, "#separator:tab\n#html:true\n"
                      "one<br>two\tیک\n"
                      "\tno word\n"
                      "three\tسه\textra\tand more\tand\tmore\n"
                      "\"open\tquote\n");
    const ListPreview preview = previewWordList(m_list, {}, 1);
    EXPECT_EQ(preview.shape.kind, ListKind::AnkiText);
    EXPECT_EQ(preview.shape.separator, '\t');
    EXPECT_TRUE(preview.shape.html);
    EXPECT_FALSE(preview.shape.header);
    EXPECT_EQ(preview.shape.columns, 2u);
    EXPECT_EQ(preview.shape.map, std::vector<CardField>(DefaultColumns.begin(), DefaultColumns.end()));
    EXPECT_EQ(preview.cards, 1u);
    // An ASSERT, since the row is read below and must exist.
    ASSERT_EQ(preview.rows.size(), 1u);
    EXPECT_EQ(preview.rows[0].line, 3u);
    // The preview shows the text as a card would hold it: the HTML break has become a line break.
    EXPECT_EQ(preview.rows[0].word, "one\ntwo");
    EXPECT_EQ(preview.rows[0].texts[0], "یک");
    // Collected as pairs so that one comparison covers the number, the order and the wording, and
    // a failure prints them all.
    std::vector<std::pair<std::size_t, std::string>> refused;
    for (const auto& line : preview.refused) {
        refused.emplace_back(line.line, line.reason);
    }
    EXPECT_EQ(refused, (std::vector<std::pair<std::size_t, std::string>>{
                           {4, m_list + ", line 4: the word is empty"},
                           {5, m_list + ", line 5: the record has 6 fields, the column map 5"},
                           {6, m_list + ", line 6: a quoted field is not closed (a \" is missing)"}}));
    // Counted apart from the list of refusals. Here the two agree, as all three lines are listed.
    EXPECT_EQ(preview.refusedLines, 3u);

    // An import is refused by the first of them, a plan names it.
    NewDeck deck;
    deck.path = m_dir.file("deck.mdb");
    // The plan needs a deck to compare with, and an empty one is enough: the refusal comes from
    // the list alone.
    createDeck(deck);
    const ImportPlan plan = planImport(deck.path, m_list, {}, false);
    ASSERT_TRUE(plan.refused);
    EXPECT_EQ(plan.refused->line, 4u);
}

TEST_F(ListRefusals, PreviewOfAListRefusedAsAWhole) {
    // clang-format off
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
        {"", 0, " is empty; it holds no cards"},
        {"Word,colour\nx,y\n", 1, ", line 1: unknown column 'colour' (the columns are Word, meaning, synonym, difinition, antonym)"},
        {"<kvtml><e><o>dog</o></e><e>", 1, ", line 1: the file is not well-formed XML (no element found)"},
    };
    // clang-format on
    for (const auto& [text, line, reason] : cases) {
        // The cases share one path, each overwriting the list of the one before.
        writeText(m_list, text);
        // Even a list that can't be read as a whole doesn't throw here: the reason comes back as
        // the single refused line. The kvtml case is told by its text, since the file is named
        // .txt.
        const ListPreview preview = previewWordList(m_list);
        ASSERT_EQ(preview.refused.size(), 1u) << text;
        EXPECT_EQ(preview.refused[0].line, line);
        EXPECT_EQ(preview.refused[0].reason, m_list + reason);
    }
}

TEST(ColumnMap, RefusesWhatNamesNoCardField) {
    // Spaces around a name and its letter case don't matter, and "-" gives Skip, which keeps its
    // place in the map so that the names after it still fit their fields.
    EXPECT_EQ(parseColumns(" word , -,Meaning,ID"),
              (std::vector<CardField>{CardField::Word, CardField::Skip, CardField::Meaning, CardField::Id}));
    // An empty name between two commas is refused as unknown, since only "-" leaves a field out.
    // Repeats are found whatever the case: "synonym" and "Synonym" are the same column. A map
    // without Word is refused even if all its names are known.
    for (const auto& [names, message] : std::vector<std::pair<const char*, std::string>>{
             {"Word,colour", "unknown column 'colour' in the column map (the columns are Word, meaning, synonym, "
                             "difinition, antonym, ID, ltime and - for none)"},
             {"Word,,meaning", "unknown column '' in the column map (the columns are Word, meaning, synonym, "
                               "difinition, antonym, ID, ltime and - for none)"},
             {"Word,synonym,Synonym", "the column map names synonym twice"},
             {"meaning,-", "the column map names no Word"}}) {
        try {
            parseColumns(names);
            // Reached only when the map was accepted. The failure names it and the loop goes on
            // with the next one.
            ADD_FAILURE() << names;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

} // namespace
} // namespace varzelun::deck
