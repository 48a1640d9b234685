// The cards window's table model on the offscreen platform, over decks written per test: the search
// with letter case and Arabic and Persian letter forms folded, sorting in Jet's order, the due
// positions and the next batch, and the writes of edits, new cards, removals, undo and redo, each
// checked in the file through the engine, with the refusals that leave the file as it was and the
// typed text in its cell.
#include "QtTranslations.h"
#include "ShellFakes.h"

#include "CardsModel.h"

#include "deck/DeckImport.h"

#include "jet/Budgets.h"
#include "jet/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace varzelun;
using namespace varzelun::shell;
using namespace varzelun::shell::testing;

namespace {

// Every card of the file as word -> "meaning|ltime", read through the engine.
std::map<std::string, std::string> cardsInFile(const QString& path) {
    auto db = jet::Database::open(path.toStdString(), jet::OpenMode::ReadOnly);
    const jet::Table& book = db->table("book");
    const auto word = book.columnIndex("Word");
    const auto meaning = book.columnIndex("meaning");
    const auto ltime = book.columnIndex("ltime");
    std::map<std::string, std::string> cards;
    for (auto cursor = db->scan(book); cursor.next();)
        cards[cursor.displayText(word)] = cursor.displayText(meaning) + "|" + cursor.displayText(ltime);
    return cards;
}

// Every card of the file as "ID|Word|meaning|ltime", in the order of the IDs.
QStringList cardsWithIds(const QString& path) {
    auto db = jet::Database::open(path.toStdString(), jet::OpenMode::ReadOnly);
    const jet::Table& book = db->table("book");
    std::map<std::int64_t, QString> cards;
    for (auto cursor = db->scan(book); cursor.next();) {
        QStringList fields;
        for (const char* column : {"ID", "Word", "meaning", "ltime"})
            fields << QString::fromStdString(cursor.displayText(book.columnIndex(column)));
        cards[cursor.value(book.columnIndex("ID")).integer] = fields.join(QLatin1Char('|'));
    }
    QStringList lines;
    for (const auto& [id, line] : cards)
        lines << line;
    return lines;
}

Deck fourCards() {
    Deck deck;
    deck.cards = {{"كتاب", 4, "book"}, {"Banana", 2, "موز"}, {"apple", 9, "سيب"}, {"cherry", 1, "گيلاس"}};
    return deck;
}

} // namespace

class CardsModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
    std::unique_ptr<jet::Database> m_engine;
    std::unique_ptr<CardsModel> m_model;

    void open(const Deck& deck) {
        m_path = m_folder->filePath(QStringLiteral("deck.mdb"));
        writeDeck(m_path.toStdString(), deck);
        m_engine = jet::Database::open(m_path.toStdString(), jet::OpenMode::ReadWrite);
        m_model = std::make_unique<CardsModel>(*m_engine, m_path);
    }
    QStringList words() const {
        QStringList shown;
        for (int row = 0; row < m_model->blankRow(); ++row)
            shown << m_model->index(row, 0).data().toString();
        return shown;
    }
    int rowOfWord(const QString& word) const {
        for (int row = 0; row < m_model->blankRow(); ++row) {
            if (m_model->index(row, 0).data().toString() == word)
                return row;
        }
        qFatal("no row shows %s", qPrintable(word));
    }

