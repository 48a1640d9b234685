// The cards window on the offscreen platform over a stand-in host: the empty state, the keyboard,
// accessible names, the card pane, undo and redo by the keyboard (an import's too) and the refused
// undo, the next batch, Import... with its plan and Export..., and New card database... with its
// questions, each checked in the files.
#include "QtTranslations.h"
#include "ShellFakes.h"

#include "CardCellDelegate.h"
#include "CardPane.h"
#include "CardWriter.h"
#include "CardsModel.h"
#include "CardsWindow.h"
#include "ImportDialog.h"
#include "LongTask.h"
#include "NewDeckDialog.h"

#include "database/CardDatabase.h"
#include "deck/WordList.h"
#include "jet/Database.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace varzelun;
using namespace varzelun::shell;
using namespace varzelun::shell::testing;

namespace {

// The review's side: a connection, the prompts, and what the window told it.
class FakeHost final : public CardsHost {
public:
    explicit FakeHost(QList<ShownError>* errors) : fakePrompts(errors) {}
    Prompts& prompts() override { return fakePrompts; }
    database::CardDatabase& cardDatabase() override { return database; }
    QString connectedPath() const override { return path; }
    void connectDatabase(const QString& deck) override {
        if (window != nullptr)
            window->closeDeck();
        database.openCardDatabase(database::ConnectionTemplate, deck.toStdString());
        path = deck;
        if (window != nullptr)
            window->openDeck();
    }
    void cardChanged(qint64 id) override { changed << id; }
    void cardRemoved(qint64 id) override { removed << id; }
    void cardRestored(qint64 id) override { restored << id; }
    void followDeck() override { database.ADOC.followPath(); }

    FakePrompts fakePrompts;
    database::CardDatabase database;
    QString path;
    CardsWindow* window = nullptr;
    QList<qint64> changed;
    QList<qint64> removed;
    QList<qint64> restored;
};

Deck threeCards() {
    Deck deck;
    deck.cards = {{"cherry", 7, "گيلاس"}, {"apple", 3, "سيب"}, {"banana", 5, "موز"}};
    return deck;
}

// Runs `answer` on the next modal dialog of type T once it is up.
template <typename T> void whenShown(std::function<void(T*)> answer) {
    QTimer::singleShot(0, [answer] {
        T* dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr);
        answer(dialog);
    });
}

// The texts of `root` and its widgets (captions, labels, hints, accessible names, tool tips, items of
// lists, header titles and their tool tips) that hold a Latin letter: texts left untranslated. The
// names of programs, CSV, file names and keys are the same in every language.
QStringList untranslated(QWidget* root) {
    static const QRegularExpression allowed(QStringLiteral(
        "Varzelun|Anki|KWordQuiz|Parley|CSV|[\\w.]*\\.(mdb|csv|kvtml)|\\*\\.mdb|\\*\\.csv|Ctrl(\\+Shift)?\\+[A-Z]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList texts{root->windowTitle()};
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        texts << widget->accessibleName() << widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts << edit->placeholderText();
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            for (int item = 0; item < box->count(); ++item)
                texts << box->itemText(item);
        else if (auto* view = qobject_cast<QTableView*>(widget); view != nullptr && view->model() != nullptr)
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts << view->model()->headerData(column, Qt::Horizontal).toString()
                      << view->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
    }
    QStringList found;
    for (const QString& text : texts) {
        if (QString(text).remove(allowed).contains(latin))
            found << text;
    }
    return found;
}

} // namespace

class CardsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    QList<ShownError> m_errors;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<CardsWindow> m_window;

    QString file(const char* name) const { return m_folder->filePath(QString::fromLatin1(name)); }
    // The deck's file name as the window's texts name it: a left-to-right island.
    static QString isolated(const QString& name) { return QChar(0x2066) + name + QChar(0x2069); }
    static QString isolatedDeck() { return isolated(u("deck.mdb")); }
    // The card of `row` current and selected alone, as a click on it makes it.
    void goTo(int row) {
        m_window->table->selectionModel()->setCurrentIndex(
            m_window->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void writeList(const char* name, const QByteArray& text) const {
        QFile list(file(name));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(text);
    }
    void connectDeck() {
        writeDeck(file("deck.mdb").toStdString(), threeCards());
        m_host->connectDatabase(file("deck.mdb"));
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // As the program does: the window's texts in Persian.
        QVERIFY(installTranslations(*QCoreApplication::instance()));
    }
    void init() {
        // No column map remembered from an earlier test.
        QSettings(u("varzelun"), u("varzelun")).remove(u("import"));
        m_folder = std::make_unique<QTemporaryDir>();
        m_errors.clear();
        m_host = std::make_unique<FakeHost>(&m_errors);
        m_window = std::make_unique<CardsWindow>(*m_host);
        m_host->window = m_window.get();
        m_window->openDeck();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() {
        m_window.reset();
        m_host.reset();
        m_folder.reset();
    }

    // Every text of the window, its pages and its dialogs is Persian: the catalogue is loaded and
    // holds them all (a text added to the code without a translation fails here).
    void textsArePersian() {
        QCOMPARE(untranslated(m_window.get()), QStringList());
        connectDeck();
        QCOMPARE(untranslated(m_window.get()), QStringList());
        // The pane's count of a selection, the next batch, and the buttons' steps.
        m_window->table->selectAll();
        m_window->filter->setCurrentIndex(1);
        CardsModel* model = m_window->model();
        QVERIFY(model->removeCards({0, 1}));
        QVERIFY(m_window->undoButton->isEnabled());
        QCOMPARE(untranslated(m_window.get()), QStringList());
        QVERIFY(model->undo());
        QVERIFY(m_window->redoButton->isEnabled());
        QCOMPARE(untranslated(m_window.get()), QStringList());
        QCOMPARE(m_window->redoButton->toolTip(), u("انجام دوباره حذف 2 كارت (Ctrl+Shift+Z)"));
        QCOMPARE(m_window->openButton->text(), u("باز كردن بانك كارت..."));
        QCOMPARE(m_window->model()->headerData(5, Qt::Horizontal).toString(), u("شماره"));
        NewDeckDialog newDeck(m_host->prompts(), m_folder->path(), m_window.get());
        QCOMPARE(untranslated(&newDeck), QStringList());
        QFile list(file("words.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Word,meaning\r\nfig,a\r\n");
        list.close();
        ImportDialog import(file("deck.mdb"), file("words.csv"), m_window.get());
        QCOMPARE(untranslated(&import), QStringList());
        QCOMPARE(import.updateBox->text(), u("به روز كردن كارت هاي موجود"));
        // A list without a header: its column map and its refused lines too.
        writeList("bare.csv", "fig,a\r\n,b\r\n");
        ImportDialog bare(file("deck.mdb"), file("bare.csv"), m_window.get());
        QVERIFY(!bare.columns.isEmpty());
        QVERIFY(!bare.refused->isHidden());
        QCOMPARE(untranslated(&bare), QStringList());
    }

    // The table fills the window's width, and no column's title is cut.
    void headersFitAndTheTableFillsItsWidth() {
        connectDeck();
        QHeaderView* header = m_window->table->horizontalHeader();
        const int last = header->count() - 1;
        // Widths of its own, the pane's too: the kept ones are shared with the other tests' windows.
        for (int column = 0; column < last; ++column)
            header->resizeSection(column, 150);
        m_window->resize(1600, 600);
        QTRY_COMPARE(m_window->width(), 1600);
        m_window->splitter->setSizes({1250, 300});
        QTRY_COMPARE(header->length(), m_window->table->viewport()->width());
        QVERIFY(header->sectionSize(last) > header->sectionSizeHint(last));
        // Kept widths narrower than the titles (an older version's, say) are widened when the deck opens.
        for (int column = 0; column < header->count(); ++column)
            header->resizeSection(column, 10);
        m_window->closeDeck();
        m_window->openDeck();
        m_window->resize(700, 500);
        header = m_window->table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                     qPrintable(QString::number(column)));
    }

    // Column widths kept by a version of the window with other columns are left aside.
    void keptColumnsOfAnotherLayoutAreLeftAside() {
        QStandardItemModel wider(1, 9);
        QTableView other;
        other.setModel(&wider);
        QSettings(QStringLiteral("varzelun"), QStringLiteral("varzelun"))
            .setValue(QStringLiteral("cards/columns"), other.horizontalHeader()->saveState());
        connectDeck();
        QHeaderView* header = m_window->table->horizontalHeader();
        QCOMPARE(header->count(), m_window->model()->columnCount());
        for (int column = 0; column < header->count(); ++column)
            QVERIFY(!header->isSectionHidden(column));
    }

    void emptyStateOpensADeck() {
        QCOMPARE(m_window->pages->currentIndex(), 0);
        QCOMPARE(m_window->model(), nullptr);
        writeDeck(file("deck.mdb").toStdString(), threeCards());
        m_host->fakePrompts.fileAnswers << file("deck.mdb");
        QTest::mouseClick(m_window->openButton, Qt::LeftButton);
        QCOMPARE(m_host->path, file("deck.mdb"));
        QCOMPARE(m_window->pages->currentIndex(), 1);
        QCOMPARE(m_window->count->text(), u("3 كارت"));
        QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("deck.mdb")));
        QVERIFY(m_errors.isEmpty());
    }

    void sizeAndColumnWidthsAreKept() {
        connectDeck();
        m_window->resize(1000, 500);
        m_window->table->setColumnWidth(1, 321);
        m_window->splitter->setSizes({600, 380});
        const QList<int> paneSizes = m_window->splitter->sizes();
        m_window->close();
        m_window.reset();
        CardsWindow again(*m_host);
        m_host->window = &again;
        again.openDeck();
        QCOMPARE(again.size(), QSize(1000, 500));
        QCOMPARE(again.table->columnWidth(1), 321);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.splitter->sizes(), paneSizes);
        m_host->window = nullptr;
    }

    void everyControlHasAnAccessibleName() {
        connectDeck();
        for (QWidget* control : m_window->findChildren<QWidget*>()) {
            if (control->focusPolicy() != Qt::NoFocus && !control->isWindow() &&
                control->parentWidget() != m_window->table && control != m_window->table->viewport())
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
    }

    void keyboard() {
        connectDeck();
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), m_window->search);
        QTest::keyClicks(m_window->search, QStringLiteral("BAN"));
        QCOMPARE(m_window->count->text(), u("1 از 3 كارت"));
        // Down takes the first match into the table, selected.
        QTest::keyClick(m_window->search, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), m_window->table);
        QCOMPARE(m_window->table->currentIndex().row(), 0);
        QCOMPARE(m_window->table->currentIndex().data().toString(), QStringLiteral("banana"));
        QVERIFY(m_window->table->selectionModel()->isRowSelected(0, {}));
        // Typing starts editing; Enter writes the row.
        QTest::keyClick(m_window->table, Qt::Key_P);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lantain"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The editor hands its text over from the event loop.
        QTRY_COMPARE(m_host->changed, QList<qint64>{3});
        QVERIFY(m_errors.isEmpty());

        // Ctrl+N: the Word cell of the blank row, editing; Tab to the meaning, Enter writes.
        m_window->search->clear();
        QTest::keyClick(m_window.get(), Qt::Key_N, Qt::ControlModifier);
        CardsModel* model = m_window->model();
        QCOMPARE(m_window->table->currentIndex(), model->index(model->blankRow(), 0));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("date"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Persian, as an input method hands it over.
        auto* meaning = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(meaning != nullptr);
        meaning->insert(u("خرما"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_host->restored, QList<qint64>{4});
        QCOMPARE(model->total(), std::size_t{4});
        QCOMPARE(model->index(*model->rowOf(4), 0).data().toString(), QStringLiteral("date"));
        QCOMPARE(model->index(*model->rowOf(4), 1).data().toString(), u("خرما"));
        QCOMPARE(model->index(*model->rowOf(3), 0).data().toString(), QStringLiteral("plantain"));

        // Delete asks first; No keeps the card.
        m_window->table->setFocus();
        m_window->table->setCurrentIndex(model->index(*model->rowOf(1), 0));
        m_host->fakePrompts.confirmAnswer = false;
        QTest::keyClick(m_window->table, Qt::Key_Delete);
        QCOMPARE(m_host->fakePrompts.confirmations, QStringList{u("Varzelun|كارت «cherry» حذف شود؟")});
        QCOMPARE(model->total(), std::size_t{4});
        m_host->fakePrompts.confirmAnswer = true;
        QTest::keyClick(m_window->table, Qt::Key_Delete);
        QCOMPARE(m_host->removed, QList<qint64>{1});
        QCOMPARE(model->total(), std::size_t{3});
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_host->restored, (QList<qint64>{4, 1}));
        QCOMPARE(model->total(), std::size_t{4});
        QVERIFY(m_errors.isEmpty());
    }

    // A new search shows its matches from the first, also when the blank row at the end was current
    // while nothing matched.
    void aNewSearchStartsAtTheTop() {
        Deck deck;
        for (int n = 0; n < 300; ++n)
            deck.cards.push_back({"word" + std::to_string(1000 + n), n, "meaning"});
        writeDeck(file("deck.mdb").toStdString(), deck);
        m_host->connectDatabase(file("deck.mdb"));
        QTest::keyClicks(m_window->search, QStringLiteral("wordx"));
        QCOMPARE(m_window->model()->rowCount(), 1); // the blank row alone
        m_window->table->setCurrentIndex(m_window->model()->index(0, 0));
        QTest::keyClick(m_window->search, Qt::Key_Backspace);
        QCOMPARE(m_window->count->text(), u("300 از 300 كارت"));
        QCOMPARE(m_window->table->currentIndex().row(), 0);
        QCOMPARE(m_window->table->rowAt(0), 0);
    }

    // Tab from the last cell of a row goes on editing the next row; the row left is written meanwhile.
    void textDirections_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leftToRight");
        QTest::newRow("English sentence") << QStringLiteral("They had to abandon the car.") << true;
        QTest::newRow("after a bracket and digits") << QStringLiteral("(2) to leave") << true;
        QTest::newRow("Persian") << u("ترك كردن، رها كردن") << false;
        QTest::newRow("Persian with an English word after") << u("كتاب book") << false;
        QTest::newRow("due position behind its mark") << u("\u200E-3") << false;
        QTest::newRow("empty") << QString() << false;
    }
    // A cell whose text begins with a Latin letter is laid out left to right, so that a cut text ends
    // in the elision mark; the others keep the table's right to left.
    void textDirections() {
        QFETCH(QString, text);
        QFETCH(bool, leftToRight);
        QCOMPARE(textDirection(text), leftToRight ? Qt::LeftToRight : Qt::RightToLeft);

        Deck deck;
        deck.cards = {{"abandon", 1, text.toStdString()}};
        writeDeck(file("deck.mdb").toStdString(), deck);
        m_host->connectDatabase(file("deck.mdb"));
        auto* delegate = qobject_cast<CardCellDelegate*>(m_window->table->itemDelegate());
        QVERIFY(delegate != nullptr);
        QStyleOptionViewItem option;
        option.initFrom(m_window->table);
        delegate->initStyleOption(&option, m_window->model()->index(0, 1));
        QCOMPARE(option.direction, leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
        // The editor of a cell starts in the direction of its text.
        m_window->table->setFocus();
        m_window->table->setCurrentIndex(m_window->model()->index(0, 1));
        QTest::keyClick(m_window->table, Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget()->layoutDirection(), leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    void leavingARowWritesIt() {
        connectDeck();
        CardsModel* model = m_window->model();
        m_window->table->setFocus();
        m_window->table->setCurrentIndex(model->index(0, 4));
        QTest::keyClick(m_window->table, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("red fruit"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(m_host->changed, QList<qint64>{1});
        QCOMPARE(m_window->table->currentIndex(), model->index(1, 0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Apple"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_host->changed, (QList<qint64>{1, 2}));
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("red fruit"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Apple"));
        QVERIFY(m_errors.isEmpty());
    }

    // A text of several lines keeps its line breaks when a cell of it is edited.
    void multiLineTextsKeepTheirLines() {
        Deck deck;
        deck.cards = {{"abandon", 1, "ترك كردن\r\nرها كردن"}};
        writeDeck(file("deck.mdb").toStdString(), deck);
        m_host->connectDatabase(file("deck.mdb"));
        CardsModel* model = m_window->model();
        m_window->table->setFocus();
        m_window->table->setCurrentIndex(model->index(0, 1));
        QTest::keyClick(m_window->table, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_host->changed, QList<qint64>{1});
        QCOMPARE(model->index(0, 1).data().toString(), u("ترك كردن\r\nرها كردن!"));
    }

    void refusedRowShowsTheMessage() {
        connectDeck();
        CardsModel* model = m_window->model();
        m_window->table->setFocus();
        m_window->table->setCurrentIndex(model->index(0, 0));
        QTest::keyClick(m_window->table, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // In Persian, naming the deck by its file name; the engine's message a click away.
        QTRY_COMPARE(m_window->status->text(), u("كلمه خالي است؛ بانك %1 كارت بي كلمه نمي پذيرد.").arg(isolatedDeck()));
        QCOMPARE(m_window->status->toolTip(), file("deck.mdb") + QStringLiteral(": the word is empty"));
        QCOMPARE(model->errorRow(), 0);
        QCOMPARE(m_window->table->currentIndex().row(), 0);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_window->detailsButton->isVisible());
        QTest::mouseClick(m_window->detailsButton, Qt::LeftButton);
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(m_errors.front().text, m_window->status->text());
        QCOMPARE(m_errors.front().detail, file("deck.mdb") + QStringLiteral(": the word is empty."));

        // Another program's lock file.
        QTest::keyClick(m_window->table, Qt::Key_Escape);
        QFile lock(file("deck.ldb"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        QVERIFY(model->setData(model->index(0, 1), u("تازه")));
        QVERIFY(!model->submit());
        QCOMPARE(
            m_window->status->text(),
            u("بانك %1 در اكسس يا برنامه ديگري باز است؛ آن را آنجا ببنديد و دوباره امتحان كنيد.").arg(isolatedDeck()));
        QVERIFY(
            m_window->status->toolTip().startsWith(file("deck.mdb") + QStringLiteral(": the card database is open")));
        // A write that goes through clears the refusal and its details.
        QVERIFY(QFile::remove(file("deck.ldb")));
        QVERIFY(model->submit());
        QVERIFY(m_window->status->text().isEmpty());
        QVERIFY(!m_window->detailsButton->isVisible());
    }

    // A command that fails (here opening a file that is no card database) shows the error box in
    // Persian with the file's name, and the engine's message behind its details button.
    void aFailedCommandShowsTheDetail() {
        QFile junk(file("notes.mdb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        m_host->fakePrompts.fileAnswers << file("notes.mdb");
        m_window->openClicked();
        QCOMPARE(m_errors.size(), 1);
        const QString name = QString(QChar(0x2066)) + u("notes.mdb") + QChar(0x2069);
        QCOMPARE(m_errors.front().text, u("كار با بانك %1 انجام نشد.").arg(name));
        QVERIFY2(m_errors.front().detail.startsWith(file("notes.mdb") + QStringLiteral(": ")),
                 qPrintable(m_errors.front().detail));
        QVERIFY(!m_errors.front().text.contains(m_folder->path()));
    }

    // Another program's writes show up without a word from the user, but never over an edit being typed.
    void anotherProgramsWritesAreShown() {
        connectDeck();
        CardsModel* model = m_window->model();
        CardWriter other(file("deck.mdb").toStdString());
        other.update(2, {{CardField::Meaning, "pomme"}});
        QTRY_COMPARE(model->index(*model->rowOf(2), 1).data().toString(), QStringLiteral("pomme"));
        QVERIFY(model->setData(model->index(*model->rowOf(3), 1), QStringLiteral("typed")));
        // The window's one timer of its own is the wait before a reload: it rings while the edit is
        // typed, and the reload waits for the edit.
        const auto timers = m_window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        QSignalSpy rang(timers.front(), &QTimer::timeout);
        QSignalSpy reads(model, &CardsModel::cardsRead);
        other.remove({1});
        QVERIFY(rang.wait());
        QCOMPARE(reads.count(), 0);
        QVERIFY(timers.front()->isActive());
        QCOMPARE(model->total(), std::size_t{3});
        QCOMPARE(model->index(*model->rowOf(3), 1).data().toString(), QStringLiteral("typed"));
        QVERIFY(model->submit());
        QTRY_COMPARE(model->total(), std::size_t{2});
        QVERIFY(m_errors.isEmpty());
    }

    // The window's writes and the review's answers go through the one open of the file that the
    // connection made, and only while the deck's path leads to it: a deck moved away takes no write
    // (the engine's message names the path) and takes them again once it is back.
    void writesAndAnswersShareTheConnection() {
        connectDeck();
        const std::string deck = file("deck.mdb").toStdString();
        const QString moved = file("moved.mdb");
        QVERIFY(QFile::rename(file("deck.mdb"), moved));
        const QByteArray before = fileBytes(moved);
        CardsModel* model = m_window->model();
        const QString gone =
            file("deck.mdb") + QStringLiteral(": the card database is no longer there (it was deleted or moved); "
                                              "nothing was written");
        QVERIFY(model->setData(model->index(*model->rowOf(2), 1), QStringLiteral("pomme")));
        QVERIFY(!model->submit());
        QCOMPARE(model->rowError(), gone);
        QCOMPARE(errorOf([&] { m_host->database.answerCard("3", 100, false); }), gone);
        QCOMPARE(fileBytes(moved), before);

        QVERIFY(QFile::rename(moved, file("deck.mdb")));
        QVERIFY(model->submit());
        QVERIFY(m_host->database.answerCard("3", 100, false));
        QVERIFY(model->setData(model->index(model->rowCount() - 1, 0), QStringLiteral("date")));
        QVERIFY(model->submit());
        QCOMPARE(model->errorRow(), -1);
        QVERIFY(m_errors.isEmpty());

        QCOMPARE(testing::ltimeOf(deck, "banana"), 100);
        auto db = jet::Database::open(deck, jet::OpenMode::ReadOnly);
        const jet::Table& book = db->table("book");
        std::map<std::string, std::string> meanings;
        for (auto cursor = db->scan(book); cursor.next();)
            meanings[cursor.displayText(book.columnIndex("Word"))] = cursor.displayText(book.columnIndex("meaning"));
        QCOMPARE(meanings.at("apple"), std::string("pomme"));
        QVERIFY(meanings.contains("date"));
        QCOMPARE(m_host->database.ADOC.fileGeneration(), std::uint64_t{0});
    }

    // A deck moved away is watched again once it is back: another program's writes show up after it.
    void aDeckPutBackIsWatchedAgain() {
        connectDeck();
        CardsModel* model = m_window->model();
        QSignalSpy readAgain(model, &QAbstractItemModel::modelReset);
        QVERIFY(QFile::rename(file("deck.mdb"), file("moved.mdb")));
        QTRY_VERIFY(!readAgain.isEmpty());
        QVERIFY(QFile::rename(file("moved.mdb"), file("deck.mdb")));
        CardWriter other(file("deck.mdb").toStdString());
        other.update(2, {{CardField::Meaning, "pomme"}});
        QTRY_COMPARE(model->index(*model->rowOf(2), 1).data().toString(), QStringLiteral("pomme"));
        QVERIFY(m_errors.isEmpty());
    }

    void importShowsThePlanThenImports() {
        connectDeck();
        QFile list(file("words.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Word,meaning\r\nfig,\"\xd8\xa7\xd9\x86\xd8\xac\xd9\x8a\xd8\xb1\"\r\nAPPLE,\"red\"\r\n");
        list.close();
        m_host->fakePrompts.fileAnswers << file("words.csv");
        QString shown;
        QString updating;
        whenShown<ImportDialog>([&](ImportDialog* dialog) {
            shown = dialog->summary->text();
            dialog->updateBox->setChecked(true);
            updating = dialog->summary->text();
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        QTest::keyClick(m_window.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(shown, u("كارت تازه: 1\nكارت به روز شده: 0\nكنار گذاشته: 1"));
        QCOMPARE(updating, u("كارت تازه: 1\nكارت به روز شده: 1\nكنار گذاشته: 0"));
        QCOMPARE(m_window->model()->total(), std::size_t{4});
        QCOMPARE(m_host->changed, QList<qint64>{2});
        QCOMPARE(m_window->status->text(), u("1 كارت تازه، 1 كارت به روز شده، 0 كنار گذاشته."));
        QVERIFY(m_errors.isEmpty());
    }

    // The pane shows the current card whole, each text in the direction it reads in; with several
    // cards selected, how many, and nothing to edit.
    void paneShowsTheCurrentCard() {
        Deck deck = threeCards();
        deck.cards[1].meaning = "a round fruit\nred or green";
        writeDeck(file("deck.mdb").toStdString(), deck);
        m_host->connectDatabase(file("deck.mdb"));
        CardsModel* model = m_window->model();
        CardPane* pane = m_window->pane;
        goTo(*model->rowOf(2));
        QCOMPARE(pane->pages->currentIndex(), 0);
        QCOMPARE(pane->texts[0]->toPlainText(), u("apple"));
        QCOMPARE(pane->texts[1]->toPlainText(), u("a round fruit\nred or green"));
        QCOMPARE(pane->texts[2]->toPlainText(), u("syn"));
        QCOMPARE(pane->dueKey->text(), u("3"));
        QCOMPARE(pane->texts[1]->layoutDirection(), Qt::LeftToRight);
        goTo(*model->rowOf(1));
        QCOMPARE(pane->texts[1]->toPlainText(), u("گيلاس"));
        QCOMPARE(pane->texts[1]->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(pane->texts[1]->accessibleName(), u("ترجمه"));
        m_window->table->setFocus();
        QTest::keyClick(m_window->table, Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), pane->texts[0]);
        QTest::keyClick(pane->texts[0], Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), m_window->table);

        m_window->table->selectAll();
        QCOMPARE(pane->pages->currentIndex(), 1);
        QCOMPARE(pane->selection->text(), u("4 كارت انتخاب شده است"));
        goTo(model->blankRow());
        QCOMPARE(pane->pages->currentIndex(), 0);
        QCOMPARE(pane->heading->text(), u("كارت تازه"));
        QCOMPARE(pane->texts[0]->toPlainText(), QString());
    }

    // An edit in the pane is written as one change by Ctrl+Enter or by going to another card, and
    // dropped by Escape; a refusal marks the field and keeps the text typed.
    void paneEdits_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");  // "ctrl+enter", "other card" or "escape"
        QTest::addColumn<QString>("refusal"); // after the deck's path; empty when written
        QTest::addColumn<QString>("shown");   // what the pane says of it, of the deck %1
        QTest::newRow("Ctrl+Enter") << 1 << u("سيب سرخ\nميوه") << u("ctrl+enter") << QString() << QString();
        // The card's text has "\r\n" line breaks, which it keeps.
        QTest::newRow("lines of the deck") << 3 << u("def\r\nmore") << u("ctrl+enter") << QString() << QString();
        QTest::newRow("another card") << 3 << u("a fruit") << u("other card") << QString() << QString();
        QTest::newRow("Escape") << 1 << u("سيب سرخ") << u("escape") << QString() << QString();
        QTest::newRow("empty word") << 0 << QString() << u("ctrl+enter") << u(": the word is empty")
                                    << u("كلمه خالي است؛ بانك %1 كارت بي كلمه نمي پذيرد.");
        QTest::newRow("due key") << 5 << u("x") << u("other card")
                                 << u(": the due position must be a whole number from -2147483648 to 2147483647")
                                 << u("شماره بايد عدد صحيح باشد؛ بانك %1 تغيير نكرد.");
    }
    void paneEdits() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        connectDeck();
        CardsModel* model = m_window->model();
        CardPane* pane = m_window->pane;
        const int row = *model->rowOf(2);
        goTo(row);
        const QString before = model->index(row, field).data(Qt::EditRole).toString();
        QWidget* editor =
            field < 5 ? static_cast<QWidget*>(pane->texts[static_cast<std::size_t>(field)]) : pane->dueKey;
        editor->setFocus();
        if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
            if (typed.contains(u("\r\n"))) {
                // The card holds lines already; a line is added at its end.
                CardWriter(file("deck.mdb").toStdString()).update(2, {{CardField::Difinition, "def\r\nmo"}});
                m_window->model()->reload();
                goTo(row);
                QCOMPARE(text->toPlainText(), u("def\nmo"));
                text->moveCursor(QTextCursor::End);
                text->insertPlainText(u("re"));
            } else {
                text->selectAll();
                text->insertPlainText(typed);
            }
        } else {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, typed);
        }
        // The table shows what is typed before it is written.
        QCOMPARE(model->index(row, field).data(Qt::EditRole).toString(), typed);
        if (ending == u("ctrl+enter"))
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        else if (ending == u("escape"))
            QTest::keyClick(editor, Qt::Key_Escape);
        else
            goTo(*model->rowOf(1));

        auto db = jet::Database::open(file("deck.mdb").toStdString(), jet::OpenMode::ReadOnly);
        const QString column = QString::fromLatin1(fieldColumn(static_cast<CardField>(field)));
        const auto inFile = [&] {
            auto deck = jet::Database::open(file("deck.mdb").toStdString(), jet::OpenMode::ReadOnly);
            const jet::Table& book = deck->table("book");
            for (auto cursor = deck->scan(book); cursor.next();) {
                if (cursor.value(book.columnIndex("ID")).integer == 2)
                    return QString::fromStdString(cursor.displayText(book.columnIndex(column.toStdString())));
            }
            return u("(no card)");
        };
        if (!refusal.isEmpty()) {
            const QString message = file("deck.mdb") + refusal;
            QTRY_COMPARE(model->rowError(), message);
            // The card stays current, the refused field marked with the message, its text kept.
            QCOMPARE(m_window->table->currentIndex().row(), row);
            QCOMPARE(pane->row(), row);
            QCOMPARE(editor->toolTip(), shown.arg(isolatedDeck()));
            QCOMPARE(pane->message->text(), shown.arg(isolatedDeck()));
            QCOMPARE(pane->message->toolTip(), message);
            QVERIFY(pane->texts[4]->toolTip().isEmpty());
            QCOMPARE(model->index(row, field).data(Qt::EditRole).toString(), typed);
            QCOMPARE(inFile(), before);
            // Escape drops the edit and the mark.
            QTest::keyClick(editor, Qt::Key_Escape);
            QVERIFY(editor->toolTip().isEmpty());
            QCOMPARE(model->index(row, field).data(Qt::EditRole).toString(), before);
            return;
        }
        if (ending == u("escape")) {
            QCOMPARE(model->editedRow(), -1);
            QCOMPARE(pane->texts[static_cast<std::size_t>(field)]->toPlainText(), before);
            QCOMPARE(inFile(), before);
            QVERIFY(!model->canUndo());
            return;
        }
        QTRY_COMPARE(m_host->changed, QList<qint64>{2});
        QCOMPARE(inFile(), typed);
        QCOMPARE(model->undoName(), u("ويرايش «apple»"));
        QVERIFY(m_errors.isEmpty());
    }

    // An import is one step: undone, its new card goes and its updated card is as it was; redone,
    // both are back. The buttons say what they would do.
    void importIsUndoneAndRedoneByTheKeyboard() {
        connectDeck();
        QVERIFY(!m_window->undoButton->isEnabled());
        QVERIFY(!m_window->redoButton->isEnabled());
        QFile list(file("words.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Word,meaning\r\nfig,\"\xd8\xa7\xd9\x86\xd8\xac\xd9\x8a\xd8\xb1\"\r\nAPPLE,\"red\"\r\n");
        list.close();
        m_host->fakePrompts.fileAnswers << file("words.csv");
        whenShown<ImportDialog>([](ImportDialog* dialog) {
            dialog->updateBox->setChecked(true);
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        QTest::keyClick(m_window.get(), Qt::Key_I, Qt::ControlModifier);
        CardsModel* model = m_window->model();
        QCOMPARE(model->total(), std::size_t{4});
        QVERIFY(m_window->undoButton->isEnabled());
        QCOMPARE(m_window->undoButton->toolTip(), u("برگرداندن وارد كردن %1 (Ctrl+Z)").arg(isolated(u("words.csv"))));

        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->table->setFocus();
        QTest::keyClick(m_window->table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(model->total(), std::size_t{3});
        QCOMPARE(model->index(*model->rowOf(2), 1).data().toString(), u("سيب"));
        QCOMPARE(ltimeOf(file("deck.mdb").toStdString(), "apple"), 3);
        QCOMPARE(m_host->removed, QList<qint64>{4});
        QVERIFY(!m_window->undoButton->isEnabled());
        QCOMPARE(m_window->redoButton->toolTip(),
                 u("انجام دوباره وارد كردن %1 (Ctrl+Shift+Z)").arg(isolated(u("words.csv"))));
        QTest::keyClick(m_window->table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(model->total(), std::size_t{4});
        QCOMPARE(model->index(*model->rowOf(2), 1).data().toString(), u("red"));
        QCOMPARE(model->index(*model->rowOf(4), 0).data().toString(), u("fig"));
        QTest::keyClick(m_window->table, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(m_window->table, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(model->total(), std::size_t{4});
        QTest::keyClick(m_window->table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(model->total(), std::size_t{3});
        QCOMPARE(m_host->restored, (QList<qint64>{4, 4}));
        QVERIFY(m_errors.isEmpty());
    }

    // Another program corrected the card meanwhile: the undo is refused, says so, and writes nothing.
    void anUndoOverAnotherProgramsChangeIsRefused() {
        connectDeck();
        CardsModel* model = m_window->model();
        QVERIFY(model->setData(model->index(*model->rowOf(2), 1), u("سيب سرخ")));
        QVERIFY(model->submit());
        CardWriter(file("deck.mdb").toStdString()).update(2, {{CardField::Meaning, "pomme"}});
        const QByteArray changed = fileBytes(file("deck.mdb"));
        QTest::mouseClick(m_window->undoButton, Qt::LeftButton);
        // In Persian, naming the step, the card and the deck's file; the engine's message a click away.
        QCOMPARE(m_window->status->text(),
                 u("ويرايش «apple» برگردانده نشد: برنامه ديگري از آن پس كارت «apple» را در بانك %1 تغيير داده است.")
                     .arg(isolatedDeck()));
        QVERIFY(m_window->detailsButton->isVisible());
        QTest::mouseClick(m_window->detailsButton, Qt::LeftButton);
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(m_errors.front().detail,
                 file("deck.mdb") + u(": the card 'apple' (ID 2) was changed by another program since; nothing "
                                      "was written."));
        m_errors.clear();
        QVERIFY(fileBytes(file("deck.mdb")) == changed);
        QVERIFY(m_window->undoButton->isEnabled());
        QVERIFY(m_errors.isEmpty());
    }

    // The next batch: the first NumberCart cards of the due order (the deck's is 2).
    void nextBatchFilter() {
        Deck deck = threeCards();
        deck.numberCart = "2";
        writeDeck(file("deck.mdb").toStdString(), deck);
        m_host->connectDatabase(file("deck.mdb"));
        CardsModel* model = m_window->model();
        m_window->filter->setCurrentIndex(1);
        QCOMPARE(model->matches(), std::size_t{2});
        QCOMPARE(model->index(0, 0).data().toString(), u("apple"));
        QCOMPARE(model->index(1, 0).data().toString(), u("banana"));
        QCOMPARE(model->index(0, CardsModel::DuePositionColumn).data().toString(), u("1"));
        QCOMPARE(m_window->count->text(), u("2 از 3 كارت"));
        m_window->filter->setCurrentIndex(0);
        QCOMPARE(model->matches(), std::size_t{3});
        QVERIFY(m_errors.isEmpty());
    }

    // Repeated words: each word's cards next to each other, ready to be corrected in the pane or
    // removed; a corrected card stays in view until another filter is chosen.
    void repeatedWordsFilter() {
        Deck deck;
        // IDs 1 to 6; the Arabic and the Persian kaf are one letter.
        deck.cards = {{"apple", 3, "a"}, {"pear", 2, "b"},
                      {"Apple", 1, "c"}, {"\xd9\x83\xd8\xaa\xd8\xa7\xd8\xa8", 4, "d"},
                      {"plum", 5, "e"},  {"\xda\xa9\xd8\xaa\xd8\xa7\xd8\xa8", 6, "f"}};
        writeDeck(file("deck.mdb").toStdString(), deck);
        m_host->connectDatabase(file("deck.mdb"));
        CardsModel* model = m_window->model();
        const auto words = [model] {
            QStringList shown;
            for (int row = 0; row < model->blankRow(); ++row)
                shown << model->index(row, 0).data().toString();
            return shown;
        };
        const QString arabic = u("\u0643\u062a\u0627\u0628");
        const QString persian = u("\u06a9\u062a\u0627\u0628");
        m_window->filter->setCurrentIndex(2);
        QCOMPARE(words(), (QStringList{u("apple"), u("Apple"), arabic, persian}));
        QCOMPARE(m_window->count->text(), u("4 از 6 كارت"));

        goTo(*model->rowOf(3));
        QPlainTextEdit* word = m_window->pane->texts[0];
        word->setFocus();
        word->selectAll();
        word->insertPlainText(u("apricot"));
        QTest::keyClick(word, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(words(), (QStringList{u("apple"), u("apricot"), arabic, persian}));
        goTo(*model->rowOf(4));
        m_host->fakePrompts.confirmAnswer = true;
        QTest::mouseClick(m_window->removeButton, Qt::LeftButton);
        QCOMPARE(words(), (QStringList{u("apple"), u("apricot"), persian}));

        auto db = jet::Database::open(file("deck.mdb").toStdString(), jet::OpenMode::ReadOnly);
        const jet::Table& book = db->table("book");
        QStringList inFile;
        for (auto cursor = db->scan(book); cursor.next();)
            inFile << QString::fromStdString(cursor.displayText(book.columnIndex("Word")));
        inFile.sort();
        QCOMPARE(inFile, (QStringList{u("apple"), u("apricot"), u("pear"), u("plum"), persian}));
        m_window->filter->setCurrentIndex(0);
        QCOMPARE(model->matches(), std::size_t{5});
        QVERIFY(m_errors.isEmpty());
    }

    void importOfARefusedListImportsNothing() {
        connectDeck();
        QFile list(file("words.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Word,meaning\r\nfig,a\r\n,b\r\n");
        list.close();
        m_host->fakePrompts.fileAnswers << file("words.csv");
        QString shown;
        bool canImport = true;
        whenShown<ImportDialog>([&](ImportDialog* dialog) {
            shown = dialog->refused->item(0, 1)->toolTip();
            canImport = dialog->buttons->button(QDialogButtonBox::Ok)->isEnabled();
            dialog->reject();
        });
        m_window->importClicked();
        // The refused lines are listed, each with the reader's whole message as its detail.
        QVERIFY2(shown.endsWith(file("words.csv") + QStringLiteral(", line 3: the word is empty")), qPrintable(shown));
        QVERIFY(!canImport);
        QCOMPARE(m_window->model()->total(), std::size_t{3});
    }

    // Each kind of list the library reads: the dialog finds its kind and separator, shows the column
    // map only when the list names no fields, previews the first card as it will land, and the import
    // puts it in the deck so.
    void importReadsEachKindOfList_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("separator"); // empty: none (kvtml)
        QTest::addColumn<QStringList>("map");   // empty: hidden
        QTest::addColumn<QStringList>("first"); // word, meaning, synonym
        const auto delimited = static_cast<int>(deck::ListKind::Delimited);
        QTest::newRow("CSV with a header")
            << u("words.csv")
            << QByteArray("Word,meaning\r\nfig,\"\xd8\xa7\xd9\x86\xd8\xac\xd9\x8a\xd8\xb1\"\r\npear,b\r\n") << delimited
            << u(",") << QStringList() << QStringList{u("fig"), u("انجير"), QString()};
        QTest::newRow("CSV without a header")
            << u("words.csv") << QByteArray("fig,a,ficus\r\npear,b,\r\n") << delimited << u(",")
            << QStringList{u("Word"), u("meaning"), u("synonym")} << QStringList{u("fig"), u("a"), u("ficus")};
        QTest::newRow("a later line wider than the first")
            << u("words.csv") << QByteArray("fig,a\r\npear,b,c,d,e,f\r\n") << delimited << u(",")
            << QStringList{u("Word"), u("meaning"), u("synonym"), u("difinition"), u("antonym"), u("-")}
            << QStringList{u("fig"), u("a"), QString()};
        QTest::newRow("semicolons") << u("words.txt") << QByteArray("fig;a, b\r\npear;c\r\n") << delimited << u(";")
                                    << QStringList{u("Word"), u("meaning")}
                                    << QStringList{u("fig"), u("a, b"), QString()};
        QTest::newRow("tabs") << u("words.tsv") << QByteArray("fig\ta,b;c\n") << delimited << u("\t")
                              << QStringList{u("Word"), u("meaning")} << QStringList{u("fig"), u("a,b;c"), QString()};
        QTest::newRow("Anki's export with HTML")
            << u("notes.txt") << QByteArray("#separator:tab\n#html:true\nfig\t<b>a</b><br>b &amp; c\n")
            << static_cast<int>(deck::ListKind::AnkiText) << u("\t") << QStringList{u("Word"), u("meaning")}
            << QStringList{u("fig"), u("a\nb & c"), QString()};
        QTest::newRow("kvtml") << u("words.kvtml")
                               << QByteArray(
                                      "<?xml version=\"1.0\"?>\n<kvtml cols=\"2\"><e><o>fig</o><t>a</t></e></kvtml>\n")
                               << static_cast<int>(deck::ListKind::Kvtml) << QString()
                               << QStringList{u("Word"), u("meaning"), u("difinition"), u("antonym")}
                               << QStringList{u("fig"), u("a"), QString()};
    }
    void importReadsEachKindOfList() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QFETCH(QString, separator);
        QFETCH(QStringList, map);
        QFETCH(QStringList, first);
        connectDeck();
        writeList(name.toLatin1().constData(), text);
        m_host->fakePrompts.fileAnswers << file(name.toLatin1().constData());
        QStringList shownMap;
        QStringList shownRow;
        int shownKind = -1;
        QString shownSeparator;
        bool refusedShown = true;
        whenShown<ImportDialog>([&](ImportDialog* dialog) {
            shownKind = dialog->kindBox->currentData().toInt();
            if (dialog->separatorBox->isEnabled())
                shownSeparator = QChar(dialog->separatorBox->currentData().toInt());
            if (!dialog->columnsBox->isHidden())
                for (const QComboBox* column : dialog->columns)
                    shownMap << QString::fromLatin1(
                        deck::fieldName(static_cast<deck::CardField>(column->currentData().toInt())));
            for (int column = 1; column <= 3 && dialog->rows->rowCount() > 0; ++column)
                shownRow << dialog->rows->item(0, column)->text();
            refusedShown = !dialog->refused->isHidden();
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        m_window->importClicked();
        QCOMPARE(shownKind, kind);
        QCOMPARE(shownSeparator, separator);
        QCOMPARE(shownMap, map);
        QCOMPARE(shownRow, first);
        QVERIFY(!refusedShown);
        QVERIFY(m_errors.isEmpty());

        auto db = jet::Database::open(file("deck.mdb").toStdString(), jet::OpenMode::ReadOnly);
        const jet::Table& book = db->table("book");
        QStringList landed;
        for (auto cursor = db->scan(book); cursor.next();) {
            if (cursor.displayText(book.columnIndex("Word")) == first[0].toStdString())
                for (const char* column : {"Word", "meaning", "synonym"})
                    landed << QString::fromStdString(cursor.displayText(book.columnIndex(column)));
        }
        QCOMPARE(landed, first);
    }

    // A list without a header goes where the map says; the preview follows each choice of a column or
    // a separator, a map that names a field twice imports nothing, and the map chosen is offered again
    // for the next list of that kind, and only of that kind.
    void theColumnMapIsFollowedAndRemembered() {
        connectDeck();
        writeList("first.csv", "\xd8\xa7\xd9\x86\xd8\xac\xd9\x8a\xd8\xb1,fig,ficus\r\n");
        m_host->fakePrompts.fileAnswers << file("first.csv");
        const auto choose = [](QComboBox* box, deck::CardField field) {
            box->setCurrentIndex(box->findData(static_cast<int>(field)));
        };
        whenShown<ImportDialog>([&](ImportDialog* dialog) {
            QPushButton* ok = dialog->buttons->button(QDialogButtonBox::Ok);
            dialog->separatorBox->setCurrentIndex(dialog->separatorBox->findData(int{';'}));
            QCOMPARE(dialog->columns.size(), 1);
            QCOMPARE(dialog->rows->item(0, 1)->text(), u("انجير,fig,ficus"));
            dialog->separatorBox->setCurrentIndex(dialog->separatorBox->findData(int{','}));
            QCOMPARE(dialog->columns.size(), 3);
            choose(dialog->columns[0], deck::CardField::Meaning);
            QVERIFY(!ok->isEnabled());
            QCOMPARE(dialog->rows->rowCount(), 0);
            choose(dialog->columns[1], deck::CardField::Word);
            QVERIFY(ok->isEnabled());
            QCOMPARE(dialog->rows->item(0, 1)->text(), u("fig"));
            QCOMPARE(dialog->rows->item(0, 2)->text(), u("انجير"));
            ok->click();
        });
        m_window->importClicked();
        QVERIFY(m_errors.isEmpty());
        auto db = jet::Database::open(file("deck.mdb").toStdString(), jet::OpenMode::ReadOnly);
        const jet::Table& book = db->table("book");
        std::map<std::string, std::string> meanings;
        for (auto cursor = db->scan(book); cursor.next();)
            meanings[cursor.displayText(book.columnIndex("Word"))] =
                cursor.displayText(book.columnIndex("meaning")) + "|" + cursor.displayText(book.columnIndex("synonym"));
        QCOMPARE(meanings.at("fig"), std::string("انجير|ficus"));

        writeList("second.csv", "a,pear\r\n");
        ImportDialog second(file("deck.mdb"), file("second.csv"), m_window.get());
        QCOMPARE(second.columns.size(), 2);
        QCOMPARE(second.columns[0]->currentData().toInt(), static_cast<int>(deck::CardField::Meaning));
        QCOMPARE(second.columns[1]->currentData().toInt(), static_cast<int>(deck::CardField::Word));
        QCOMPARE(second.rows->item(0, 1)->text(), u("pear"));
        // A list of another kind keeps its own map.
        writeList("third.kvtml", "<?xml version=\"1.0\"?>\n<kvtml><e><o>fig</o><t>a</t></e></kvtml>\n");
        ImportDialog third(file("deck.mdb"), file("third.kvtml"), m_window.get());
        QCOMPARE(third.columns.size(), 4);
        QCOMPARE(third.columns[0]->currentData().toInt(), static_cast<int>(deck::CardField::Word));
    }

    // Every refused line is listed with its number and its reason; the good lines are previewed, and
    // nothing can be imported, nor once the list is gone.
    void refusedLinesAreListed() {
        connectDeck();
        writeList("words.csv", "Word,meaning\r\nfig,a\r\n,b\r\npear,c\r\nkiwi,d,e\r\n");
        ImportDialog dialog(file("deck.mdb"), file("words.csv"), m_window.get());
        QStringList listed;
        for (int row = 0; row < dialog.refused->rowCount(); ++row)
            listed << dialog.refused->item(row, 0)->text() + u(" ") + dialog.refused->item(row, 1)->text();
        QCOMPARE(listed, (QStringList{u("3 كلمه خالي است."), u("5 اين سطر 3 ستون دارد و سطر عنوان 2 ستون.")}));
        QCOMPARE(dialog.refusedTitle->text(), u("سطرهاي پذيرفته نشده: 2"));
        QCOMPARE(dialog.summary->text(), u("اين فهرست وارد نمي شود: 2 سطر آن پذيرفته نشده است."));
        QCOMPARE(dialog.rows->rowCount(), 2);
        QCOMPARE(dialog.rows->item(1, 1)->text(), u("pear"));
        QVERIFY(!dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
        // The list gone while the dialog is up: nothing is shown as landing.
        QVERIFY(QFile::remove(file("words.csv")));
        dialog.updateBox->setChecked(true);
        QCOMPARE(dialog.rows->rowCount(), 0);
        QVERIFY(dialog.refused->isHidden());
        QVERIFY(!dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
    }

    // Cancel on the progress of a long import leaves the deck as it was, to the byte, and the table as
    // it showed it.
    void cancelledImportLeavesTheDeck() {
        connectDeck();
        CardsModel* model = m_window->model();
        QStringList before;
        for (int row = 0; row < model->blankRow(); ++row)
            before << model->index(row, 0).data().toString() + u("|") + model->index(row, 1).data().toString();
        QFile deck(file("deck.mdb"));
        QVERIFY(deck.open(QIODevice::ReadOnly));
        const QByteArray bytes = deck.readAll();
        deck.close();

        // Long enough that the progress comes up: a million new words.
        QFile list(file("words.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Word,meaning\r\n");
        QByteArray lines;
        for (int i = 0; i < 1'000'000; ++i) {
            lines += "word" + QByteArray::number(i) + ",\"" + QByteArray::number(i) + "\"\r\n";
            if (lines.size() > (1 << 20)) {
                list.write(lines);
                lines.clear();
            }
        }
        list.write(lines);
        list.close();

        m_host->fakePrompts.fileAnswers << file("words.csv");
        bool pressed = false;
        // Once the plan is accepted, Cancel is pressed as soon as the progress is shown.
        whenShown<ImportDialog>([&](ImportDialog* dialog) {
            QTimer::singleShot(0, [&] {
                QProgressDialog* progress = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT(
                    (progress = m_window->findChild<QProgressDialog*>()) != nullptr && progress->isVisible(), 30000);
                QPushButton* cancel = progress->findChild<QPushButton*>();
                QVERIFY(cancel != nullptr);
                QTest::mouseClick(cancel, Qt::LeftButton);
                pressed = true;
            });
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        m_window->importClicked();
        QVERIFY(pressed);

        QVERIFY(deck.open(QIODevice::ReadOnly));
        QVERIFY(deck.readAll() == bytes);
        QVERIFY(!QFile::exists(file("deck.mdb-journal")));
        QCOMPARE(model, m_window->model());
        QStringList after;
        for (int row = 0; row < model->blankRow(); ++row)
            after << model->index(row, 0).data().toString() + u("|") + model->index(row, 1).data().toString();
        QCOMPARE(after, before);
        QCOMPARE(model->total(), std::size_t{3});
        QVERIFY(!m_window->status->text().isEmpty());
        QVERIFY(m_window->pages->isEnabled());
        QVERIFY(m_errors.isEmpty());
    }

    // A long step shows its progress once it has run for half a second; Cancel makes its progress
    // callback return false, and what the step throws then comes out on the GUI thread.
    void longTaskShowsProgressAndCancels() {
        bool cancelled = false;
        QTimer::singleShot(0, [window = m_window.get()] {
            QProgressDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = window->findChild<QProgressDialog*>()) != nullptr && dialog->isVisible());
            dialog->cancel();
        });
        try {
            runLongTask(m_window.get(), QStringLiteral("working"), [](const TaskProgress& progress) {
                for (std::size_t done = 0; progress(done, 1000); done = (done + 1) % 1000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                throw std::runtime_error("stopped");
            });
        } catch (const std::runtime_error& failure) {
            cancelled = std::string(failure.what()) == "stopped";
        }
        QVERIFY(cancelled);
        QVERIFY(m_window->pages->isEnabled());
    }

    void exportWritesTheCsv() {
        connectDeck();
        m_host->fakePrompts.fileAnswers << file("out");
        m_window->exportClicked();
        // A save dialog in the deck's folder with the deck's name as the suggested name.
        QCOMPARE(m_host->fakePrompts.saveRequests.size(), 1);
        QCOMPARE(m_host->fakePrompts.saveRequests.front().folder, m_folder->path());
        QCOMPARE(m_host->fakePrompts.saveRequests.front().name, u("deck.csv"));
        QVERIFY(m_host->fakePrompts.filters.isEmpty());
        // The path reads as a path in the Persian sentence: a left-to-right island.
        QCOMPARE(m_window->status->text(),
                 u("3 كارت در %1 نوشته شد.").arg(QString(QChar(0x2066)) + file("out.csv") + QChar(0x2069)));
        QFile written(file("out.csv"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.startsWith("ID,Word,ltime,meaning,synonym,difinition,antonym\r\n"));
        QCOMPARE(text.count("\r\n"), 4);
        // An existing file is replaced only when the user says so.
        m_host->fakePrompts.fileAnswers << file("out.csv");
        m_host->fakePrompts.confirmAnswer = false;
        QFile::resize(file("out.csv"), 0);
        m_window->exportClicked();
        QCOMPARE(QFileInfo(file("out.csv")).size(), 0);
        QVERIFY(m_errors.isEmpty());
    }

    void newCardDatabase() {
        QFile list(file("words.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Word,meaning\r\nfig,a\r\nplum,b\r\n");
        list.close();
        whenShown<NewDeckDialog>([&](NewDeckDialog* dialog) {
            QCOMPARE(dialog->cycleTime->value(), 20);
            QCOMPARE(dialog->batch->value(), 5);
            QCOMPARE(dialog->messageCycle->value(), 45);
            dialog->path->setText(file("fruit"));
            dialog->words->setText(file("words.csv"));
            dialog->batch->setValue(7);
            dialog->accept();
        });
        QTest::mouseClick(m_window->newButton, Qt::LeftButton);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_host->path, file("fruit.mdb"));
        QCOMPARE(m_host->database.SetT.fieldText("NumberCart"), std::string("7"));
        QCOMPARE(m_host->database.SetT.fieldText("BName"), std::string("fruit"));
        QCOMPARE(m_window->model()->total(), std::size_t{2});
        // With its cards, the window starts at the first one.
        QCOMPARE(m_window->table->currentIndex().row(), 0);

        // The same name again: the file is replaced only after a Yes.
        whenShown<NewDeckDialog>([&](NewDeckDialog* dialog) {
            dialog->path->setText(file("fruit.mdb"));
            dialog->accept();
        });
        m_host->fakePrompts.confirmAnswer = false;
        m_window->newClicked();
        QCOMPARE(m_host->fakePrompts.confirmations.size(), 1);
        QCOMPARE(m_window->model()->total(), std::size_t{2});

        // Without a word list: the window on the new deck, the cursor on the blank row for the first card.
        whenShown<NewDeckDialog>([&](NewDeckDialog* dialog) {
            dialog->path->setText(file("blank"));
            dialog->accept();
        });
        m_window->newClicked();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_host->path, file("blank.mdb"));
        QCOMPARE(m_window->pages->currentIndex(), 1);
        QCOMPARE(m_window->model()->total(), std::size_t{0});
        QCOMPARE(m_window->table->currentIndex(), m_window->model()->index(m_window->model()->blankRow(), 0));
        // The blank row's editor is open and has the window's focus once the window is active again.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(QApplication::focusWidget() != m_window->table &&
                    m_window->table->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("first"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_window->model()->total(), std::size_t{1});
    }
};

QTEST_MAIN(CardsWindowTest)
#include "CardsWindowTest.moc"