private slots:
    // As the program does: the column titles in Persian.
    void initTestCase() { QVERIFY(installTranslations(*QCoreApplication::instance())); }
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        m_model.reset();
        m_engine.reset();
    }
    void cleanup() {
        m_model.reset();
        m_engine.reset();
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("Persian kaf finds the Arabic one") << u("کتاب") << QStringList{u("كتاب")};
        QTest::newRow("Arabic kaf finds itself") << u("كتا") << QStringList{u("كتاب")};
        QTest::newRow("Persian yeh finds the Arabic one") << u("سیب") << QStringList{u("apple")};
        QTest::newRow("alef maksura is yeh") << u("سىب") << QStringList{u("apple")};
        QTest::newRow("letter case ignored") << u("BANANA") << QStringList{u("Banana")};
        QTest::newRow("part of a meaning") << u("ook") << QStringList{u("كتاب")};
        QTest::newRow("no card") << u("zebra") << QStringList{};
        QTest::newRow("empty shows all") << QString() << QStringList{u("كتاب"), u("Banana"), u("apple"), u("cherry")};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        open(fourCards());
        // Narrowing a search letter by letter finds what the whole query finds.
        for (qsizetype length = 1; length < query.size(); ++length)
            m_model->setSearch(query.left(length));
        m_model->setSearch(query);
        QCOMPARE(words(), found);
        // And erasing back to it from a longer one, as typed and taken back.
        m_model->setSearch(query + u("qq"));
        QCOMPARE(words(), QStringList{});
        m_model->setSearch(query + u("q"));
        m_model->setSearch(query);
        QCOMPARE(words(), found);
        QCOMPARE(m_model->matches(), static_cast<std::size_t>(found.size()));
        QCOMPARE(m_model->total(), std::size_t{4});
        QCOMPARE(m_model->rowCount(), found.size() + 1);
    }

    void sorting() {
        open(fourCards());
        m_model->sort(0, Qt::AscendingOrder);
        // Jet's General sort: case ignored, Latin before Arabic letters.
        QCOMPARE(words(), (QStringList{u("apple"), u("Banana"), u("cherry"), u("كتاب")}));
        m_model->sort(5, Qt::DescendingOrder);
        QCOMPARE(words(), (QStringList{u("apple"), u("كتاب"), u("Banana"), u("cherry")}));
        m_model->setSearch(u("b"));
        QCOMPARE(words(), (QStringList{u("كتاب"), u("Banana")}));
    }

    // The place in the review's order: ascending ltime, ties by Word in Jet's General order (case
    // ignored, Latin before Arabic letters); sortable, and the next batch alone.
    void duePositions() {
        Deck deck;
        deck.cards = {{"كتاب", 4, "book"},
                      {"Banana", 4, "موز"},
                      {"apple", 4, "سيب"},
                      {"cherry", -2, "گيلاس"},
                      {"date", 9, "خرما"}};
        open(deck);
        const auto positions = [this] {
            QStringList shown;
            for (int row = 0; row < m_model->blankRow(); ++row)
                shown << m_model->index(row, CardsModel::DuePositionColumn).data().toString();
            return shown;
        };
        QCOMPARE(positions(), (QStringList{u("4"), u("3"), u("2"), u("1"), u("5")}));
        QVERIFY(!(m_model->flags(m_model->index(0, CardsModel::DuePositionColumn)) & Qt::ItemIsEditable));
        m_model->sort(CardsModel::DuePositionColumn, Qt::AscendingOrder);
        QCOMPARE(words(), (QStringList{u("cherry"), u("apple"), u("Banana"), u("كتاب"), u("date")}));
        m_model->sort(CardsModel::DuePositionColumn, Qt::DescendingOrder);
        QCOMPARE(words(), (QStringList{u("date"), u("كتاب"), u("Banana"), u("apple"), u("cherry")}));

        m_model->setDueLimit(3);
        QCOMPARE(words(), (QStringList{u("Banana"), u("apple"), u("cherry")}));
        m_model->setSearch(u("pp"));
        QCOMPARE(words(), (QStringList{u("apple")}));
        m_model->setSearch(QString());
        // An answer of the review moves cherry back: the batch is read again with the deck.
        CardWriter(m_path.toStdString()).update(4, {{CardField::Ltime, "20"}});
        m_model->reload();
        QCOMPARE(words(), (QStringList{u("كتاب"), u("Banana"), u("apple")}));
        QCOMPARE(positions(), (QStringList{u("3"), u("2"), u("1")}));
        m_model->setDueLimit(std::nullopt);
        QCOMPARE(m_model->matches(), std::size_t{5});
        // A due key corrected in the table moves the card in the due order at once (the rows stay
        // where the last sort put them).
        m_model->sort(CardsModel::DuePositionColumn, Qt::AscendingOrder);
        QCOMPARE(positions(), (QStringList{u("1"), u("2"), u("3"), u("4"), u("5")}));
        QVERIFY(m_model->setData(m_model->index(rowOfWord(u("date")), 5), u("-9")));
        QVERIFY(m_model->submit());
        QCOMPARE(words(), (QStringList{u("apple"), u("Banana"), u("كتاب"), u("date"), u("cherry")}));
        QCOMPARE(positions(), (QStringList{u("2"), u("3"), u("4"), u("1"), u("5")}));
    }

    void edits_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: written
        QTest::addColumn<QString>("inFile");  // apple's "meaning|ltime" afterwards
        QTest::addColumn<QString>("persian"); // what the row's tool tip says before the refusal
        // The deck's file name as a left-to-right island.
        const QString deck = QString(QChar(0x2066)) + u("deck.mdb") + QChar(0x2069);
        const QString tooLong = u("اين متن براي ستون خود در بانك %1 بلند است.").arg(deck);
        const QString notANumber = u("شماره بايد عدد صحيح باشد؛ بانك %1 تغيير نكرد.").arg(deck);
        QTest::newRow("meaning") << 1 << u("سيب سرخ") << QString() << u("سيب سرخ|9") << QString();
        QTest::newRow("meaning cleared") << 1 << QString() << QString() << u("|9") << QString();
        QTest::newRow("due position") << 5 << u("-7") << QString() << u("سيب|-7") << QString();
        QTest::newRow("empty word") << 0 << u("  ") << u("deck.mdb: the word is empty") << u("سيب|9")
                                    << u("كلمه خالي است؛ بانك %1 كارت بي كلمه نمي پذيرد.").arg(deck);
        QTest::newRow("word too long") << 0 << QString(256, QLatin1Char('w'))
                                       << u("deck.mdb: the Word is longer than the 255 characters its column holds")
                                       << u("سيب|9") << tooLong;
        QTest::newRow("synonym too long")
            << 2 << QString(256, QLatin1Char('s'))
            << u("deck.mdb: the synonym is longer than the 255 characters its column holds") << u("سيب|9") << tooLong;
        QTest::newRow("due position not a number")
            << 5 << u("soon") << u("deck.mdb: the due position must be a whole number from -2147483648 to 2147483647")
            << u("سيب|9") << notANumber;
        QTest::newRow("due position out of range")
            << 5 << u("2147483648")
            << u("deck.mdb: the due position must be a whole number from -2147483648 to 2147483647") << u("سيب|9")
            << notANumber;
    }
    void edits() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QString, inFile);
        QFETCH(QString, persian);
        open(fourCards());
        QSignalSpy changed(m_model.get(), &CardsModel::cardChanged);
        QSignalSpy failed(m_model.get(), &CardsModel::writeFailed);
        const int row = rowOfWord(u("apple"));
        QVERIFY(m_model->setData(m_model->index(row, column), text));
        QCOMPARE(m_model->editedRow(), row);
        const bool written = m_model->submit();
        QCOMPARE(written, refusal.isEmpty());
        QCOMPARE(cardsInFile(m_path).at("apple"), inFile.toStdString());
        if (written) {
            QCOMPARE(changed.size(), 1);
            QCOMPARE(changed.front().front().toLongLong(), 3);
            QCOMPARE(m_model->editedRow(), -1);
            QCOMPARE(m_model->index(rowOfWord(u("apple")), column).data(Qt::EditRole).toString(), text.trimmed());
            return;
        }
        QVERIFY(m_model->rowError().endsWith(refusal));
        QCOMPARE(failed.size(), 1);
        // The typed text stays in its cell to be corrected, and the row shows why.
        QCOMPARE(m_model->errorRow(), row);
        QCOMPARE(m_model->index(row, column).data().toString(), text);
        // In Persian, naming the deck by its file name, with the engine's message below.
        QCOMPARE(m_model->index(row, 2).data(Qt::ToolTipRole).toString(),
                 persian + QStringLiteral("\n\n") + m_model->rowError());
        m_model->revert();
        QCOMPARE(m_model->errorRow(), -1);
        QCOMPARE(m_model->index(row, 1).data().toString(), u("سيب"));
    }

    void aWordTheUniqueIndexHoldsIsRefused() {
        // A deck whose Word has a unique index: a word the index holds is refused.
        Deck deck;
        deck.cards = {{"apple", 3, "سيب"}, {"banana", 5, "موز"}};
        deck.uniqueWord = true;
        open(deck);
        // Letter case does not make another key: "APPLE" is apple's.
        const int banana = rowOfWord(u("banana"));
        QVERIFY(m_model->setData(m_model->index(banana, 0), u("APPLE")));
        QVERIFY(!m_model->submit());
        QVERIFY2(m_model->rowError().contains(u("Word")), qPrintable(m_model->rowError()));
        // Another row waits until the refused one is corrected or dropped.
        QVERIFY(!m_model->setData(m_model->index(m_model->blankRow(), 0), u("Banana")));
        m_model->revert();
        const int blank = m_model->blankRow();
        QVERIFY(m_model->setData(m_model->index(blank, 0), u("Banana")));
        QVERIFY(!m_model->submit());
        const auto cards = cardsInFile(m_path);
        QCOMPARE(cards.size(), std::size_t{2});
        QCOMPARE(cards.at("banana"), std::string("موز|5"));
    }

    // A search or a sort never drops edits being made: they are written first, and a refused row
    // keeps the table as it is.
    void searchAndSortWriteTheEditsFirst() {
        open(fourCards());
        QVERIFY(m_model->setData(m_model->index(rowOfWord(u("apple")), 1), u("pomme")));
        m_model->setSearch(u("p"));
        QCOMPARE(cardsInFile(m_path).at("apple"), std::string("pomme|9"));
        QCOMPARE(words(), (QStringList{u("apple")}));
        QVERIFY(m_model->setData(m_model->index(0, 0), QString()));
        m_model->setSearch(QString());
        m_model->sort(0, Qt::DescendingOrder);
        QCOMPARE(m_model->rowCount(), 2);
        QCOMPARE(m_model->editedRow(), 0);
        QCOMPARE(m_model->index(0, 0).data().toString(), QString());
        QCOMPARE(cardsInFile(m_path).at("apple"), std::string("pomme|9"));
    }

    void twoCellsOfARowAreOneWrite() {
        open(fourCards());
        const int row = rowOfWord(u("cherry"));
        QVERIFY(m_model->setData(m_model->index(row, 1), u("آلبالو")));
        QVERIFY(m_model->setData(m_model->index(row, 0), QString()));
        // The empty word refuses the row: the meaning typed with it is not written either.
        QVERIFY(!m_model->submit());
        QCOMPARE(cardsInFile(m_path).at("cherry"), std::string("گيلاس|1"));
        QVERIFY(m_model->setData(m_model->index(row, 0), u("sour cherry")));
        QVERIFY(m_model->submit());
        const auto cards = cardsInFile(m_path);
        QCOMPARE(cards.count("cherry"), std::size_t{0});
        QCOMPARE(cards.at("sour cherry"), std::string("آلبالو|1"));
        // Undo puts both back.
        QVERIFY(m_model->undo());
        QCOMPARE(cardsInFile(m_path).at("cherry"), std::string("گيلاس|1"));
    }

    void blankRowAddsACard() {
        open(fourCards());
        QSignalSpy added(m_model.get(), &CardsModel::cardRestored);
        const int blank = m_model->blankRow();
        QVERIFY(m_model->setData(m_model->index(blank, 0), u("date")));
        QVERIFY(m_model->setData(m_model->index(blank, 1), u("خرما")));
        QVERIFY(m_model->submit());
        // As `add` gives it: the next ID, a due key one below the smallest.
        QCOMPARE(cardsInFile(m_path).at("date"), std::string("خرما|0"));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.front().front().toLongLong(), 5);
        QCOMPARE(m_model->total(), std::size_t{5});
        QCOMPARE(m_model->rowOf(5), std::optional<int>(4));
        QCOMPARE(m_model->index(4, 0).data().toString(), u("date"));
        QCOMPARE(m_model->index(4, 1).data().toString(), u("خرما"));
        QVERIFY(!m_model->stale());
        QVERIFY(m_model->undo());
        QCOMPARE(cardsInFile(m_path).count("date"), std::size_t{0});
        QCOMPARE(m_model->total(), std::size_t{4});
    }

    // A card added or corrected so that the search no longer finds it stays in view, through reloads,
    // until the search text changes.
    void writtenCardsStayInViewUntilTheSearchChanges() {
        open(fourCards());
        m_model->setSearch(u("nan"));
        QCOMPARE(words(), QStringList{u("Banana")});
        const int blank = m_model->blankRow();
        QVERIFY(m_model->setData(m_model->index(blank, 0), u("date")));
        QVERIFY(m_model->setData(m_model->index(blank, 1), u("خرما")));
        QVERIFY(m_model->submit());
        QCOMPARE(words(), (QStringList{u("Banana"), u("date")}));
        QCOMPARE(m_model->index(1, 1).data().toString(), u("خرما"));
        QVERIFY(m_model->setData(m_model->index(rowOfWord(u("Banana")), 0), u("Plum")));
        QVERIFY(m_model->submit());
        m_model->reload();
        QCOMPARE(words(), (QStringList{u("Plum"), u("date")}));
        QCOMPARE(m_model->total(), std::size_t{5});

        m_model->setSearch(u("p"));
        QCOMPARE(words(), (QStringList{u("Plum"), u("apple")}));
        m_model->setSearch(u("nan"));
        QCOMPARE(words(), QStringList{});
    }

    // The repeated words: each word's cards next to each other, the words in the order of their first
    // cards, whatever the sort; the search applies within them; a card corrected or added stays in
    // view until the filter is left, and the removed one goes.
    void repeatedWordsSideBySide() {
        Deck deck;
        // IDs 1 to 8; the Arabic and the Persian kaf are one letter.
        deck.cards = {{"\xd9\x83\xd8\xaa\xd8\xa7\xd8\xa8", 1, "book"},
                      {"Banana", 2, "a"},
                      {"apple", 3, "b"},
                      {"\xda\xa9\xd8\xaa\xd8\xa7\xd8\xa8", 4, "c"},
                      {"banana", 5, "d"},
                      {"cherry", 6, "e"},
                      {"APPLE", 7, "f"},
                      {"Apple", 8, "g"}};
        open(deck);
        m_model->sort(0, Qt::DescendingOrder);
        m_model->showRepeatedWords(true);
        QVERIFY(m_model->showsRepeatedWords());
        const QStringList repeated{u("\u0643\u062a\u0627\u0628"),
                                   u("\u06a9\u062a\u0627\u0628"),
                                   u("Banana"),
                                   u("banana"),
                                   u("apple"),
                                   u("APPLE"),
                                   u("Apple")};
        QCOMPARE(words(), repeated);
        m_model->setSearch(u("NAN"));
        QCOMPARE(words(), (QStringList{u("Banana"), u("banana")}));
        m_model->setSearch(QString());
        QVERIFY(m_model->setData(m_model->index(rowOfWord(u("APPLE")), 0), u("pear")));
        QVERIFY(m_model->submit());
        QVERIFY(m_model->removeCards({rowOfWord(u("Apple"))}));
        const int blank = m_model->blankRow();
        QVERIFY(m_model->setData(m_model->index(blank, 0), u("date")));
        QVERIFY(m_model->submit());
        QCOMPARE(words(),
                 (QStringList{repeated[0], repeated[1], u("Banana"), u("banana"), u("apple"), u("pear"), u("date")}));
        QCOMPARE(cardsInFile(m_path).count("pear"), std::size_t{1});
        m_model->showRepeatedWords(false);
        QCOMPARE(m_model->blankRow(), 8);
    }

    void blankRowWithoutAWordIsRefused() {
        open(fourCards());
        const int blank = m_model->blankRow();
        QVERIFY(m_model->setData(m_model->index(blank, 1), u("بي كلمه")));
        QVERIFY(!m_model->submit());
        QCOMPARE(m_model->rowError(), u("%1: the word is empty").arg(m_path));
        QCOMPARE(cardsInFile(m_path).size(), std::size_t{4});
        QCOMPARE(m_model->index(blank, 1).data().toString(), u("بي كلمه"));
    }

    void removalAndUndoKeepIdAndDueKey() {
        open(fourCards());
        QSignalSpy removed(m_model.get(), &CardsModel::cardRemoved);
        QVERIFY(m_model->removeCards({rowOfWord(u("Banana")), rowOfWord(u("cherry")), m_model->blankRow()}));
        QCOMPARE(removed.size(), 2);
        auto cards = cardsInFile(m_path);
        QCOMPARE(cards.size(), std::size_t{2});
        QCOMPARE(words(), (QStringList{u("كتاب"), u("apple")}));
        QVERIFY(m_model->undo());
        cards = cardsInFile(m_path);
        QCOMPARE(cards.at("Banana"), std::string("موز|2"));
        QCOMPARE(cards.at("cherry"), std::string("گيلاس|1"));
        QCOMPARE(m_model->rowOf(2).has_value(), true);
        QCOMPARE(m_model->rowOf(4).has_value(), true);
        QVERIFY(!m_model->canUndo());
    }

    // Each kind of step, undone and redone as one change; a card of the step that another program
    // changed meanwhile refuses the undo, with a message, and nothing is written.
    void undoAndRedo_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("meddled");
        QTest::addColumn<QString>("name");
        for (const bool meddled : {false, true}) {
            const char* suffix = meddled ? ", changed meanwhile" : "";
            QTest::addRow("edit%s", suffix) << u("edit") << meddled << u("ويرايش «apple»");
            QTest::addRow("new card%s", suffix) << u("new") << meddled << u("كارت تازه «fig»");
            QTest::addRow("import%s", suffix) << u("import") << meddled << u("import of words.csv");
        }
        QTest::newRow("removal") << u("removal") << false << u("حذف 2 كارت");
    }
    void undoAndRedo() {
        QFETCH(QString, step);
        QFETCH(bool, meddled);
        QFETCH(QString, name);
        open(fourCards());
        QSignalSpy history(m_model.get(), &CardsModel::historyChanged);
        const QStringList before = cardsWithIds(m_path);
        QVERIFY(!m_model->canUndo());
        if (step == u("edit")) {
            const int row = rowOfWord(u("apple"));
            QVERIFY(m_model->setData(m_model->index(row, 1), u("سيب سرخ")));
            QVERIFY(m_model->setData(m_model->index(row, 5), u("-3")));
            QVERIFY(m_model->submit());
        } else if (step == u("new")) {
            QVERIFY(m_model->setData(m_model->index(m_model->blankRow(), 0), u("fig")));
            QVERIFY(m_model->submit());
        } else if (step == u("removal")) {
            QVERIFY(m_model->removeCards({rowOfWord(u("apple")), rowOfWord(u("cherry"))}));
        } else {
            const QString list = m_folder->filePath(QStringLiteral("words.csv"));
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(u("Word,meaning\napple,سيب سرخ\nfig,انجير\n").toUtf8());
            file.close();
            m_model->recordStep(name, deck::importWords(m_path.toStdString(), list.toStdString(), true).cards);
        }
        const QStringList after = cardsWithIds(m_path);
        QVERIFY(after != before);
        QCOMPARE(m_model->undoName(), name);
        QVERIFY(!history.isEmpty());

        if (meddled) {
            // Another program corrects the meaning of the step's card.
            CardWriter other(m_path.toStdString());
            const std::int64_t id = step == u("edit") ? 3 : 5;
            QVERIFY(other.update(id, {{CardField::Meaning, "meddled"}}).id == id);
            const QStringList changed = cardsWithIds(m_path);
            QVERIFY(!m_model->undo());
            QVERIFY2(m_model->rowError().contains(u("was changed by another program since")),
                     qPrintable(m_model->rowError()));
            // Said in Persian, naming the step, the card and the deck's file, the engine's message
            // as the detail.
            const QString deckName = QChar(0x2066) + u("deck.mdb") + QChar(0x2069);
            QCOMPARE(m_model->refusal().text,
                     u("%1 برگردانده نشد: برنامه ديگري از آن پس كارت «%2» را در بانك %3 تغيير داده است.")
                         .arg(name, step == u("edit") ? u("apple") : u("fig"), deckName));
            QCOMPARE(m_model->refusal().detail, m_model->rowError());
            QCOMPARE(cardsWithIds(m_path), changed);
            QVERIFY(m_model->canUndo());
            QVERIFY(!m_model->canRedo());
            return;
        }
        QVERIFY(m_model->undo());
        QCOMPARE(cardsWithIds(m_path), before);
        QVERIFY(!m_model->canUndo());
        QCOMPARE(m_model->redoName(), name);
        QVERIFY(m_model->redo());
        // The same cards again, with the IDs and due keys the step gave them.
        QCOMPARE(cardsWithIds(m_path), after);
        QCOMPARE(m_model->undoName(), name);
        QVERIFY(!m_model->canRedo());
    }

    // While Access has the deck open (its lock file lies beside it), and on a file that may not be
    // written, every write is refused and nothing changes.
    void decksThatCannotBeWrittenRefuse() {
        open(fourCards());
        const QString lockFile = m_folder->filePath(QStringLiteral("deck.ldb"));
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        const int row = rowOfWord(u("apple"));
        QVERIFY(m_model->setData(m_model->index(row, 1), u("pomme")));
        QVERIFY(!m_model->submit());
        QVERIFY2(!m_model->rowError().isEmpty(), "no message");
        QVERIFY(!m_model->removeCards({row}));
        QCOMPARE(cardsInFile(m_path).at("apple"), std::string("سيب|9"));
        QFile::remove(lockFile);
        m_model->revert();

        QFile::setPermissions(m_path, QFile::ReadOwner);
        if (QFileInfo(m_path).isWritable())
            QSKIP("the file stays writable for this user (root)");
        QVERIFY(m_model->setData(m_model->index(row, 1), u("pomme")));
        QVERIFY(!m_model->submit());
        QVERIFY2(m_model->rowError().contains(u("cannot be written")), qPrintable(m_model->rowError()));
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(cardsInFile(m_path).size(), std::size_t{4});
    }

    // The texts are read as rows are shown and only a few screens of them are kept: rows far down,
    // and the first ones again after them, show their own cards, also in another order.
    void rowsFarApartShowTheirOwnTexts_data() {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("in the order of the IDs") << false;
        QTest::newRow("by Word, descending") << true;
    }
    void rowsFarApartShowTheirOwnTexts() {
        QFETCH(bool, sorted);
        constexpr int Cards = static_cast<int>(jet::budget::CardsWindowTextRows) * 3;
        Deck deck;
        for (int card = 0; card < Cards; ++card) {
            const std::string number = std::to_string(100000 + card);
            deck.cards.push_back({"w" + number, card, "meaning " + number});
        }
        open(deck);
        if (sorted)
            m_model->sort(0, Qt::DescendingOrder);
        const auto expectedAt = [&](int row) { return 100000 + (sorted ? Cards - 1 - row : row); };
        // A screen at the top, one at the end, one in the middle, the top again.
        for (const int first : {0, Cards - 40, Cards / 2, 0}) {
            for (int row = first; row < first + 40; ++row) {
                const QString number = QString::number(expectedAt(row));
                QCOMPARE(m_model->index(row, 0).data().toString(), u("w") + number);
                QCOMPARE(m_model->index(row, 1).data().toString(), u("meaning ") + number);
                QCOMPARE(m_model->index(row, 5).data(Qt::EditRole).toString(),
                         QString::number(expectedAt(row) - 100000));
            }
        }
        QVERIFY(!m_model->stale());
    }

    void anotherProgramsChangeIsSeen() {
        open(fourCards());
        // Another writer removes a card and changes one: reading a shown row notices, a reload shows it.
        CardWriter other(m_path.toStdString());
        other.remove({1});
        other.update(3, {{CardField::Meaning, "pomme"}});
        for (int row = 0; row < m_model->blankRow(); ++row)
            m_model->index(row, 0).data();
        QVERIFY(m_model->stale());
        m_model->reload();
        QVERIFY(!m_model->stale());
        QCOMPARE(words(), (QStringList{u("Banana"), u("apple"), u("cherry")}));
        QCOMPARE(m_model->index(rowOfWord(u("apple")), 1).data().toString(), u("pomme"));
    }
};

QTEST_MAIN(CardsModelTest)
#include "CardsModelTest.moc"
